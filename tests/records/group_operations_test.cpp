/*
 * Checks adding, renaming, deleting and reading PC groups and member groups, and how a change to a
 * group carries into the PCs, members and prices that name it. The fixture stores one group of
 * each kind, with one row that spells its name exactly and one that spells it in another case.
 * State turns the five tables into text, so a test can compare everything at once or pick one
 * table by its index. Refused operations must leave that text unchanged, while successful ones
 * must change just the rows with the exact spelling.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

// Everything a group operation may touch.
std::vector<std::wstring> State()
{
    // The order of the queries fixes the indexes used by the tests: 0 is PC groups, 1 member
    // groups, 2 PCs, 3 members and 4 prices. A new query belongs at the end, or those indexes
    // shift.
    std::vector<std::wstring> state;
    for (SqlText sql :
         {SqlText(L"SELECT group_concat(pc_group_id || ':' || pc_group_name || ':' || pc_group_desc) "
                  L"FROM table_pc_group"),
          SqlText(L"SELECT group_concat(member_group_id || ':' || member_group_name || ':' || "
                  L"member_group_desc) FROM table_member_group"),
          SqlText(L"SELECT group_concat(pc_name || ':' || pc_group) FROM table_pc"),
          SqlText(L"SELECT group_concat(member_account || ':' || member_group_name) FROM table_member"),
          SqlText(L"SELECT group_concat(price_name || ':' || price_pc_group || ':' || "
                  L"price_member_group) FROM table_price")}) {
        // An aggregate without GROUP BY gives exactly one row even for an empty table, so the
        // field is read without testing for the end.
        CppSQLite3Query row = g_localDB.ExecuteQuery(sql);
        state.push_back(row.FieldText(0));
    }
    return state;
}

// Starts each test with the groups VIP and Gold, two PCs, two added members and an Evening price
// that names both groups.
class GroupOperationsTest : public DataTestDatabase {
protected:
    // The checks are EXPECT and not ASSERT, because a fatal assertion returns from its function
    // and cannot be used in a constructor.
    GroupOperationsTest()
    {
        std::wstring message;
        EXPECT_EQ(g_localDB.PcGroupAddNew(L"VIP", L"Front row", message), 1);
        EXPECT_EQ(message, L"New pc group added successfully!");
        EXPECT_EQ(g_localDB.MemberGroupAddNew(L"Gold", L"Regulars", message), 1);
        EXPECT_EQ(message, L"New member group added successfully!");
        vipId_ =
            g_localDB.ExecuteScalar(L"SELECT pc_group_id FROM table_pc_group WHERE pc_group_name = 'VIP'");
        goldId_ = g_localDB.ExecuteScalar(
            L"SELECT member_group_id FROM table_member_group WHERE member_group_name = 'Gold'");
        AddPc(L"PC01", L"10.0.0.1", 1, L"", L"VIP");
        // The lower-case spelling is deliberate: PC02 must stay as it is when VIP is renamed or
        // deleted. The member ann with "gold" plays the same part for Gold.
        AddPc(L"PC02", L"10.0.0.2", 1, L"", L"vip");
        AddMember(L"bob", 5.0f, L"Gold");
        AddMember(L"ann", 5.0f, L"gold");
        // The price uses the exact spellings 'VIP' and 'Gold', so a rename or delete of either
        // group reaches this row.
        Execute(L"INSERT INTO table_price (price_name, price_price1, price_price1_position, price_price2, "
                L"price_price2_position, price_price3, price_price3_position, price_price4, "
                L"price_price4_position, "
                L"price_pc_group, price_member_group) VALUES ('Evening', 1, '', 1, '', 1, '', 1, '', 'VIP', "
                L"'Gold')");
    }

    static void Execute(SqlText sql) { g_localDB.Execute(sql); }

    // The ids are read back from the tables by name, so no test depends on which numbers the
    // database gave out.
    int vipId_ = 0;
    int goldId_ = 0;
};

// The call is held as a function, so it runs inside the loop, between taking the state and
// comparing it.
struct Refusal {
    const char* what;
    std::function<int(std::wstring& message)> run;
    const wchar_t* message;
};

TEST_F(GroupOperationsTest, RefusalsSayWhyAndChangeNothing)
{
    // The ids of built-in groups are looked up as well, because the update calls take an id where
    // the delete calls take a name.
    const int pcDefault = g_localDB.ExecuteScalar(
        L"SELECT pc_group_id FROM table_pc_group WHERE pc_group_name = ?", L"Default");
    const int guest = g_localDB.ExecuteScalar(
        L"SELECT member_group_id FROM table_member_group WHERE member_group_name = ?", L"Guest");
    // The names are often given in another case, such as "vip", "CASHIER" or "guest", to show that
    // clashes and built-in groups are recognised whatever the case. The id 999 stands for a group
    // that does not exist.
    const Refusal refusals[] = {
        {"pc add existing", [](std::wstring& m) { return g_localDB.PcGroupAddNew(L"vip", L"", m); },
         L"Group name already exists!"},
        {"pc delete default", [](std::wstring& m) { return g_localDB.PcGroupDelete(L"default", m); },
         L"You cannot delete the default group!"},
        {"pc update default",
         [&](std::wstring& m) { return g_localDB.PcGroupUpdate(pcDefault, L"Main", L"", m); },
         L"You cannot update the default pc group."},
        {"pc update unknown", [](std::wstring& m) { return g_localDB.PcGroupUpdate(999, L"X", L"", m); },
         L"Invalid pc group. Please select a pc group first."},
        {"pc rename onto default",
         [&](std::wstring& m) { return g_localDB.PcGroupUpdate(vipId_, L"DEFAULT", L"", m); },
         L"Group name already exists!"},
        {"member add existing",
         [](std::wstring& m) { return g_localDB.MemberGroupAddNew(L"CASHIER", L"", m); },
         L"Group name already exists!"},
        {"member add default",
         [](std::wstring& m) { return g_localDB.MemberGroupAddNew(L"default", L"", m); },
         L"This group name is reserved for the default price."},
        {"member delete guest", [](std::wstring& m) { return g_localDB.MemberGroupDelete(L"guest", m); },
         L"You cannot delete the default group!"},
        {"member delete admin", [](std::wstring& m) { return g_localDB.MemberGroupDelete(L"ADMIN", m); },
         L"You cannot delete the default group!"},
        {"member update built-in",
         [&](std::wstring& m) { return g_localDB.MemberGroupUpdate(guest, L"Visitors", L"", m); },
         L"You cannot update the default member group."},
        {"member update unknown",
         [](std::wstring& m) { return g_localDB.MemberGroupUpdate(999, L"X", L"", m); },
         L"Invalid member group. Please select a member group first."},
        {"member rename onto built-in",
         [&](std::wstring& m) { return g_localDB.MemberGroupUpdate(goldId_, L"member", L"", m); },
         L"Group name already exists!"},
        {"member rename to default",
         [&](std::wstring& m) { return g_localDB.MemberGroupUpdate(goldId_, L"Default", L"", m); },
         L"This group name is reserved for the default price."},
    };
    // One snapshot serves all cases: since none may change anything, each is compared with the
    // same starting text.
    const std::vector<std::wstring> before = State();
    for (const Refusal& refusal : refusals) {
        std::wstring message;
        EXPECT_EQ(refusal.run(message), 0) << refusal.what;
        EXPECT_EQ(message, refusal.message) << refusal.what;
        EXPECT_EQ(State(), before) << refusal.what;
    }
}

TEST_F(GroupOperationsTest, PcGroupDeleteMovesExactMatchesAndDropsTheirPrices)
{
    std::wstring message;
    // "Vip" matches the group row VIP but neither PC spelling, so the group goes while both PCs
    // keep their text.
    ASSERT_EQ(g_localDB.PcGroupDelete(L"Vip", message), 1);
    EXPECT_EQ(message, L"The pc group was deleted successfully!");
    const std::vector<std::wstring> state = State();
    EXPECT_EQ(state[0], L"1:Default:Default");
    // The row went by its name in any case; PCs and prices follow only the exact name given.
    EXPECT_EQ(state[2], L"PC01:VIP,PC02:vip");
    // Adding VIP again succeeds only because the delete above removed the row; otherwise the name
    // would clash. This time the delete uses the exact spelling, so PC01 moves to Default.
    ASSERT_EQ(g_localDB.PcGroupAddNew(L"VIP", L"", message), 1);
    ASSERT_EQ(g_localDB.PcGroupDelete(L"VIP", message), 1);
    EXPECT_EQ(State()[2], L"PC01:Default,PC02:vip");
    // The Evening price went with its group, and the built-in price remains.
    EXPECT_EQ(State()[4], L"Default:Default:Default");
}

TEST_F(GroupOperationsTest, PcGroupRenameCarriesIntoPcsAndPrices)
{
    std::wstring message;
    // Saving a group under its own name is allowed and changes just the description; the PCs keep
    // their spelling.
    ASSERT_EQ(g_localDB.PcGroupUpdate(vipId_, L"VIP", L"only the description", message), 1) << message;
    EXPECT_EQ(State()[2], L"PC01:VIP,PC02:vip");
    ASSERT_EQ(g_localDB.PcGroupUpdate(vipId_, L"Lounge", L"Back", message), 1);
    EXPECT_EQ(message, L"The pc group information was updated successfully.");
    const std::vector<std::wstring> state = State();
    EXPECT_EQ(state[0], L"1:Default:Default," + std::to_wstring(vipId_) + L":Lounge:Back");
    EXPECT_EQ(state[2], L"PC01:Lounge,PC02:vip");
    // Only the PC group part of the Evening price changes; its member group stays Gold.
    EXPECT_EQ(state[4], L"Default:Default:Default,Evening:Lounge:Gold");
    // Its own name in another case is no clash.
    EXPECT_EQ(g_localDB.PcGroupUpdate(vipId_, L"LOUNGE", L"Back", message), 1) << message;
}

TEST_F(GroupOperationsTest, MemberGroupDeleteMovesMembersToGuestAndKeepsTheDefaultPrice)
{
    // A "Default" member group from an old database must not take the built-in price with it.
    Execute(L"INSERT INTO table_member_group (member_group_name, member_group_desc) VALUES ('Default', '')");
    std::wstring message;
    ASSERT_EQ(g_localDB.MemberGroupDelete(L"Default", message), 1);
    ASSERT_EQ(g_localDB.MemberGroupDelete(L"Gold", message), 1);
    EXPECT_EQ(message, L"The member group was deleted successfully!");
    const std::vector<std::wstring> state = State();
    EXPECT_EQ(state[1], L"1:Admin:Admin,2:Cashier:Cashier,3:Member:Member,4:Guest:Guest");
    // bob carried the exact name and moves to Guest, while ann keeps "gold" although that group is
    // gone.
    EXPECT_EQ(state[3], L"ADMIN:Admin,bob:Guest,ann:gold");
    // After both deletes the Evening price is gone with Gold, but the built-in price survived the
    // delete of the "Default" group.
    EXPECT_EQ(state[4], L"Default:Default:Default");
}

TEST_F(GroupOperationsTest, MemberGroupRenameCarriesIntoMembersAndPrices)
{
    std::wstring message;
    ASSERT_EQ(g_localDB.MemberGroupUpdate(goldId_, L"Platinum", L"Best", message), 1);
    EXPECT_EQ(message, L"The member group information was updated successfully.");
    const std::vector<std::wstring> state = State();
    // The rename reaches bob but not ann, whose "gold" differs in case.
    EXPECT_EQ(state[3], L"ADMIN:Admin,bob:Platinum,ann:gold");
    EXPECT_EQ(state[4], L"Default:Default:Default,Evening:VIP:Platinum");
}

TEST_F(GroupOperationsTest, GettersReadTheRowsInTableOrder)
{
    std::vector<GroupInfo> list;
    ASSERT_EQ(g_localDB.MemberGroupGetListAll(list), 1);
    // Five are the four built-in groups Admin, Cashier, Member and Guest, plus Gold, which comes
    // last as the newest row.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.back().name, L"Gold");
    GroupInfo group;
    EXPECT_EQ(g_localDB.PcGroupGetListByName(L"vip", group), 1);
    EXPECT_EQ(group.desc, L"Front row");
    GroupInfo missing;
    EXPECT_EQ(g_localDB.MemberGroupGet(999, missing), 0);
    // After a miss the id reads -1, so a caller can tell an unfilled group from a stored one.
    EXPECT_EQ(missing.id, -1);
    ASSERT_EQ(g_localDB.PcGroupGet(vipId_, group), 1);
    EXPECT_EQ(group.name, L"VIP");
}

TEST_F(GroupOperationsTest, LineBreaksInNamesAreStoredAsBlanks)
{
    std::wstring message;
    // Each control character becomes one blank: the tab gives "Back room", and the pair \r\n gives
    // two blanks, as the expected description shows.
    ASSERT_EQ(g_localDB.PcGroupAddNew(L"Back\troom", L"two\r\nlines", message), 1);
    GroupInfo group;
    ASSERT_EQ(g_localDB.PcGroupGetListByName(L"Back room", group), 1);
    EXPECT_EQ(group.desc, L"two  lines");
}

} // namespace
