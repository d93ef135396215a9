/*
 * Puts each test on a newly started global database and fills it with rows, partly through the
 * program's own operations and partly by direct SQL. The constructor writes the settings before it
 * starts the database, and the helpers then all work on that same g_localDB. Failed steps are
 * recorded as test failures and not thrown, so a helper still goes on to look up its id.
 */
#include "records/support/DataTestDatabase.h"

#include "records/DataOperation.h"

DataTestDatabase::DataTestDatabase()
{
    folder_.WriteSettings("data-test-key");
    if (g_localDB.InitDatabase(true) != 1) {
        // Non-fatal, so the test body still runs after it.
        ADD_FAILURE() << "the test database did not start";
    }
}

std::vector<std::wstring> DataTestDatabase::Column(SqlText sql)
{
    std::vector<std::wstring> values;
    // A query without rows is at Eof from the start and gives an empty vector.
    for (CppSQLite3Query rows = g_localDB.ExecuteQuery(sql); !rows.Eof(); rows.NextRow()) {
        values.push_back(rows.FieldText(0));
    }
    return values;
}

int DataTestDatabase::AddPc(const std::wstring& name, const std::wstring& ip, int status,
                            const std::wstring& account, const std::wstring& group)
{
    EXPECT_EQ(g_localDB.PcSaveSystemInfo(ip, name, L"255.255.255.0", L"192.168.0.1", L"192.168.0.1",
                                         L"00:11:22:33:44:55", L"1000"),
              1);
    const int id = g_localDB.ExecuteScalar(L"SELECT pc_id FROM table_pc WHERE pc_name = ?", name);
    // PcSaveSystemInfo is given no status, account or group, so they are set on the new row by its
    // id.
    ExecuteBound(g_localDB,
                 L"UPDATE table_pc SET pc_status = ?, pc_login_account = ?, pc_group = ? WHERE pc_id = ?",
                 status, account, group, id);
    return id;
}

int DataTestDatabase::AddMember(const std::wstring& account, float balance, const std::wstring& group,
                                const std::wstring& password)
{
    std::wstring message;
    EXPECT_EQ(g_localDB.MemberAddNew(account, L"", 1, L"3001/01/01", L"Last", L"First", L"a@b.c", L"555",
                                     L"ID-1", balance, group, L"", message),
              1)
        << message;
    EXPECT_EQ(g_localDB.MemberChangePassword(account, L"", password, 1, message), 1) << message;
    return g_localDB.ExecuteScalar(L"SELECT member_id FROM table_member WHERE member_account = ?", account);
}
