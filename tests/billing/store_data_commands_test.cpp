/*
 * Checks the store data (prices, products, groups, orders and the event log) through two database
 * objects: g_localDB works on the tables directly, g_remoteDB sends the same calls over loopback
 * to a service working on those tables. The main test seeds the tables, runs a case locally, seeds
 * again, runs it remotely and compares both the returned text and the tables. Further tables of
 * cases check the report row that the service writes for a change, and which operator session may
 * delete such rows. Seed has to run before each case, since the cases refer to rows by fixed ids.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "billing/ServiceServer.h"
#include "billing/support/LoopbackBilling.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/OrderInfo.h"
#include "records/PriceInfo.h"
#include "records/ProductInfo.h"
#include "records/ReportInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

class StoreService : public DataTestDatabase {};

// ---------------------------------------------------------------- the consoles' log lines

TEST_F(StoreService, ReportRowsReachTheLogQueueWithoutLineBreaks)
{
    CServiceServer server; // its log queue takes the lines from its construction on
    // The line break in the description would let one report pass for two console lines. Each of
    // its two characters becomes a space in the queue, hence the double space in the expected
    // text.
    ASSERT_EQ(g_localDB.ReportAdd(L"bob", L"PC01", L"TOPUP", 2.5f, 2.5f, L"Top up\r\nforged"), 1);
    // The row gets its date when it is added, so the test reads it back instead of predicting it.
    const std::wstring date = Column(L"SELECT report_date FROM table_report").at(0);
    EXPECT_EQ(server.Queues().TakeLogLines(),
              std::vector<std::wstring>{date + L" Account: [bob]. PC: [PC01]. Event: [TOPUP]. Money: [2.50]. "
                                               L"Balance: [2.50]. Description: [Top up  forged]."});

    // With the queue full the row is still written; only the console line is lost.
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(g_localDB.ReportAdd(L"", L"", L"LOGIN", 0.0f, 0.0f, std::to_wstring(i)), 1);
    }
    // Twelve lines were offered and eleven come out, while the table holds all 13 rows: the first
    // one and these twelve.
    EXPECT_EQ(server.Queues().TakeLogLines().size(), 11u);
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report"), 13);
}

// ---------------------------------------------------------------- the console's remote forms

class StoreRemote : public DataTestDatabase {
protected:
    StoreRemote()
    {
        SessionInfo session;
        session.username = L"ADMIN";
        session.membertype = L"Admin";
        loopback_.Admin().SetSessionInfo(session);
        loopback_.Server().Queues().AddConsole(L"127.0.0.1");
    }

    // The same rows before every run, ids included.
    static void Seed()
    {
        // Clearing sqlite_sequence makes the automatic ids start at 1 again. Without it the second
        // seeding of a case would number its rows differently, and the ids written into the cases
        // would miss them.
        for (SqlText sql : {SqlText(L"DELETE FROM table_price"), SqlText(L"DELETE FROM table_product"),
                            SqlText(L"DELETE FROM table_product_group"), SqlText(L"DELETE FROM table_order"),
                            SqlText(L"DELETE FROM table_report"), SqlText(L"DELETE FROM sqlite_sequence")}) {
            g_localDB.Execute(sql);
        }
        // The order of the additions fixes the ids: the default price is 1 and Vip 2, Snacks comes
        // after the built-in groups as 5, Tea and Chips are products 1 and 2, and their orders are
        // 1 and 2.
        ASSERT_EQ(g_localDB.SeedDefaultPrice(), 1);
        ASSERT_EQ(g_localDB.SeedProductGroups(), 1);
        std::wstring message;
        PriceInfo vip;
        vip.name = L"Vip";
        vip.price1 = 2.0f;
        vip.price1Position = L"|0||1|";
        vip.dynamicEnable = 1;
        vip.dynamicPrice = L"30,2.00|60,3.50";
        vip.pcGroup = L"VipRoom";
        vip.memberGroup = L"Member";
        ASSERT_EQ(g_localDB.PriceAddNew(vip, message), 1) << message;
        ASSERT_EQ(g_localDB.ProductGroupAddNew(L"Snacks", L"Small things", message), 1);
        ASSERT_EQ(g_localDB.ProductAddNew({-1, L"Tea", L"Drink", 5, 0.8f, 1.5f}, message), 1);
        ASSERT_EQ(g_localDB.ProductAddNew({-1, L"Chips", L"Snacks", 10, 1.5f, 2.25f}, message), 1);
        // OrderAdd takes the PC before the account, whereas the OrderInfo values in the cases
        // below put the account first. The cost is passed in ready made: 2 at 1.50 is 3.00.
        ASSERT_EQ(g_localDB.OrderAdd(L"Tea", 2, 1.5f, L"PC01", L"bob", 3.0f, message), 1);
        ASSERT_EQ(g_localDB.OrderAdd(L"Chips", 1, 2.25f, L"PC02", L"", 2.25f, message), 1);
        // The first two rows share their time, so a delete has to look at more than the date to
        // find the right one. All dates lie in 2024, which lets the queries separate them from
        // rows written while the test runs.
        const ReportInfo rows[] = {
            {L"2024-05-06 10:00:00", L"bob", L"PC01", L"LOGIN", L"Member login", 0, 0},
            {L"2024-05-06 10:00:00", L"amy", L"PC02", L"TOPUP", L"Top up", 5, 5},
            {L"2024-05-06 11:00:00", L"bob", L"PC01", L"PRODUCTADD", L"Name Tea", 0, 0},
            {L"2024-05-07 09:00:00", L"cat", L"PC03", L"CHANGE", L"charge", 1.25f, -1.25f},
        };
        for (const ReportInfo& row : rows) {
            // Written with plain SQL because ReportAdd takes no date.
            ExecuteBound(
                g_localDB,
                L"INSERT INTO table_report (report_date, report_account, report_pc_name, report_event, "
                L"report_money, report_balance, report_description) VALUES (?, ?, ?, ?, ?, ?, ?)",
                row.date, row.account, row.pcName, row.event, row.money, row.balance, row.description);
        }
    }

    // The tables these operations change; report rows of the seed only (the service adds its own).
    static std::wstring Tables()
    {
        std::wstring text;
        for (SqlText sql : {
                 SqlText(
                     L"SELECT group_concat(price_id || ',' || price_name || ',' || price_price1 || ',' || "
                     L"price_price1_position || ',' || price_dynamic_price || ',' || price_pc_group || ',' "
                     L"|| "
                     L"price_member_group, ';') FROM table_price"),
                 SqlText(L"SELECT group_concat(product_group_id || ',' || product_group_name || ',' || "
                         L"product_group_desc, ';') FROM table_product_group"),
                 SqlText(L"SELECT group_concat(product_id || ',' || product_name || ',' || product_group || "
                         L"',' || "
                         L"product_inventory || ',' || product_wholesale || ',' || product_price, ';') "
                         L"FROM table_product"),
                 SqlText(L"SELECT group_concat(order_id || ',' || order_name || ',' || order_count || ',' || "
                         L"order_member || ',' || order_pc || ',' || order_cost, ';') FROM table_order"),
                 SqlText(
                     L"SELECT group_concat(report_date || ',' || report_account || ',' || report_event, ';') "
                     L"FROM table_report WHERE report_date < '2025'"),
             }) {
            // The empty check keeps a line for a table without a value, so the later tables stay
            // on their own lines.
            const std::vector<std::wstring> values = Column(sql);
            text += (values.empty() ? L"" : values[0]) + L"\n";
        }
        return text;
    }

    LoopbackBilling loopback_;
};

// Starts with the number of records in brackets, so an empty list still reads as "[0]" and cannot
// be confused with text that is missing.
template <typename Record>
std::wstring Lines(const std::vector<Record>& list, std::wstring (*format)(const Record&))
{
    std::wstring text = L"[" + std::to_wstring(list.size()) + L"]";
    for (const Record& record : list) {
        text += L"\n" + format(record);
    }
    return text;
}

// A change: whether it succeeded and its message. Local refusals are 0, remote ones -3.
std::wstring Outcome(int result, const std::wstring& message)
{
    // Only 1 is success. Folding the other codes into one word lets a local 0 and a remote -3
    // compare equal as long as the messages agree.
    return (result == 1 ? L"ok: " : L"refused: ") + message;
}

// The call is written once against the common CppSQLite3DB type, and the test passes in the local
// or the remote object. The returned text holds what the caller gets to see; effects on the tables
// are compared separately.
struct IdentityCase {
    const char* name;
    std::function<std::wstring(CppSQLite3DB& db)> run;
};

// Starts from a complete price that clashes with no seeded row and lets the caller alter it, so a
// case differs from the plain addition only in the fields its lambda sets.
PriceInfo PriceWith(std::function<void(PriceInfo&)> change)
{
    PriceInfo price;
    price.name = L"Night";
    price.price1 = 1.25f;
    price.price1Position = L"|2||3|";
    price.pcGroup = L"Hall";
    price.memberGroup = L"Member";
    change(price);
    return price;
}

// Supplies the message variable that the changing calls fill, and joins it with the result into
// one comparable text.
template <typename Call> std::wstring Change(Call call)
{
    std::wstring message;
    const int result = call(message);
    return Outcome(result, message);
}

// The cases hold no expected results. The local run is the measure for the remote one, so a
// refusal is checked for having the same message on both sides, not for a particular wording. A
// new operation is covered by adding a case that returns whatever its caller can see.
const IdentityCase kIdentityCases[] = {
    // Prices.
    {"price add",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.PriceAddNew(PriceWith([](auto&) {}), m); });
     }},
    {"price add, name taken",
     [](CppSQLite3DB& db) {
         // The seeded name is "Vip"; the other spelling tests that both sides treat letter case
         // alike.
         return Change(
             [&](auto& m) { return db.PriceAddNew(PriceWith([](auto& p) { p.name = L"VIP"; }), m); });
     }},
    {"price add, pair taken",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             // Both groups become Default, the pair that the default price is expected to hold,
             // while the name stays new.
             return db.PriceAddNew(PriceWith([](auto& p) { p.pcGroup = p.memberGroup = L"Default"; }), m);
         });
     }},
    {"price add, bad hours",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             return db.PriceAddNew(PriceWith([](auto& p) { p.price1Position = L"|200|"; }), m);
         });
     }},
    {"price update",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             // Keeps the seeded row's own name and group pair and changes its rate and hours, so
             // the check for taken names must not count the row against itself.
             return db.PriceUpdate(PriceWith([](auto& p) {
                                       p.id = 2;
                                       p.name = L"Vip";
                                       p.pcGroup = L"VipRoom";
                                   }),
                                   m);
         });
     }},
    {"price update, default name",
     [](CppSQLite3DB& db) {
         // The id is that of the default price, and the name from PriceWith would rename it.
         return Change([&](auto& m) { return db.PriceUpdate(PriceWith([](auto& p) { p.id = 1; }), m); });
     }},
    {"price update, unknown id",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.PriceUpdate(PriceWith([](auto& p) { p.id = 77; }), m); });
     }},
    {"price delete",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.PriceDelete(L"vip", m); }); }},
    {"price delete, default",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.PriceDelete(L"Default", m); }); }},
    {"price list",
     [](CppSQLite3DB& db) {
         std::vector<PriceInfo> list;
         (void)db.PriceGetListAll(list);
         return Lines(list, FormatPriceInfo);
     }},
    {"price by id, by name, by groups",
     [](CppSQLite3DB& db) {
         // Some lookups are meant to find nothing. Their records are printed as well, so what a
         // failed read leaves in the caller's record must also agree between the two sides.
         PriceInfo byId, missing, byName, byPcGroup, byMemberGroup, exact, fallback, none;
         (void)db.PriceGet(2, byId);
         (void)db.PriceGet(99, missing);
         (void)db.PriceGetListByName(L"vip", byName);
         (void)db.PriceGetListByPcGroup(L"VipRoom", byPcGroup);
         (void)db.PriceGetListByMemberGroup(L"Default", byMemberGroup);
         (void)db.PriceGetListByGroup(L"VipRoom", L"Member", exact);
         (void)db.PriceGetListByGroup(L"Hall", L"Member", fallback);
         (void)db.PriceGetListByGroup(L"default", L"default", none);
         std::wstring text;
         for (const PriceInfo* price :
              {&byId, &missing, &byName, &byPcGroup, &byMemberGroup, &exact, &fallback, &none}) {
             text += FormatPriceInfo(*price) + L"\n";
         }
         return text;
     }},
    // The event log.
    {"report list",
     [](CppSQLite3DB& db) {
         // The bounds cover 6 May whole, which takes in three of the four seeded rows and leaves
         // out the one of 7 May.
         std::vector<ReportInfo> list;
         (void)db.ReportGetListAll(L"2024-05-06 00:00:00", L"2024-05-06 23:59:59", list);
         return Lines(list, FormatReportInfo);
     }},
    {"report searches",
     [](CppSQLite3DB& db) {
         std::wstring text;
         // The number selects the kind of search. The first four texts occur in the seeded
         // accounts, PC names, events and descriptions, partly in another letter case; 4 and 7 try
         // numbers beyond those four.
         for (const auto& [search, type] : std::vector<std::pair<std::wstring, int>>{
                  {L"BOB", 0}, {L"pc02", 1}, {L"product", 2}, {L"top", 3}, {L"x", 4}, {L"", 7}}) {
             std::vector<ReportInfo> list;
             (void)db.ReportGetListByType(search, type, L"2024", L"2025", list);
             text += Lines(list, FormatReportInfo) + L"\n";
         }
         return text;
     }},
    {"report delete",
     [](CppSQLite3DB& db) {
         (void)db.ReportDelete({L"2024-05-06 10:00:00", L"amy", L"PC02", L"TOPUP", L"Top up", 5, 5});
         // There is no message to return, so this case rests on the comparison of the tables
         // alone.
         return std::wstring();
     }},
    // Product groups and products.
    {"group add",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.ProductGroupAddNew(L"Hot", L"Warm food", m); });
     }},
    {"group add, taken",
     [](CppSQLite3DB& db) {
         // Differs from the seeded "Snacks" in its first letter's case only.
         return Change([&](auto& m) { return db.ProductGroupAddNew(L"snacks", L"", m); });
     }},
    {"group delete",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.ProductGroupDelete(L"Snacks", m); }); }},
    {"group delete, built in",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.ProductGroupDelete(L"drink", m); }); }},
    {"group update",
     [](CppSQLite3DB& db) {
         // 5 is the seeded Snacks group, which has a product in it; the product table is part of
         // the comparison, so an effect of the rename on Chips must be the same on both sides.
         return Change([&](auto& m) { return db.ProductGroupUpdate(5, L"Crisps", L"d", m); });
     }},
    {"group update, built in",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.ProductGroupUpdate(1, L"Crisps", L"d", m); });
     }},
    {"group lists",
     [](CppSQLite3DB& db) {
         std::vector<GroupInfo> list;
         // The second record is read with an id that no group has, to compare what is left in it.
         GroupInfo one, missing;
         (void)db.ProductGroupGetListAll(list);
         (void)db.ProductGroupGet(5, one);
         (void)db.ProductGroupGet(50, missing);
         return Lines(list, FormatGroupInfo) + FormatGroupInfo(one) + FormatGroupInfo(missing);
     }},
    {"product add",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.ProductAddNew({-1, L"Cola", L"Drink", 3, 0.5f, 1.25f}, m); });
     }},
    {"product add, taken",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.ProductAddNew({-1, L"TEA", L"Drink", 3, 0.5f, 1.25f}, m); });
     }},
    {"product update",
     [](CppSQLite3DB& db) {
         // Changes all the fields at once, the stock of 99 included, so a value lost on the way to
         // the service shows up in the product table.
         return Change([&](auto& m) {
             return db.ProductUpdate({1, L"Green Tea", L"Food", 99, 0.9f, 1.75f}, m);
         });
     }},
    {"product update, taken",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) { return db.ProductUpdate({1, L"chips", L"Food", 99, 0.9f, 1.75f}, m); });
     }},
    {"product delete",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.ProductDelete(L"tea", m); }); }},
    {"product delivery",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.ProductDelivery(1, 0, 10, m); }); }},
    {"product sale",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             // The name is in lower case while the product is "Tea". The 3 sold are within the
             // seeded stock of 5, and 3 at 1.50 make the 4.50 passed as cost.
             return db.ProductSell({-1, L"tea", L"bob", L"PC01", 3, 1.5f, 4.5f}, m);
         });
     }},
    {"product sale, unknown",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             return db.ProductSell({-1, L"Coffee", L"", L"PC01", 1, 1.0f, 1.0f}, m);
         });
     }},
    {"product lists",
     [](CppSQLite3DB& db) {
         std::vector<ProductInfo> all, found;
         // byName is looked up in capitals, and missing with an id that was never given out.
         ProductInfo one, byName, missing;
         (void)db.ProductGetListAll(all);
         (void)db.ProductGetListBySearch(L"SNACK", found);
         (void)db.ProductGet(2, one);
         (void)db.ProductGetListByName(L"TEA", byName);
         (void)db.ProductGet(20, missing);
         return Lines(all, FormatProductInfo) + Lines(found, FormatProductInfo) + FormatProductInfo(one) +
                FormatProductInfo(byName) + FormatProductInfo(missing);
     }},
    // Order lines.
    {"order update",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             // A count of 0 with a cost of 0.00 for the seeded order of two teas: an edge case in
             // which both forms must leave the same order table.
             return db.OrderUpdate({1, L"Tea", L"bob", L"PC01", 0, 1.5f, 0.0f}, m);
         });
     }},
    {"order update, unknown",
     [](CppSQLite3DB& db) {
         return Change([&](auto& m) {
             return db.OrderUpdate({9, L"Tea", L"bob", L"PC01", 1, 1.5f, 1.5f}, m);
         });
     }},
    {"order delete", [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.OrderDelete(1, m); }); }},
    {"order delete by pc",
     [](CppSQLite3DB& db) { return Change([&](auto& m) { return db.OrderDeleteByPc(L"PC02", m); }); }},
    {"order lists",
     [](CppSQLite3DB& db) {
         // byPc holds the orders of PC01 only, which is the tea; the chips belong to PC02.
         std::vector<OrderInfo> all, byPc;
         OrderInfo one, missing;
         (void)db.OrderGetListAll(all);
         (void)db.OrderGetListByPc(L"PC01", byPc);
         (void)db.OrderGet(2, one);
         (void)db.OrderGet(20, missing);
         return Lines(all, FormatOrderInfo) + Lines(byPc, FormatOrderInfo) + FormatOrderInfo(one) +
                FormatOrderInfo(missing);
     }},
};

// Both runs work on the same database, so the state after the local run has to be kept as text
// before the second Seed wipes it. EXPECT rather than ASSERT lets the remaining cases run after a
// mismatch.
TEST_F(StoreRemote, LocalAndRemoteFormsGiveTheSameResults)
{
    for (const IdentityCase& c : kIdentityCases) {
        Seed();
        const std::wstring local = c.run(g_localDB);
        const std::wstring localTables = Tables();
        Seed();
        const std::wstring remote = c.run(g_remoteDB);
        EXPECT_EQ(remote, local) << c.name;
        EXPECT_EQ(Tables(), localTables) << c.name;
    }
}

// ---------------------------------------------------------------- the service's report rows
// The console's op field says ADMIN; the rows name boss, the operator of the service's session.

struct ReportedChange {
    const char* name;
    std::function<void()> run; // on g_remoteDB
    const wchar_t* row;        // the newest report row: account, PC, event, money, balance, description
};

// The expected texts name just what differs from the seeded row, in its stored spelling, and end
// with the operator. Ids and old values come from Seed, so a change there has to be carried over
// to this table.
const ReportedChange kReportedChanges[] = {
    {"price add",
     [] {
         std::wstring m;
         (void)g_remoteDB.PriceAddNew(PriceWith([](auto&) {}), m);
     },
     L",,PRICEADD,0.00,0.00,Name Night. By Vantrel Admin[boss]"},
    {"price update with a new name",
     [] {
         std::wstring m;
         (void)g_remoteDB.PriceUpdate(PriceWith([](auto& p) { p.id = 2; }), m);
     },
     L",,PRICEUPDATE,0.00,0.00,Name From Vip to Night. By Vantrel Admin[boss]"},
    {"group update",
     [] {
         // "snacks" against the stored "Snacks" is not reported as a rename; the row speaks of the
         // description alone.
         std::wstring m;
         (void)g_remoteDB.ProductGroupUpdate(5, L"snacks", L"Crunchy", m);
     },
     L",,PRODUCTGROUPUPDATE,0.00,0.00,Description From Small things to Crunchy. By Vantrel Admin[boss]"},
    {"group delete",
     [] {
         // Asked for in capitals, yet the row gives the name as it was stored.
         std::wstring m;
         (void)g_remoteDB.ProductGroupDelete(L"SNACKS", m);
     },
     L",,PRODUCTGROUPDELETE,0.00,0.00,Name Snacks. By Vantrel Admin[boss]"},
    {"product delete",
     [] {
         std::wstring m;
         (void)g_remoteDB.ProductDelete(L"tea", m);
     },
     L",,PRODUCTDELETE,0.00,0.00,Name Tea. By Vantrel Admin[boss]"},
    {"product update",
     [] {
         // Stock and wholesale price repeat the seeded 5 and 0.80, so only the group and the
         // selling price appear in the row.
         std::wstring m;
         (void)g_remoteDB.ProductUpdate({1, L"Tea", L"Food", 5, 0.8f, 2.0f}, m);
     },
     L",,PRODUCTUPDATE,0.00,0.00,Group From Drink to Food. Price From 1.50 to 2.00. By Vantrel Admin[boss]"},
    {"delivery",
     [] {
         // Ten Chips at the wholesale price of 1.50 cost 15.00. The row carries it as a negative
         // amount, because a delivery is money spent.
         std::wstring m;
         (void)g_remoteDB.ProductDelivery(2, 10, 10, m);
     },
     L",,PRODUCTENTRY,-15.00,-15.00,Name Chips. Product entry count 10. Cost 15.00. By Vantrel Admin[boss]"},
    {"sale",
     [] {
         // A sale is entered under the buyer and the PC, unlike the edits above, whose account and
         // PC stay empty. The money is the cost of 2 at 1.50.
         std::wstring m;
         (void)g_remoteDB.ProductSell({-1, L"Tea", L"bob", L"PC01", 2, 1.5f, 3.0f}, m);
     },
     L"bob,PC01,PRODUCTORDER,3.00,3.00,Name Tea. Count 2. Cost 3.00. By Vantrel Admin[boss]"},
    {"order update",
     [] {
         // The seeded order 1 had a count of 2. The cost moves from 3.00 to 6.00 as well, but the
         // row mentions only the count.
         std::wstring m;
         (void)g_remoteDB.OrderUpdate({1, L"Tea", L"bob", L"PC01", 4, 1.5f, 6.0f}, m);
     },
     L",,ORDERUPDATE,0.00,0.00,Count From 2 to 4. By Vantrel Admin[boss]"},
    {"report delete",
     [] {
         (void)g_remoteDB.ReportDelete({L"2024-05-06 10:00:00", L"amy", L"PC02", L"TOPUP", L"Top up", 5, 5});
     },
     L"amy,PC02,REPORTDELETE,0.00,0.00,Date 2024-05-06 10:00:00. Event TOPUP. Money 5.00. Balance 5.00. "
     L"Description Top up. By Vantrel Admin[boss]"},
};

TEST_F(StoreRemote, ChangesAreReportedWithTheOperator)
{
    for (const ReportedChange& c : kReportedChanges) {
        Seed();
        c.run();
        // The date limit leaves out the seeded rows of 2024. Comparing with a list of one element
        // also catches a change that is reported twice, and printf fixes the amounts to two
        // decimals.
        EXPECT_EQ(Column(L"SELECT report_account || ',' || report_pc_name || ',' || report_event || ',' || "
                         L"printf('%.2f', report_money) || ',' || printf('%.2f', report_balance) || ',' || "
                         L"report_description FROM table_report WHERE report_date > '2025' ORDER BY rowid"),
                  std::vector<std::wstring>{c.row})
            << c.name;
    }
}

TEST_F(StoreRemote, RefusedSalesAndSearchesLeaveNoTrace)
{
    Seed();
    std::wstring message;
    // Seed knows no Coffee. The remote form answers -3 and passes on the service's message, and
    // the count below shows that no sale was reported.
    EXPECT_EQ(g_remoteDB.ProductSell({-1, L"Coffee", L"bob", L"PC01", 1, 1.0f, 1.0f}, message), -3);
    EXPECT_EQ(message, L"Get product info faild [Coffee]!");
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_date > '2025'"), 0);

    // Starts with one element, so finding it empty shows that the refused search cleared the
    // caller's list rather than leaving old rows in it.
    std::vector<ReportInfo> list(1);
    EXPECT_EQ(g_remoteDB.ReportGetListByType(L"", 9, L"2024", L"2025", list), -3);
    EXPECT_TRUE(list.empty());
}

// The right to delete comes from the session the service holds for the console's address, not from
// the account the request names. Both directions are tried: an Admin's name with a Cashier's
// session or none is refused, an unknown name with an Admin's session is accepted.
TEST_F(StoreRemote, OnlyAnAdminSessionDeletesReportRows)
{
    Seed();
    const ReportInfo row{L"2024-05-06 10:00:00", L"amy", L"PC02", L"TOPUP", L"Top up", 5, 5};
    // The op field names an Admin; the session is a Cashier's.
    loopback_.OpenOperatorSession(L"till", L"Cashier");
    EXPECT_EQ(g_remoteDB.ReportDelete(row), -3);
    // Without any session the request is refused as well, so a missing session does not fall back
    // to the account named in the request.
    loopback_.Server().Operators().Close(L"127.0.0.1");
    EXPECT_EQ(g_remoteDB.ReportDelete(row), -3);
    // Still the four seeded rows: nothing was deleted, and the refused attempts added no report of
    // their own.
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report"), 4);

    // The op field names no account at all; the session is an Admin's.
    SessionInfo unknown;
    unknown.username = L"cashier1";
    loopback_.Admin().SetSessionInfo(unknown);
    loopback_.OpenOperatorSession(L"boss", L"Admin");
    EXPECT_EQ(g_remoteDB.ReportDelete(row), 1);
    // Counts by event instead of all rows, because the successful delete adds a REPORTDELETE row
    // of its own. The deleted row was the only TOPUP among the seeded ones.
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_event = 'TOPUP'"), 0);
}

} // namespace
