/*
 * Checks how PC rows are registered, found, listed, changed and deleted through g_localDB. Most
 * tests seed rows with AddPc or PcSaveSystemInfo and read them back through a getter, or with SQL
 * through Column where the stored columns themselves matter. FormatUsedTime is tested without the
 * database, on a fixed clock value.
 */
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/PcRowReader.h"
#include "records/support/DataTestDatabase.h"

namespace {

class PcOperationsTest : public DataTestDatabase {};

// Keeps the order of the list, so comparing names also checks the sorting.
std::vector<std::wstring> Names(const std::vector<PcInfo>& list)
{
    std::vector<std::wstring> names;
    for (const PcInfo& pc : list) {
        names.push_back(pc.name);
    }
    return names;
}

TEST_F(PcOperationsTest, SystemInfoRegistersByNameAndKeepsSession)
{
    ASSERT_EQ(g_localDB.PcSaveSystemInfo(L"192.168.0.5", L"PC01", L"m", L"g", L"d", L"mac", L"100"), 1);
    PcInfo pc;
    ASSERT_EQ(g_localDB.PcGetListByName(L"PC01", pc), 1);
    EXPECT_EQ(pc.status, PC_STATUS_AVAILABLE);
    EXPECT_EQ(pc.group, L"Default");
    EXPECT_EQ(pc.loginAccount, L"");
    EXPECT_EQ(pc.comment, L"");
    EXPECT_EQ(pc.position, L"");
    EXPECT_EQ(Column(L"SELECT pc_group_name FROM table_pc"), std::vector<std::wstring>{L"Default"});

    // Gives the row a status and group that differ from those of a new row, so the second report
    // would be caught resetting them.
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_status = 2, pc_group = 'VIP' WHERE pc_id = ?", pc.id);
    ASSERT_EQ(g_localDB.PcSaveSystemInfo(L"192.168.0.9", L"PC01", L"m2", L"g2", L"d2", L"mac2", L"1000"), 1);
    // The same id shows that the second report updated the row found by name. Address and speed
    // are new, while status 2 and group VIP survive.
    EXPECT_EQ(
        Column(L"SELECT pc_id || ' ' || pc_ip || ' ' || pc_status || ' ' || pc_group || ' ' || pc_netspeed "
               L"FROM table_pc"),
        std::vector<std::wstring>{std::to_wstring(pc.id) + L" 192.168.0.9 2 VIP 1000"});
}

TEST_F(PcOperationsTest, EmptyNameIsRefusedAndNothingStored)
{
    EXPECT_EQ(g_localDB.PcSaveSystemInfo(L"192.168.0.5", L"", L"", L"", L"", L"", L""), 0);
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_pc"), 0);
}

// Requests find their PC by address: an older row must not keep an address another PC reports.
TEST_F(PcOperationsTest, ReportedAddressIsTakenFromAnOlderRow)
{
    AddPc(L"OLDNAME", L"192.168.0.5");
    AddPc(L"NEWNAME", L"192.168.0.5");
    PcInfo pc;
    ASSERT_EQ(g_localDB.PcGetListByIp(L"192.168.0.5", pc), 1);
    EXPECT_EQ(pc.name, L"NEWNAME");
    // The older row stays, with its address emptied rather than set to NULL: in SQLite, joining
    // NULL with || makes the whole result NULL, and "OLDNAME=" would not appear.
    EXPECT_EQ(Column(L"SELECT pc_name || '=' || pc_ip FROM table_pc ORDER BY pc_id"),
              (std::vector<std::wstring>{L"OLDNAME=", L"NEWNAME=192.168.0.5"}));
}

TEST(PcUsedTime, FormatsSecondsSinceTheSessionStart)
{
    constexpr int64_t now = 1700000000;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. A start of 0 means no session and gives an
    // empty text, unlike a session that starts now. Hours run past 24 without turning into days,
    // as in 100:00:59.
    const struct {
        int64_t connTime;
        const wchar_t* expected;
    } cases[] = {
        {now - 3725, L"01:02:05"},
        {0, L""},
        {now, L"00:00:00"},
        {now - 100 * 3600 - 59, L"100:00:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatUsedTime(c.connTime, now), c.expected) << c.connTime;
    }
}

TEST_F(PcOperationsTest, MemberBalanceReplacesThePcBalance)
{
    AddMember(L"bob", 12.5f);
    const int withMember = AddPc(L"PC01", L"10.0.0.1", 2, L"BOB");
    const int withGhost = AddPc(L"PC02", L"10.0.0.2", 2, L"nobody");
    const int withoutAccount = AddPc(L"PC03", L"10.0.0.3", 5);
    // Each row gets the same balance, so the value read tells its source: 12.5 from the member,
    // matched although the account is written "BOB"; 0 for an account without a member; 3.25 from
    // the row itself when it has no account.
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_balance = 3.25, pc_conn_time = ?",
                 std::time(nullptr) - 60);
    PcInfo pc;
    ASSERT_EQ(g_localDB.PcGet(withMember, pc), 1);
    EXPECT_FLOAT_EQ(pc.balance, 12.5f);
    EXPECT_FALSE(pc.usedTime.empty());
    ASSERT_EQ(g_localDB.PcGet(withGhost, pc), 1);
    EXPECT_FLOAT_EQ(pc.balance, 0.0f);
    ASSERT_EQ(g_localDB.PcGet(withoutAccount, pc), 1);
    EXPECT_FLOAT_EQ(pc.balance, 3.25f);
}

TEST_F(PcOperationsTest, SearchBindsTheTextAndKeepsTextOrder)
{
    AddPc(L"PC-B", L"192.168.0.2");
    AddPc(L"PC-A", L"192.168.0.10", 1, L"", L"VIP");
    AddPc(L"O'Brien", L"192.168.0.30");
    std::vector<PcInfo> list;
    const struct {
        const wchar_t* text;
        const wchar_t* group;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"", L"", {L"PC-A", L"PC-B", L"O'Brien"}},
        {L"' OR 1=1 --", L"", {}},
        {L"'", L"", {L"O'Brien"}},
        {L"pc-", L"", {L"PC-A", L"PC-B"}},
        {L"", L"VIP", {L"PC-A"}},
        {L"PC", L"Default", {L"PC-B"}},
        {L"vip", L"", {L"PC-A"}},
    };
    for (const auto& c : cases) {
        // The list is shared by the cases and not cleared here. The second case expects no names
        // after the first found three, so the call must replace the old content.
        ASSERT_EQ(g_localDB.PcGetListBySearchAndType(c.text, c.group, list), 1);
        EXPECT_EQ(Names(list), c.names) << c.text << " / " << c.group;
    }
}

TEST_F(PcOperationsTest, ListOutsideStatusesLeavesThoseOut)
{
    for (int status = 0; status <= 9; ++status)
        AddPc(L"PC" + std::to_wstring(status), L"10.0.0." + std::to_wstring(20 - status), status);
    std::vector<PcInfo> list;
    const int unwatched[] = {0, 1, 4, 5, 8};
    ASSERT_EQ(g_localDB.PcGetListOutsideStatuses(unwatched, list), 1);
    // By address: 10.0.0.11 (status 9) first.
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"PC9", L"PC7", L"PC6", L"PC3", L"PC2"}));

    list.clear();
    const int one[] = {2};
    ASSERT_EQ(g_localDB.PcGetListOutsideStatuses(one, list), 1);
    EXPECT_EQ(list.size(), 9u);
    // Nine statuses are too many for one call and an empty set is refused too, both with result 0.
    // Five and one were accepted above.
    const int tooMany[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(g_localDB.PcGetListOutsideStatuses(tooMany, list), 0);
    EXPECT_EQ(g_localDB.PcGetListOutsideStatuses({}, list), 0);
}

TEST_F(PcOperationsTest, GettersFindNothingWithResultZero)
{
    PcInfo pc;
    EXPECT_EQ(g_localDB.PcGet(12, pc), 0);
    EXPECT_EQ(g_localDB.PcGetListByName(L"none", pc), 0);
    EXPECT_EQ(g_localDB.PcGetListByIp(L"1.2.3.4", pc), 0);
    // One PcInfo went through three failed lookups, and its id is still 0.
    EXPECT_EQ(pc.id, 0);
}

TEST_F(PcOperationsTest, DeleteKeepsAPcInSession)
{
    const int idle = AddPc(L"PC01", L"10.0.0.1", 1);
    const int busy = AddPc(L"PC02", L"10.0.0.2", 2, L"bob");
    EXPECT_EQ(g_localDB.PcDelete(busy), 0);
    EXPECT_EQ(g_localDB.PcDelete(idle), 1);
    EXPECT_EQ(Column(L"SELECT pc_name FROM table_pc"), std::vector<std::wstring>{L"PC02"});
}

TEST_F(PcOperationsTest, GroupAndPositionChangeOnlyTheirRow)
{
    const int first = AddPc(L"PC01", L"10.0.0.1");
    AddPc(L"PC02", L"10.0.0.2");
    EXPECT_EQ(g_localDB.PcUpdateGroup(first, L"VIP"), 1);
    EXPECT_EQ(g_localDB.PcUpdatePosition(first, L"3,4"), 1);
    // ifnull is needed because a NULL position would turn the whole joined text into NULL. The "-"
    // for PC02 shows that its position was never set.
    EXPECT_EQ(
        Column(L"SELECT pc_name || ' ' || pc_group || ' ' || ifnull(pc_position, '-') FROM table_pc ORDER BY "
               L"pc_id"),
        (std::vector<std::wstring>{L"PC01 VIP 3,4", L"PC02 Default -"}));
}

TEST_F(PcOperationsTest, LoginAccountLookupTellsNoneFromAnError)
{
    AddPc(L"PC01", L"10.0.0.1", 2, L"Bob");
    PcInfo pc;
    EXPECT_EQ(g_localDB.PcGetByLoginAccount(L"bob", pc), 1);
    EXPECT_EQ(pc.name, L"PC01");
    EXPECT_EQ(g_localDB.PcGetByLoginAccount(L"alice", pc), 0);
    // With the database closed the query itself fails, which gives -1 instead of the 0 for no
    // match. This has to come last, since the lookups above need the open database.
    g_localDB.Close();
    EXPECT_EQ(g_localDB.PcGetByLoginAccount(L"bob", pc), -1);
}

} // namespace
