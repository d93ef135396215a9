/*
 * Writes small Jet database files and runs the customer import on them. Most tests use the
 * fixture, where the import sends its requests over the console link and the outcome is read back
 * from the member and report tables, the log and the returned counts. AccountRow and AccountsTable
 * build the file, RecordingChannel shows the requests on their way, and Members shows what was
 * stored. The last two tests need no fixture: they check the choice of source file and the readers
 * of the recordset directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "billing/support/OperatorPeers.h"
#include "console/import/ADO.h"
#include "console/import/CustomerImport.h"
#include "console/support/AccountColumns.h"
#include "console/support/JetFileWriter.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"
#include "records/PriceInfo.h"
#include "records/RecordLine.h"
#include "records/RemoteChannel.h"

namespace {

using jetfile::ColumnType;
using jetfile::Null;
using jetfile::Value;

// One row of the file, with defaults for a money account that can be imported; a test names just
// the fields it changes. With account type 1 the balance comes from leftCash. With 0 it comes from
// leftTime, in seconds, at the price of the plan named in rates.
struct Account {
    Value username;
    Value firstName = std::string("Ann");
    Value lastName = std::string("Lane");
    Value phone = std::string("555");
    Value expires = jetfile::DateValue(2030, 5, 6);
    Value accountType = int64_t{1};
    Value leftTime = int64_t{0};
    Value leftCash = 12.34;
    Value rates = std::string("Flat");
};

// The values go by position, so their order must be that of kAccountColumns. The second is a
// password, the same in every row, which must not turn up in any request.
jetfile::Row AccountRow(const Account& a)
{
    return {a.username,
            std::string("Imp0rt-Secret"),
            a.firstName,
            a.lastName,
            std::string("ann@x"),
            a.phone,
            a.expires,
            a.accountType,
            a.leftTime,
            a.leftCash,
            a.rates};
}

// The import selects from a table of exactly this name.
jetfile::Table AccountsTable(const std::vector<Account>& accounts)
{
    jetfile::Table table{"Accounts", kAccountColumns, {}};
    for (const Account& account : accounts)
        table.rows.push_back(AccountRow(account));
    return table;
}

// The table without one of its columns.
jetfile::Table WithoutColumn(jetfile::Table table, const std::string& name)
{
    // The name must be one of the table's columns, because erasing at the end is not allowed.
    const auto at = std::find_if(table.columns.begin(), table.columns.end(),
                                 [&](const jetfile::Column& column) { return column.name == name; });
    // Taken before the erase, which makes the iterator invalid. The rows then lose the value at
    // the same position and stay in step with the columns.
    const auto index = at - table.columns.begin();
    table.columns.erase(at);
    for (jetfile::Row& row : table.rows)
        row.erase(row.begin() + index);
    return table;
}

// Pads to four digits, so User(7) is "user0007" and the thousand names all have the same length.
std::string User(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "user%04d", i);
    return name;
}

// Notes each request of the import and hands it on to the console link.
class RecordingChannel : public RemoteChannel {
public:
    // Puts itself in front of the present channel, and the destructor puts that one back. It
    // therefore has to exist before the import starts and to end before the channel behind it
    // does.
    RecordingChannel() : next_(GetRemoteChannel()) { SetRemoteChannel(this); }
    ~RecordingChannel() override { SetRemoteChannel(next_); }
    RecordingChannel(const RecordingChannel&) = delete;
    RecordingChannel& operator=(const RecordingChannel&) = delete;

    int SendCommand(const std::wstring& word, const std::wstring& arguments, std::wstring& reply,
                    std::vector<std::wstring>* records, std::vector<uint8_t>* bytes) override
    {
        {
            const std::lock_guard lock(mutex_);
            if (word == L"memberimport")
                imports_.push_back(arguments);
        }
        return next_->SendCommand(word, arguments, reply, records, bytes);
    }
    std::wstring OperatorAccount() const override { return next_->OperatorAccount(); }
    std::wstring OperatorGroup() const override { return next_->OperatorGroup(); }

    std::vector<std::wstring> Imports() const
    {
        // The copy is made under the lock, so the caller can go through it while further requests
        // are noted.
        const std::lock_guard lock(mutex_);
        return imports_;
    }

private:
    // Not owned: it is restored in the destructor, not deleted.
    RemoteChannel* next_;
    mutable std::mutex mutex_;
    std::vector<std::wstring> imports_;
};

class CustomerImportTest : public OperatorPeers {
protected:
    // Adds the plan that the accounts name in their rates. At 6.00 an hour a minute costs 0.10,
    // which gives the expected balances of time accounts.
    CustomerImportTest()
    {
        // 6.00 an hour in every hour of the week, so that minutes cost the same at any time.
        PriceInfo flat;
        flat.name = L"Flat";
        flat.price1 = 6.0f;
        flat.round = 0.0f;
        flat.memberGroup = L"Member";
        // 7 days of 24 hours are 168, numbered 0 to 167. With the closing bar the text reads
        // "|0|1|...|167|", so each number has a bar on both sides.
        for (int hour = 0; hour < 168; ++hour)
            flat.price1Position += L"|" + std::to_wstring(hour);
        flat.price1Position += L"|";
        std::wstring message;
        EXPECT_EQ(g_localDB.PriceAddNew(flat, message), 1) << platform::ToUtf8(message);
    }

    std::filesystem::path File(const std::string& name) const { return folder_.Path() / name; }
    // Returns the full path, ready for Import. Tests that write several files give each its own
    // name.
    std::wstring WriteFile(const std::vector<jetfile::Table>& tables,
                           const std::string& name = "cafe.mdb") const
    {
        jetfile::WriteJetFile(File(name), tables);
        return File(name).wstring();
    }
    // Passes no progress function, so the import must manage without one.
    static CustomerImportResult Import(const std::wstring& path)
    {
        return RunCustomerImport(L"CafeSuite", path, nullptr);
    }
    // account|balance|expiry|last name|first name|phone|group|photo bytes, in the order added.
    static std::vector<std::wstring> Members()
    {
        // Leaves out the three operator accounts, so that an empty result means the import added
        // nobody. A missing photo counts as 0 bytes.
        return Column(L"SELECT member_account || '|' || printf('%.2f', member_balance) || '|' || "
                      L"member_expire_time || '|' || member_last_name || '|' || member_first_name || '|' || "
                      L"member_phone || '|' || member_group_name || '|' || ifnull(length(member_photo), 0) "
                      L"FROM table_member "
                      L"WHERE member_account NOT IN ('admin', 'cashier', 'boss') ORDER BY member_id");
    }
    // Counts the rows the server wrote about import requests, which shows how many reached it.
    static int ImportReportRows()
    {
        return g_localDB.ExecuteScalar(
            L"SELECT count(*) FROM table_report WHERE report_event = 'MEMBERIMPORT'");
    }
};

// Checks both ends: the text of each request as it was sent and the member stored from it.
TEST_F(CustomerImportTest, EachAccountBecomesOneRequestOfThirteenCleanFields)
{
    Account money{.username = std::string("ann")};
    // A time account: 5400 seconds are 90 minutes, worth 9.00, and its default leftCash of 12.34
    // plays no part.
    Account time{.username = std::string("tim"),
                 .expires = Null{},
                 .accountType = int64_t{0},
                 .leftTime = int64_t{5400}};
    Account seconds{.username = std::string("sec"), .accountType = int64_t{0}, .leftTime = int64_t{59}};
    // Tabs separate the fields of a request, so a tab left in a value would shift every field
    // after it.
    Account tabs{.username = std::string("t\tab"),
                 .firstName = std::string("A\tB\r\nC"),
                 .phone = std::string("1\t2\t3")};
    const std::wstring path = WriteFile({AccountsTable({money, time, seconds, tabs})});

    RecordingChannel channel;
    const CustomerImportResult result = Import(path);

    EXPECT_EQ(result.outcome, CustomerImportResult::Outcome::Finished);
    EXPECT_EQ(result.imported, 4);
    const std::vector<std::wstring> imports = channel.Imports();
    ASSERT_EQ(imports.size(), 4u);
    // No password travels: the account starts without one. The operator is the session's.
    EXPECT_EQ(imports[0], L"ann\t\t1\t2030/05/06\tLane\tAnn\tann@x\t555\t\t12.340000\tMember\t\tboss");
    // 90 minutes at 6.00 an hour; a null expiry never expires.
    EXPECT_EQ(imports[1], L"tim\t\t1\t3001/01/01\tLane\tAnn\tann@x\t555\t\t9.000000\tMember\t\tboss");
    // 59 seconds are 0 minutes.
    EXPECT_EQ(imports[2], L"sec\t\t1\t2030/05/06\tLane\tAnn\tann@x\t555\t\t0.000000\tMember\t\tboss");
    // Split again as the receiver would do it: 13 fields prove that no tab from the data got
    // through.
    const std::vector<std::wstring> fields = SplitTabFields(imports[3]);
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[0], L"t ab");
    // Each control character becomes one space, so the carriage return and the line feed leave
    // two.
    EXPECT_EQ(fields[5], L"A B  C");
    EXPECT_EQ(fields[7], L"1 2 3");
    EXPECT_EQ(fields[10], L"Member");
    EXPECT_EQ(fields[11], L"");

    // The order is that of the rows in the file, and the balance is rounded to two places here,
    // where the request carries six.
    EXPECT_EQ(Members(), (std::vector<std::wstring>{
                             L"ann|12.34|2030/05/06|Lane|Ann|555|Member|0",
                             L"tim|9.00|3001/01/01|Lane|Ann|555|Member|0",
                             L"sec|0.00|2030/05/06|Lane|Ann|555|Member|0",
                             L"t ab|12.34|2030/05/06|Lane|A B  C|1 2 3|Member|0",
                         }));
}

// Of 1000 rows, five are spoiled in different ways. One is refused by the server and four are
// never sent, so 995 + 1 + 4 accounts for every row.
TEST_F(CustomerImportTest, AThousandRowsAddExactlyTheValidAccountsAndCountTheRest)
{
    std::vector<Account> accounts;
    std::vector<std::wstring> expected;
    for (int i = 0; i < 1000; ++i) {
        Account account{.username = User(i)};
        // True for rows 3, 53, 103 and so on up to 953, twenty in all, none of which is a row
        // spoiled below.
        if (i % 50 == 3)
            account.lastName = std::string("La\tne\r\nX");
        accounts.push_back(account);
    }
    // This row is complete, so it is sent, and the server refuses it because it compares account
    // names without regard to case.
    accounts[500].username = std::string("USER0001"); // the account of row 1 in another case
    // An empty and a null user name, like an unknown and a null plan below, count as skipped and
    // not as refused.
    accounts[600].username = std::string("");
    accounts[650].username = Null{};
    accounts[700].rates = std::string("Gold"); // no such plan here
    accounts[701].rates = Null{};
    for (int i = 0; i < 1000; ++i) {
        // The same five rows as above; change both places together.
        if (i == 500 || i == 600 || i == 650 || i == 700 || i == 701)
            continue;
        // The tab, the carriage return and the line feed each turn into one space, as in the
        // requests.
        const std::wstring last = i % 50 == 3 ? L"La ne  X" : L"Lane";
        expected.push_back(platform::FromUtf8(User(i)) + L"|12.34|2030/05/06|" + last + L"|Ann|555|Member|0");
    }
    const std::wstring path = WriteFile({AccountsTable(accounts)});

    int lastDone = 0;
    int reportedTotal = 0;
    const CustomerImportResult result = RunCustomerImport(L"cafesuite", path, [&](int done, int total) {
        // Progress goes up by exactly one per row, skipped and refused rows included, so it ends
        // at the total.
        EXPECT_EQ(done, lastDone + 1);
        lastDone = done;
        reportedTotal = total;
    });

    EXPECT_EQ(result.outcome, CustomerImportResult::Outcome::Finished);
    EXPECT_EQ(Members(), expected);
    EXPECT_EQ(result.imported, 995);
    EXPECT_EQ(result.refused, 1);
    EXPECT_EQ(result.skipped, 4);
    EXPECT_EQ(result.refusals,
              (std::vector<std::wstring>{L"USER0001: The desired user name exists already!"}));
    EXPECT_EQ(lastDone, 1000);
    EXPECT_EQ(reportedTotal, 1000);
    // Two rows per account sent: its data, then its outcome.
    EXPECT_EQ(ImportReportRows(), 2 * 996);
    // The summary gives the counts line by line and then the refusals with their reasons.
    const std::wstring summary = ImportSummaryText(result);
    EXPECT_EQ(summary, L"Finished\n\nImported: 995\nRefused: 1\nSkipped: 4\nUSER0001: The desired user name "
                       L"exists already!");
}

// Removes one column at a time. The account is still imported, with a fixed value in place of the
// missing one, and the log names the column.
TEST_F(CustomerImportTest, AColumnThatCannotBeReadKeepsItsStartValueAndIsLogged)
{
    struct Case {
        const char* missing;
        Account account;
        const wchar_t* member;
    };
    // The values are chosen to tell the sources apart: for the row without a type, 5400 seconds
    // would give 9.00, but 3.50 is expected.
    const Case cases[] = {
        // No money column: the balance stays 0.
        {"LeftCash", {.username = std::string("nocash")}, L"nocash|0.00|2030/05/06|Lane|Ann|555|Member|0"},
        // No account type: a money account, whatever its time says.
        {"AccountType",
         {.username = std::string("notype"), .leftTime = int64_t{5400}, .leftCash = 3.5},
         L"notype|3.50|2030/05/06|Lane|Ann|555|Member|0"},
        // No expiry: the date value 0.
        {"Expires", {.username = std::string("nodate")}, L"nodate|12.34|1899/12/30|Lane|Ann|555|Member|0"},
    };
    for (const Case& c : cases) {
        const std::wstring path = WriteFile({WithoutColumn(AccountsTable({c.account}), c.missing)},
                                            std::string(c.missing) + ".mdb");
        const CustomerImportResult result = Import(path);
        EXPECT_EQ(result.imported, 1) << c.missing;
        const std::vector<std::wstring> members = Members();
        ASSERT_FALSE(members.empty());
        // The members of earlier cases are still there, so the one just added is the last.
        EXPECT_EQ(members.back(), c.member);
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find("Query = select * from Accounts; CADORecordset Error"), std::string::npos) << log;
        // The log grows over the cases, and the general text above may come from an earlier one.
        // The column's name is what ties the entry to this case.
        EXPECT_NE(log.find(std::string("The column ") + c.missing), std::string::npos) << c.missing;
    }
}

// Each file fails at a different depth, from an empty one to one that is sound but has no Accounts
// table. The outcome is the same for all: OpenFailed, nothing counted, no member and no request.
TEST_F(CustomerImportTest, FilesThatCannotBeReadAddNothing)
{
    // A readable file whose bytes the damaged cases start from.
    const std::wstring good = WriteFile({AccountsTable({{.username = std::string("ann")}})}, "good.mdb");
    const std::vector<unsigned char> goodBytes = ReadBytes(File("good.mdb"));
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* dumpHead;
        const char* description = "";
    };
    // The catalog's usage map named by a row its page does not have: the library reads past
    // the page and crashes.
    std::vector<unsigned char> wrongMap = goodBytes;
    // Pages are 4096 bytes long, so this changes a single byte of the page at offset 8192.
    wrongMap[2 * 4096 + 55] = 94;
    std::vector<unsigned char> damaged = goodBytes;
    // Overwrites that page completely, bytes 8192 to 12287, while the file keeps its length and
    // its first two pages.
    std::fill(damaged.begin() + 2 * 4096, damaged.begin() + 3 * 4096, 0xA5); // the catalog's definition
    const std::string junkText(20000, 'j');
    // A valid file with the right columns and a usable row; just the table's name differs, so the
    // query fails and not the opening of the file.
    const jetfile::Table members{"Members", kAccountColumns, {AccountRow({.username = std::string("ann")})}};
    // The cut file ends after two pages, at byte 8192, just before the catalog's definition.
    const Case cases[] = {
        {"empty.mdb", {}, "Query = select * from Accounts; CADORecordset Error"},
        {"junk.mdb",
         {junkText.begin(), junkText.end()},
         "Connection String = Provider=Microsoft.Jet.OLEDB.4.0;Data Source="},
        {"cut.mdb",
         {goodBytes.begin(), goodBytes.begin() + 2 * 4096},
         "Query = select * from Accounts; CADORecordset Error"},
        {"damaged.mdb", damaged, "Query = select * from Accounts; CADORecordset Error"},
        {"members.mdb", jetfile::JetFileBytes({members}),
         "Query = select * from Accounts; CADORecordset Error",
         "Description = The table Accounts cannot be read."},
        {"crash.mdb", wrongMap, "CADO", "Description = The file is damaged."},
    };
    for (const Case& c : cases) {
        WriteBytes(File(c.name), c.bytes);
        // Remembered so that the search below covers only what this case adds, not a matching
        // entry of an earlier one.
        const size_t logBefore = folder_.LogText().size();
        const CustomerImportResult result = Import(File(c.name).wstring());
        EXPECT_EQ(result.outcome, CustomerImportResult::Outcome::OpenFailed) << c.name;
        EXPECT_EQ(result.message, L"Open database failed.");
        EXPECT_EQ(result.imported + result.refused + result.skipped, 0) << c.name;
        EXPECT_TRUE(Members().empty()) << c.name;
        const std::string log = folder_.LogText().substr(logBefore);
        EXPECT_NE(log.find(c.dumpHead), std::string::npos) << c.name << log;
        EXPECT_NE(log.find(c.description), std::string::npos) << c.name << log;
    }
    // The server was not asked for any of the files.
    EXPECT_EQ(ImportReportRows(), 0);
}

// Two difficult values with two outcomes: bytes in a text field leave that field empty and the
// member is added, while a text too long for a request has the whole account refused, not cut
// short.
TEST_F(CustomerImportTest, OverlongAndBinaryFieldsNeverAddHalfAMember)
{
    std::vector<jetfile::Column> columns = kAccountColumns;
    // The indexes are positions in kAccountColumns and must match the place of the value in
    // AccountRow: 5 is the phone, 2 the first name.
    columns[5] = {"Phone", ColumnType::Binary, 16}; // bytes, not a text
    columns[2] = {"FirstName", ColumnType::Text, 1500};
    // 1500 characters fit the column, but in UTF-8 they take 4500 bytes.
    std::string wide;
    for (int i = 0; i < 1500; ++i)
        wide += "\xe2\x82\xac"; // three bytes each on the wire: longer than any request
    jetfile::Table table{"Accounts", columns, {}};
    table.rows.push_back(
        AccountRow({.username = std::string("binary"), .phone = std::string("\x01\x02\xff", 3)}));
    table.rows.push_back(AccountRow({.username = std::string("overlong"), .firstName = wide}));
    const CustomerImportResult result = Import(WriteFile({table}));
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.refused, 1);
    ASSERT_EQ(result.refusals.size(), 1u);
    // A refusal begins with the account, so the operator can find the row; the reason after it is
    // left open here.
    EXPECT_TRUE(result.refusals[0].starts_with(L"overlong: ")) << platform::ToUtf8(result.refusals[0]);
    // The phone is empty between its bars, and the overlong account is missing altogether.
    EXPECT_EQ(Members(), (std::vector<std::wstring>{L"binary|12.34|2030/05/06|Lane|Ann||Member|0"}));
}

// When several things are wrong, the message shows which check comes first: an empty path before
// an unknown source, and a missing file before its ending.
TEST(CustomerImportSource, PathAndSourceAreCheckedInOrder)
{
    const testfs::TempFolder folder("import_source");
    // The files are empty, so an accepted one shows that this check looks at the name and not at
    // the content.
    folder.Write("x.MDB", "");
    folder.Write("x.db", "");
    folder.Write("x.MDB.bak", "");
    const std::wstring dir = folder.path().wstring() + L"/";
    struct Case {
        std::wstring source;
        std::wstring path;
        const wchar_t* message;
    };
    // The ending must be the last one of the name, so "x.MDB.bak" does not match. A fitting file
    // is still turned down for another source, and the source's name is compared without regard to
    // case.
    const Case cases[] = {
        {L"CafeSuite", L"", L"Source database path can't be empty!"},
        {L"Other", L"", L"Source database path can't be empty!"},
        {L"CafeSuite", dir + L"missing.mdb", L"The source database file does not exist!"},
        {L"CafeSuite", dir + L"x.db", L"Unmatched database files!"},
        {L"CafeSuite", dir + L"x.MDB.bak", L"Unmatched database files!"},
        {L"Other", dir + L"x.MDB", L"Unmatched database files!"},
        {L"CafeSuite", dir + L"x.MDB", L""},
        {L"cafesuite", dir + L"x.MDB", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckImportSource(c.source, c.path), c.message) << platform::ToUtf8(c.path);
    }
}

// One row holds a column of each kind, some of them null, and each reader is tried on kinds it
// takes and kinds it does not. A reader that returns false must leave the caller's variable alone.
TEST(CustomerImportReader, EachReaderTakesTheKindsOfValueItKnows)
{
    const testfs::TempFolder folder("import_reader");
    const jetfile::Table table{
        "Accounts",
        {{"Name", ColumnType::Text},
         {"Small", ColumnType::Int},
         {"Count", ColumnType::LongInt},
         {"Tiny", ColumnType::Byte},
         {"Ratio", ColumnType::Double},
         {"Day", ColumnType::DateTime},
         {"NoDay", ColumnType::DateTime},
         {"Cash", ColumnType::Money},
         {"NoCash", ColumnType::Money},
         {"Blob", ColumnType::Binary, 8},
         {"Digits", ColumnType::Text}},
        {{std::string("Zoë"), int64_t{-42}, Null{}, int64_t{7}, 1.5, jetfile::DateValue(2030, 5, 6), Null{},
          12.34, Null{}, std::string("\x01\x02"), std::string("17")}}};
    jetfile::WriteJetFile(folder / "kinds.mdb", {table});
    CADO ado;
    ASSERT_TRUE(ado.Database().Open(L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                    (folder / "kinds.mdb").wstring()));
    const auto rows = ado.CreateRecordset();
    // The spaces around the query and the different case of the table's name are both accepted.
    ASSERT_TRUE(rows->Open(L"  SELECT * FROM accounts  "));
    ASSERT_FALSE(rows->IsEof());
    EXPECT_EQ(rows->RowCount(), 1);

    struct TextCase {
        const wchar_t* column;
        bool read;
        const wchar_t* text;
    };
    // Texts and whole numbers give their text. A null and the other kinds are read successfully as
    // an empty text, so false is left for a column that does not exist.
    const TextCase texts[] = {
        {L"name", true, L"Zoë"}, {L"Small", true, L"-42"}, {L"Count", true, L""},
        {L"Tiny", true, L"7"},   {L"Ratio", true, L""},    {L"Day", true, L""},
        {L"Cash", true, L""},    {L"Blob", true, L""},     {L"Nothing", false, L"kept"},
    };
    for (const TextCase& c : texts) {
        // Set anew for each case, so that a value left alone differs from one that was emptied.
        std::wstring value = L"kept";
        EXPECT_EQ(rows->GetFieldText(c.column, value), c.read) << platform::ToUtf8(c.column);
        EXPECT_EQ(value, c.text) << platform::ToUtf8(c.column);
    }
    struct IntCase {
        const wchar_t* column;
        bool read;
        int value;
    };
    // A null reads as 0, 1.5 is rounded to 2, and the text "17" is converted. A text that is no
    // number, binary data and an unknown column are refused, and the 99 stays.
    const IntCase ints[] = {{L"Small", true, -42}, {L"Count", true, 0},    {L"Tiny", true, 7},
                            {L"Ratio", true, 2},   {L"Digits", true, 17},  {L"Name", false, 99},
                            {L"Blob", false, 99},  {L"Nothing", false, 99}};
    for (const IntCase& c : ints) {
        int value = 99;
        EXPECT_EQ(rows->GetFieldInt(c.column, value), c.read) << platform::ToUtf8(c.column);
        EXPECT_EQ(value, c.value) << platform::ToUtf8(c.column);
    }
    double cash = -1;
    EXPECT_TRUE(rows->GetFieldCurrency(L"Cash", cash));
    EXPECT_DOUBLE_EQ(cash, 12.34);
    // A null amount is a successful read of 0 that overwrites the 12.34 from before.
    EXPECT_TRUE(rows->GetFieldCurrency(L"NoCash", cash));
    EXPECT_EQ(cash, 0);
    // Set back, since the 0 just read could not be told from a value that was written. Count is no
    // money column and is refused although it is null.
    cash = -1;
    EXPECT_FALSE(rows->GetFieldCurrency(L"Count", cash));
    EXPECT_EQ(cash, -1);

    std::optional<std::chrono::year_month_day> day;
    EXPECT_TRUE(rows->GetFieldDate(L"Day", day));
    EXPECT_EQ(day,
              std::chrono::year_month_day(std::chrono::year(2030), std::chrono::May, std::chrono::day(6)));
    // The variable still holds the date of Day, so this shows that a null date clears it.
    EXPECT_TRUE(rows->GetFieldDate(L"NoDay", day));
    EXPECT_FALSE(day.has_value());
    EXPECT_FALSE(rows->GetFieldDate(L"Name", day));
    // The failed read of Name as a date has left this text. It quotes the query without the spaces
    // it was opened with.
    EXPECT_TRUE(
        rows->GetLastErrorText().starts_with(L"Query = SELECT * FROM accounts\nCADORecordset Error\n"))
        << platform::ToUtf8(rows->GetLastErrorText());

    // The only row is used up, so moving on returns false and the recordset stands at its end,
    // where reading a field fails as well.
    EXPECT_FALSE(rows->MoveNext());
    EXPECT_TRUE(rows->IsEof());
    std::wstring after = L"kept";
    EXPECT_FALSE(rows->GetFieldText(L"Name", after));
    // A query that names a column instead of the star is not accepted, and the failed attempt
    // leaves the recordset closed although it was open before.
    EXPECT_FALSE(rows->Open(L"select name from Accounts"));
    EXPECT_FALSE(rows->IsOpen());
}

} // namespace
