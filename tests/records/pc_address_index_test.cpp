#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "records/PcInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

class PcAddressIndexTest : public DataTestDatabase {};

// The PC of a request's sender and the PC list are read through an index on the address that
// files written before it gain at start.
TEST_F(PcAddressIndexTest, LookupsByAddressUseTheIndexAlsoInOlderFiles)
{
    const SqlText indexCount =
        L"SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'index_pc_ip'";
    EXPECT_EQ(g_localDB.ExecuteScalar(indexCount), 1);
    g_localDB.Execute(L"DROP INDEX index_pc_ip");
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    EXPECT_EQ(g_localDB.ExecuteScalar(indexCount), 1);
    for (const SqlText query : {SqlText(L"EXPLAIN QUERY PLAN SELECT * FROM table_pc WHERE pc_ip = '127.0.0.2'"),
                                SqlText(L"EXPLAIN QUERY PLAN SELECT * FROM table_pc ORDER BY pc_ip")}) {
        CppSQLite3Query plan = g_localDB.ExecuteQuery(query);
        ASSERT_FALSE(plan.Eof());
        EXPECT_NE(plan.FieldText(3).find(L"index_pc_ip"), std::wstring::npos) << plan.FieldText(3);
    }
}

// Rows found through the index are those a full read finds: the PC of each address, and every
// PC in address order.
TEST_F(PcAddressIndexTest, RowsReadThroughTheIndexAreTheSame)
{
    const int b = AddPc(L"PC-B", L"127.0.0.3");
    const int a = AddPc(L"PC-A", L"127.0.0.2");
    const int c = AddPc(L"PC-C", L"127.0.0.4");
    for (const auto& [ip, id] : {std::pair{L"127.0.0.2", a}, std::pair{L"127.0.0.3", b}, std::pair{L"127.0.0.4", c}}) {
        PcInfo pc;
        ASSERT_EQ(g_localDB.PcGetListByIp(ip, pc), 1) << ip;
        EXPECT_EQ(pc.id, id) << ip;
    }
    PcInfo none;
    EXPECT_EQ(g_localDB.PcGetListByIp(L"127.0.0.5", none), 0);
    std::vector<PcInfo> list;
    ASSERT_EQ(g_localDB.PcGetListAll(list), 1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, L"PC-A");
    EXPECT_EQ(list[1].name, L"PC-B");
    EXPECT_EQ(list[2].name, L"PC-C");
}

} // namespace
