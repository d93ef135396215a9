#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "billing/OperatorRights.h"
#include "billing/ServiceServer.h"
#include "billing/support/EmulatedPc.h"
#include "billing/support/LoopbackBilling.h"
#include "billing/support/OperatorPeers.h"
#include "framework/Md5.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/MemberInfo.h"
#include "records/MemberPhoto.h"
#include "records/RecordLine.h"
#include "records/support/DataTestDatabase.h"

namespace {

constexpr const char* kRefused = "-ERR You have no permission to do this.\r\n";
constexpr const wchar_t* kPassword = L"Imp0rt-Secret";

class OperatorMember : public OperatorPeers {
protected:
    // Sorting by rowid gives the rows in the order they were written, which the tests rely on when
    // they index them or take back() as the latest. Import rows carry neither an account nor a PC
    // name, so an expected row begins with "||".
    static std::vector<std::wstring> ImportRows()
    {
        return Column(L"SELECT report_account || '|' || report_pc_name || '|' || report_description "
                      L"FROM table_report WHERE report_event = 'MEMBERIMPORT' ORDER BY rowid");
    }
    // Joins the checked columns into one string per member, so a single comparison covers them
    // all. The balance is cut to two decimals because 12.34f is not exactly 12.34. Sorting by
    // member_id puts the newest account last, where members.back() looks for it.
    static std::vector<std::wstring> Members()
    {
        return Column(
            L"SELECT member_account || '|' || member_password || '|' || printf('%.2f', member_balance) "
            L"|| '|' || member_group_name || '|' || member_expire_time || '|' || member_last_name || "
            L"'|' || member_first_name || '|' || member_email || '|' || member_phone FROM table_member "
            L"ORDER BY member_id");
    }
};

// The console's import text: account, password, active, expiry, last and first name, e-mail,
// phone, an empty ID card, the balance with "%f", group Member, no photo, the operator.
std::wstring ImportArguments(const std::wstring& account, float balance, const std::wstring& op)
{
    return platform::Format(L"%s\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%f\t%s\t%s\t%s", account, kPassword, 1,
                            L"3001/01/01", L"Lane", L"Ann", L"ann@x", L"555", L"", balance, L"Member", L"",
                            op);
}

TEST_F(OperatorMember, ImportCreatesTheAccountWithoutItsPasswordAndReportsBothSteps)
{
    // Counted beforehand, so the check below does not depend on how many accounts the fixture
    // starts with.
    const int before = static_cast<int>(Members().size());
    std::wstring reply;
    // The op field claims another operator: the rows name the session's.
    ASSERT_EQ(
        loopback_.Admin().SendCommand(L"memberimport", ImportArguments(L"ann", 12.34f, L"mallory"), reply),
        1);
    EXPECT_EQ(reply, L"A new member was added successfully!");
    const std::vector<std::wstring> members = Members();
    // Stops the test if nothing was added, because back() on an empty vector is undefined.
    ASSERT_EQ(static_cast<int>(members.size()), before + 1);
    // No password until the account's first one is set.
    EXPECT_EQ(members.back(), L"ann|" + GetMd5Text(L"") + L"|12.34|Member|3001/01/01|Lane|Ann|ann@x|555");
    // The details list the fields as they were sent: the empty ID card leaves "ID Card ." with
    // nothing in between, and the password is not among them.
    const std::wstring description =
        L"||Account ann. Active 1. Expire Time 3001/01/01. Last Name Lane. First Name "
        L"Ann. Email ann@x. Phone 555. ID Card . Balance 12.34. Type Member. By "
        L"Vantrel Admin[boss]";
    EXPECT_EQ(ImportRows(), (std::vector<std::wstring>{description, L"||Import account [ann] succeed."}));

    // A second import of the account changes no member and reports why.
    const int changes = Changes();
    // ANN differs from the stored ann in case alone, so this also shows that account names are
    // matched without regard to case.
    EXPECT_EQ(loopback_.Admin().SendCommand(L"memberimport", ImportArguments(L"ANN", 1.0f, L"boss"), reply),
              -3);
    EXPECT_EQ(reply, L"The desired user name exists already!");
    EXPECT_EQ(Members(), members);
    // The two changes are this attempt's own report rows, details and then failure. With the two
    // rows of the first import they make four, and the failure is rows[3].
    EXPECT_EQ(Changes(), changes + 2);
    const std::vector<std::wstring> rows = ImportRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], L"||Import account [ANN] failed. The desired user name exists already!");

    // The password is nowhere: not in a row, the log, a console's log line or as a digest.
    const std::wstring digest = GetMd5Text(kPassword);
    // instr finds the password inside longer text too, not just as a whole value. It is bound
    // twice, once for each placeholder.
    EXPECT_EQ(
        g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report WHERE instr(report_description, ?) > 0 "
                                L"OR instr(report_account, ?) > 0",
                                std::wstring(kPassword), std::wstring(kPassword)),
        0);
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_password = ?", digest),
              0);
    const std::string log = folder_.LogText();
    // Finding the command name first shows that the log was written and could be read; on an empty
    // log the search for the password would pass without proving anything.
    EXPECT_NE(log.find("memberimport"), std::string::npos) << "the refused import is logged";
    EXPECT_EQ(log.find(platform::ToUtf8(kPassword)), std::string::npos) << log;
    const std::vector<std::wstring> lines = loopback_.Server().Queues().TakeLogLines();
    // An empty list would let the loop below pass without checking a line.
    EXPECT_FALSE(lines.empty());
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(kPassword), std::wstring::npos) << platform::ToUtf8(line);
}

TEST_F(OperatorMember, ImportReadsNoPhotoPathFromTheNetwork)
{
    // The file really exists, so a missing file cannot be the reason for the refusal.
    WriteBytes(folder_.Path() / "secret.db", {1, 2, 3});
    const std::wstring path = (folder_.Path() / "secret.db").wstring();
    const std::vector<std::wstring> members = Members();
    // The six empty fields between the active flag and the balance are expiry, last name, first
    // name, e-mail, phone and ID card. The path sits in the twelfth field, the photo, which
    // ImportArguments leaves empty.
    std::string reply = Peer("127.0.0.1")
                            .Request(platform::ToUtf8(L"memberimport eve\tpw\t1\t\t\t\t\t\t\t0\tMember\t" +
                                                      path + L"\tboss\r\n"));
    EXPECT_EQ(reply, "-ERR " + platform::ToUtf8(kPhotoNameRefused) + "\r\n");
    EXPECT_EQ(Members(), members);
    // The operator has the right to import, so this failure is still reported in a row. A request
    // refused for lack of rights leaves none, as the Cashier test below checks with Changes().
    EXPECT_EQ(ImportRows().back(), L"||Import account [eve] failed. " + std::wstring(kPhotoNameRefused));
}

// The accounts of a list or record reply; every line's password field must be empty.
std::vector<std::wstring> Accounts(const std::string& reply)
{
    std::vector<std::wstring> accounts;
    std::istringstream in(reply);
    std::string line;
    // The first line is the status and the records follow, one to a line. getline cuts at the line
    // feed and leaves the carriage return, which has to go or it would stick to the last field.
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 4), "+OK ") << reply;
    while (std::getline(in, line)) {
        if (line.ends_with('\r'))
            line.pop_back();
        const std::vector<std::wstring> fields = SplitTabFields(platform::FromUtf8(line));
        EXPECT_GE(fields.size(), 3u) << line;
        // The check above has already failed the test for a short line; skipping it keeps the
        // indexes below inside the vector and lets the remaining lines be examined.
        if (fields.size() < 3)
            continue;
        EXPECT_EQ(fields[2], L"") << "a digest on the wire: " << line;
        accounts.push_back(fields[1]);
    }
    // Sorted so that callers can compare two replies whatever order the records came in.
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

// Takes the group from the database, not from the reply under test. An account that is not found
// counts as not being staff.
bool IsStaffAccount(const std::wstring& account)
{
    MemberInfo member;
    return g_localDB.MemberGetListByName(account, member) == 1 && IsStaffGroup(member.group);
}

TEST_F(OperatorMember, ACashierReadsNoStaffAccountAndNoReaderGetsADigest)
{
    const int boss2 = AddMember(L"boss2", 0.0f, L"Admin");
    const int till2 = AddMember(L"till2", 0.0f, L"Cashier");
    const int bob = AddMember(L"bob", 3.0f);
    AddMember(L"gus", 1.0f, L"Guest");
    OpenSession("127.0.0.22", L"till", L"Cashier");
    const EmulatedPc admin = Peer("127.0.0.1");
    const EmulatedPc cashier = Peer("127.0.0.22");
    const std::string reads[] = {
        "membergetlistall boss\r\n",
        "membergetlistbysearch Last\r\n",
        "membergetlistbysearchandtype \t\r\n",
        "membergetlistbysearchandtype Last\tCashier\r\n",
        "memberget " + std::to_string(boss2) + "\r\n",
        "memberget " + std::to_string(till2) + "\r\n",
        "memberget " + std::to_string(bob) + "\r\n",
        "membergetlistbyname TILL2\r\n",
        "membergetlistbyname bob\r\n",
    };
    int staffSeen = 0;
    for (const std::string& read : reads) {
        SCOPED_TRACE(read);
        // The Cashier must get the Admin's list less the staff accounts. For memberget of boss2
        // the Admin gets one account and customers stays empty, so the Cashier's reply must be
        // "+OK " without records, not an error.
        const std::vector<std::wstring> all = Accounts(admin.Request(read));
        std::vector<std::wstring> customers;
        std::copy_if(all.begin(), all.end(), std::back_inserter(customers),
                     [](const std::wstring& account) { return !IsStaffAccount(account); });
        staffSeen += static_cast<int>(all.size() - customers.size());
        EXPECT_EQ(Accounts(cashier.Request(read)), customers);
    }
    // Without staff in the Admin's replies both lists would be equal and the loop would say
    // nothing about hiding them.
    EXPECT_GE(staffSeen, 8) << "the Admin sees the staff accounts";
    // Names the expected accounts outright instead of deriving them from the Admin's reply; gus
    // shows that Guest is not a staff group.
    EXPECT_EQ(Accounts(cashier.Request("membergetlistall till\r\n")),
              (std::vector<std::wstring>{L"bob", L"gus"}));
}

TEST_F(OperatorMember, ACashierChangesNoStaffAccountAndGivesNoStaffGroup)
{
    const int boss2 = AddMember(L"boss2", 0.0f, L"Admin");
    const int till2 = AddMember(L"till2", 0.0f, L"Cashier");
    const int bob = AddMember(L"bob", 3.0f);
    OpenSession("127.0.0.22", L"till", L"Cashier");
    const EmulatedPc cashier = Peer("127.0.0.22");
    // The fields keep the order of the import text, with the member id in front and no password.
    const auto update = [](int id, const char* account, const char* phone, const char* group) {
        return platform::FormatNarrow(
            "memberupdate %d\t%s\t1\t3001/01/01\tLast\tFirst\ta@b.c\t%s\tID-1\t0\t%s\t\ttill\r\n", id,
            account, phone, group);
    };
    // A request is refused either for the group it would give or for the group the account already
    // has. The update of till2 to Member falls under the second: the group asked for is a
    // customer's, but the account is a Cashier's.
    const std::string refused[] = {
        "memberaddnew eve\tpw\t1\t\t\t\t\t\t\t0\tAdmin\t\ttill\r\n",
        "memberaddnew eve\tpw\t1\t\t\t\t\t\t\t0\tcashier\t\ttill\r\n",
        "memberimport eve\tpw\t1\t\t\t\t\t\t\t0\tAdmin\t\ttill\r\n",
        "memberimport eve\tpw\t1\t\t\t\t\t\t\t0\tCashier\t\ttill\r\n",
        update(bob, "bob", "555", "Admin"),
        update(bob, "bob", "555", "Cashier"),
        update(boss2, "boss2", "777", "Admin"),
        update(till2, "till2", "777", "Member"),
        "memberdelete " + std::to_string(boss2) + "\ttill\r\n",
        "memberdelete " + std::to_string(till2) + "\ttill\r\n",
        "memberupdatephoto " + std::to_string(till2) + "\r\n",
        "membertopup " + std::to_string(boss2) + "\t5\ttill\r\n",
        "memberchangepassword till2\t\tnew\t1\ttill\r\n",
    };
    const int changes = Changes();
    for (const std::string& request : refused)
        EXPECT_EQ(cashier.Request(request), kRefused) << request;
    EXPECT_EQ(Changes(), changes);
    EXPECT_EQ(cashier.Request("membergetphoto " + std::to_string(till2) + "\r\n"), "+OK 0\r\n");

    // Customers are the Cashier's to change; the staff accounts the Admin's.
    EXPECT_EQ(cashier.Request(update(bob, "bob", "777", "Member")).substr(0, 4), "+OK ");
    EXPECT_EQ(cashier.Request("memberimport eve\tpw\t1\t\t\t\t\t\t\t0\tMember\t\ttill\r\n").substr(0, 4),
              "+OK ");
    // The sole row is the Cashier's update of bob, so the refused updates reported nothing. It
    // names just the phone, although the request sent the other fields as well, including a
    // balance of 0 for an account holding 3.00.
    EXPECT_EQ(Column(L"SELECT report_description FROM table_report WHERE report_event = 'MEMBERUPDATE'"),
              std::vector<std::wstring>{L"Phone From 555 to 777. By Vantrel Admin[till]"});
    const EmulatedPc admin = Peer("127.0.0.1");
    EXPECT_EQ(admin.Request(update(till2, "till2", "777", "Cashier")).substr(0, 4), "+OK ");
    EXPECT_EQ(admin.Request("memberdelete " + std::to_string(boss2) + "\tboss\r\n").substr(0, 4), "+OK ");
    EXPECT_EQ(Column(L"SELECT member_phone FROM table_member WHERE member_account = 'till2'"),
              std::vector<std::wstring>{L"777"});
    EXPECT_TRUE(Column(L"SELECT member_id FROM table_member WHERE member_account = 'boss2'").empty());
}

} // namespace
