/*
 * Checks that the report names the operator of the session and not the name a request claims for
 * itself. For each changing command, the test seeds a database, sends the command over boss's
 * admin session with another name in the operator field, and reads the report rows written since.
 * The table of commands supplies the word, a function that builds its arguments from the seeded
 * ids, and the event that has to appear. A last test covers an operator name that contains format
 * characters.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "billing/support/LoopbackBilling.h"
#include "platform/TextCodec.h"
#include "records/DataOperation.h"
#include "records/OrderInfo.h"
#include "records/PriceInfo.h"
#include "records/ProductInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

// The console's session is boss's; every request below names mallory in its op field.
constexpr wchar_t kSessionOperator[] = L"By Vantrel Admin[boss]";
// No seeded record uses this name, so finding it in a new row means that the service copied it
// from the request.
constexpr wchar_t kClaimedOperator[] = L"mallory";

// The ids of the rows the requests act on.
struct Seeded {
    int idlePc; // PC01, free, in group VIP
    int openPc; // PC03, an open-time session
    // These two are member ids, not PC ids: bob has the session on PC02, and ann belongs to the
    // Gold group.
    int bob;
    int ann;
    int vipGroup;
    int price;
    int snacks;
    int tea;
    // The order for bob on PC02: two teas at 1.50, 3.00 in all.
    int order;
};

// Joins the fields with tabs. The first one must not be empty, since the separator depends on text
// already being there; later empty fields keep their place, so "a", "", "b" gives two tabs in a
// row. An already joined text can be passed as one field, which is how the price and member
// helpers are used.
std::wstring Fields(std::initializer_list<std::wstring> fields)
{
    std::wstring text;
    for (const std::wstring& field : fields) {
        text += (text.empty() ? L"" : L"\t") + field;
    }
    return text;
}

std::wstring Id(int id)
{
    return std::to_wstring(id);
}

// The 14 fields of a price plan after its id.
std::wstring PriceFields(const std::wstring& name, const std::wstring& pcGroup)
{
    return Fields(
        {name, L"1.25", L"|2||3|", L"0", L"", L"0", L"", L"0", L"", L"0", L"", L"0", pcGroup, L"Member"});
}

// The 12 fields of an account before the op field, from the account on.
std::wstring MemberFields(const std::wstring& account)
{
    return Fields({account, L"pw", L"1", L"3001/01/01", L"Last", L"First", L"a@b.c", L"777", L"ID-1", L"5.00",
                   L"Member", L""});
}

// The arguments come from a function because the table is built before any test runs, when the
// seeded ids do not exist yet. The lambdas capture nothing, so they convert to this plain pointer.
struct ReportedWord {
    const char* word;
    std::wstring (*arguments)(const Seeded&); // the op field last, or first where the word has it there
    const wchar_t* event;                     // a row of this event names the operator
};

// GoogleTest finds this function by its name and prints the word in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const ReportedWord& word, std::ostream* out)
{
    *out << word.word;
}

// Each entry runs as a test of its own with a new Seed, so an entry may delete or change what
// another one needs.
const ReportedWord kReportedWords[] = {
    {"configupdate",
     [](const Seeded&) {
         return Fields({L"TimeEndMin", L"15", kClaimedOperator});
     },
     L"CONFIGUPDATE"},
    {"pcgroupaddnew",
     [](const Seeded&) {
         return Fields({L"Upstairs", L"Quiet", kClaimedOperator});
     },
     L"PCGROUPADD"},
    {"pcgroupupdate",
     [](const Seeded& s) {
         return Fields({Id(s.vipGroup), L"VIP", L"Back", kClaimedOperator});
     },
     L"PCGROUPUPDATE"},
    {"membergroupdelete",
     [](const Seeded&) {
         // The group still has a member, ann, when it is deleted.
         return Fields({L"Gold", kClaimedOperator});
     },
     L"MEMBERGROUPDELETE"},
    {"pcdelete",
     [](const Seeded& s) {
         return Fields({Id(s.idlePc), kClaimedOperator});
     },
     L"PCDELETE"},
    {"pcupdategroup",
     [](const Seeded& s) {
         return Fields({Id(s.idlePc), L"Default", kClaimedOperator});
     },
     L"PCUPDATEGROUP"},
    {"priceaddnew",
     [](const Seeded&) {
         // A new plan has no id yet: 14 plan fields and the operator make 15.
         return Fields({PriceFields(L"Late", L"Lounge"), kClaimedOperator});
     },
     L"PRICEADD"},
    {"priceupdate",
     [](const Seeded& s) {
         // The id goes in front of the same 14 fields, which makes 16 with the operator.
         return Fields({Id(s.price), PriceFields(L"Late", L"Hall"), kClaimedOperator});
     },
     L"PRICEUPDATE"},
    {"pricedelete",
     [](const Seeded&) {
         return Fields({L"Night", kClaimedOperator});
     },
     L"PRICEDELETE"},
    {"productgroupaddnew",
     [](const Seeded&) {
         return Fields({L"Hot", L"Warm things", kClaimedOperator});
     },
     L"PRODUCTGROUPADD"},
    {"productgroupupdate",
     [](const Seeded& s) {
         return Fields({Id(s.snacks), L"Snacks", L"Crunchy", kClaimedOperator});
     },
     L"PRODUCTGROUPUPDATE"},
    {"productgroupdelete",
     [](const Seeded&) {
         // Tea is still in this group when it is deleted.
         return Fields({L"Snacks", kClaimedOperator});
     },
     L"PRODUCTGROUPDELETE"},
    {"productaddnew",
     [](const Seeded&) {
         return Fields({L"Chips", L"Snacks", L"10", L"1.50", L"2.25", kClaimedOperator});
     },
     L"PRODUCTADD"},
    {"productupdate",
     [](const Seeded& s) {
         return Fields({Id(s.tea), L"Tea", L"Snacks", L"5", L"0.80", L"2.00", kClaimedOperator});
     },
     L"PRODUCTUPDATE"},
    {"productdelete",
     [](const Seeded&) {
         return Fields({L"Tea", kClaimedOperator});
     },
     L"PRODUCTDELETE"},
    {"productdelivery",
     [](const Seeded& s) {
         return Fields({Id(s.tea), L"5", L"10", kClaimedOperator});
     },
     L"PRODUCTENTRY"},
    {"productsell",
     [](const Seeded&) {
         // The total agrees with the count and the price: 2 x 1.50 = 3.00. The word says sell, but
         // the event in the report is PRODUCTORDER.
         return Fields({L"Tea", L"bob", L"PC02", L"2", L"1.50", L"3.00", kClaimedOperator});
     },
     L"PRODUCTORDER"},
    {"orderupdate",
     [](const Seeded& s) {
         // Raises the seeded order from two teas to four, so the total goes from 3.00 to 6.00.
         return Fields({Id(s.order), L"Tea", L"4", L"1.50", L"bob", L"PC02", L"6.00", kClaimedOperator});
     },
     L"ORDERUPDATE"},
    {"reportdelete",
     [](const Seeded&) {
         // The fields repeat the report row that Seed inserts. Deleting it writes a new row, and
         // that row has to name the operator.
         return Fields({L"2024-05-06 10:00:00", L"TOPUP", L"amy", L"PC02", L"5.00", L"5.00", L"Top up",
                        kClaimedOperator});
     },
     L"REPORTDELETE"},
    {"memberaddnew",
     [](const Seeded&) {
         return Fields({MemberFields(L"carl"), kClaimedOperator});
     },
     L"MEMBERADD"},
    {"memberimport",
     [](const Seeded&) {
         return Fields({MemberFields(L"dora"), kClaimedOperator});
     },
     L"MEMBERIMPORT"},
    {"memberupdate",
     [](const Seeded& s) {
         // The id goes before the 12 account fields, so the operator is field 14 here and field 13
         // in the two words above.
         return Fields({Id(s.bob), MemberFields(L"bob"), kClaimedOperator});
     },
     L"MEMBERUPDATE"},
    {"memberdelete",
     [](const Seeded& s) {
         return Fields({Id(s.ann), kClaimedOperator});
     },
     L"MEMBERDELETE"},
    {"membertopup",
     [](const Seeded& s) {
         return Fields({Id(s.bob), L"5", kClaimedOperator});
     },
     L"TOPUP"},
    {"membertopupfix",
     [](const Seeded& s) {
         // A corrected top-up is reported under the same event as an ordinary one.
         return Fields({Id(s.bob), L"10", L"8", kClaimedOperator});
     },
     L"TOPUP"},
    {"admincheckout",
     [](const Seeded&) {
         return Fields({kClaimedOperator, L"127.0.0.13"});
     },
     L"CHANGE"},
    // bob's session on PC02 is checked out first.
    {"startsession",
     [](const Seeded& s) {
         return Fields({kClaimedOperator, Id(s.idlePc), L"0", L"bob"});
     },
     L"CHANGE"},
    {"addbonus",
     [](const Seeded& s) {
         return Fields({Id(s.openPc), L"30", L"late", kClaimedOperator});
     },
     L"ADDBONUS"},
    {"moveclient",
     [](const Seeded& s) {
         // Moves the session from PC03 to PC01, which has to be free.
         return Fields({Id(s.openPc), Id(s.idlePc), kClaimedOperator});
     },
     L"MOVECLIENT"},
};

class ReportOperator : public DataTestDatabase {
protected:
    // Groups are added before the PC, member and product that name them, and the tea before its
    // order. Failures are reported with EXPECT, so seeding goes on and an id that was not found
    // shows up later in the request.
    Seeded Seed()
    {
        Seeded s{};
        std::wstring message;
        EXPECT_EQ(g_localDB.PcGroupAddNew(L"VIP", L"Front", message), 1) << message;
        EXPECT_EQ(g_localDB.MemberGroupAddNew(L"Gold", L"Regulars", message), 1) << message;
        // The add methods are checked for success only, so the ids are looked up by name
        // afterwards.
        s.vipGroup =
            g_localDB.ExecuteScalar(L"SELECT pc_group_id FROM table_pc_group WHERE pc_group_name = 'VIP'");
        s.idlePc = AddPc(L"PC01", L"127.0.0.11", 1, L"", L"VIP");
        (void)AddPc(L"PC02", L"127.0.0.12", 2, L"bob"); // bob's member session
        s.openPc = AddPc(L"PC03", L"127.0.0.13", 5);
        s.bob = AddMember(L"bob", 5.0f);
        s.ann = AddMember(L"ann", 7.5f, L"Gold");

        PriceInfo night;
        night.name = L"Night";
        night.price1 = 1.25f;
        night.price1Position = L"|2||3|";
        night.pcGroup = L"Hall";
        night.memberGroup = L"Member";
        EXPECT_EQ(g_localDB.PriceAddNew(night, message), 1) << message;
        s.price = g_localDB.ExecuteScalar(L"SELECT price_id FROM table_price WHERE price_name = 'Night'");
        EXPECT_EQ(g_localDB.ProductGroupAddNew(L"Snacks", L"Small things", message), 1) << message;
        s.snacks = g_localDB.ExecuteScalar(
            L"SELECT product_group_id FROM table_product_group WHERE product_group_name = 'Snacks'");
        EXPECT_EQ(g_localDB.ProductAddNew({-1, L"Tea", L"Snacks", 5, 0.8f, 1.5f}, message), 1) << message;
        s.tea = g_localDB.ExecuteScalar(L"SELECT product_id FROM table_product WHERE product_name = 'Tea'");
        EXPECT_EQ(g_localDB.OrderAdd(L"Tea", 2, 1.5f, L"PC02", L"bob", 3.0f, message), 1) << message;
        // No condition is needed, because the order just added is the only one.
        s.order = g_localDB.ExecuteScalar(L"SELECT order_id FROM table_order");
        // The fixed date in 2024 keeps this row out of NewRows, which starts at 2025.
        ExecuteBound(g_localDB,
                     L"INSERT INTO table_report (report_date, report_account, report_pc_name, report_event, "
                     L"report_money, report_balance, report_description) "
                     L"VALUES ('2024-05-06 10:00:00', 'amy', 'PC02', 'TOPUP', 5, 5, 'Top up')");
        return s;
    }

    // "event|description" of the rows the service wrote; the seeded row is older.
    static std::vector<std::wstring> NewRows()
    {
        // Dates compare as text here: '2024-05-06 10:00:00' sorts before '2025', and the current
        // date sorts after it. The rowid keeps the order of writing, which the last test relies
        // on.
        return Column(L"SELECT report_event || '|' || report_description FROM table_report "
                      L"WHERE report_date > '2025' ORDER BY rowid");
    }

    // Sends over the console's logged-in connection and expects success. On failure the service's
    // reply is printed beside the word.
    void Send(const char* word, const std::wstring& arguments)
    {
        std::wstring reply;
        EXPECT_EQ(loopback_.Admin().SendCommand(platform::FromUtf8(word), arguments, reply), 1)
            << word << ": " << testing::PrintToString(reply);
    }

    LoopbackBilling loopback_; // the session of boss, an Admin
};

// The parameter is added in a derived class so that plain tests can still use the fixture without
// one.
class ReportOperatorOfWord : public ReportOperator, public testing::WithParamInterface<ReportedWord> {};

TEST_P(ReportOperatorOfWord, RowsNameTheSessionsOperatorNotTheOpField)
{
    const ReportedWord& c = GetParam();
    const Seeded seeded = Seed();
    Send(c.word, c.arguments(seeded));

    const std::vector<std::wstring> rows = NewRows();
    // The separator is part of the prefix, so the whole event name has to match and not just its
    // beginning.
    const std::wstring named = std::wstring(c.event) + L"|";
    bool eventNamesSession = false;
    for (const std::wstring& row : rows) {
        // This holds for every new row, also for side effects such as the checkout caused by a new
        // start.
        EXPECT_EQ(row.find(kClaimedOperator), std::wstring::npos) << row;
        const bool namesOperator = row.find(L"By Vantrel Admin[") != std::wstring::npos;
        // A row may name no operator at all, but one that does has to end with the session's.
        EXPECT_TRUE(!namesOperator || row.ends_with(kSessionOperator)) << row;
        eventNamesSession = eventNamesSession || (row.starts_with(named) && row.ends_with(kSessionOperator));
    }
    // Without this check a command that wrote no report row would pass, since the loop would have
    // nothing to examine.
    EXPECT_TRUE(eventNamesSession) << testing::PrintToString(rows);
}

INSTANTIATE_TEST_SUITE_P(ChangingWords, ReportOperatorOfWord, testing::ValuesIn(kReportedWords),
                         [](const testing::TestParamInfo<ReportedWord>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and each name must be unique; a new word in the table has to
                             // keep to that.
                             return std::string(info.param.word);
                         });

// The CHANGE row of a session checked out by a new start is built as a format: an account
// name's '%' stays a '%'.
TEST_F(ReportOperator, AnOperatorNameWithAPercentIsWrittenAsItIs)
{
    const Seeded seeded = Seed();
    // The requests that follow run under this operator instead of boss. A name used as a format
    // string would have its %s and %d replaced.
    loopback_.OpenOperatorSession(L"cut 50%s %d", L"Admin");
    Send("startsession", Fields({kClaimedOperator, Id(seeded.idlePc), L"0", L"bob"}));
    const std::vector<std::wstring> rows = NewRows();
    // The assertion stops the test here, because the lines below index the first two rows.
    ASSERT_GE(rows.size(), 2u);
    // Bob's old session is closed before the change is reported, so CHECKOUT comes first.
    EXPECT_EQ(rows[0], L"CHECKOUT|By Vantrel Admin[cut 50%s %d]");
    // The cost is left unchecked and only the text on both sides of it is compared.
    EXPECT_TRUE(rows[1].starts_with(L"CHANGE|Cost ")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(L" Change 0.00. By Vantrel Admin[cut 50%s %d]")) << rows[1];
}

} // namespace
