#pragma once
// One connection to an encrypted database, and the records store's operations on it. The
// billing service runs them on g_localDB; g_remoteDB is never opened and marks an operation
// that is to be sent to the billing service instead.
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "records/CppSQLite3Exception.h"
#include "records/CppSQLite3Query.h"
#include "records/CppSQLite3Statement.h"
#include "records/SqlText.h"
#include "records/SqliteHandle.h"

struct GroupInfo;

class CppSQLite3DB {
public:
    // Statements wait this long for a lock held by another connection.
    explicit CppSQLite3DB(int busyTimeoutMs = 60000) : busyTimeoutMs_(busyTimeoutMs) {}
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    ~CppSQLite3DB();

    // Opens or creates the file, keyed with the records store's key and codec settings; an open
    // instance is closed first. A wrong key is noticed by the first statement (code 26).
    void Open(const std::wstring& path);
    // Statements and cursors still alive keep the connection until they are gone.
    bool Close();
    bool IsOpen() const;

    CppSQLite3Statement CompileStatement(SqlText sql);
    int Execute(SqlText sql);
    CppSQLite3Query ExecuteQuery(SqlText sql);
    int ExecuteScalar(SqlText sql);
    // The scalar query with its values bound to the parameters 1, 2, ... in order.
    template <typename... Values>
    int ExecuteScalar(SqlText sql, const Values&... values);
    bool TableExists(std::wstring_view table);
    // Copies this database into a new file with the same key; true only for a finished copy.
    // The copy appears under its name only once finished.
    [[nodiscard]] bool BackupTo(const std::wstring& path);

    // Opens <program folder>/Data/Vantrel.db; with checkSchema also brings the tables up to date
    // and adds the default rows. 1 when done, 0 (logged) when the file could not be opened with
    // the configured key, is damaged, or a database error stopped the work.
    int InitDatabase(bool checkSchema);
    int SeedAdminMember();
    int SeedMemberGroups();
    int SeedDefaultPrice();
    int SeedProductGroups();
    int SeedConfigDefaults();
    int SeedDefaultPcGroup();

    // Shared settings in table_config (keys compared without regard to case).
    int ConfigUpdate(const std::wstring& key, const std::wstring& value);
    int ConfigGetByKey(const std::wstring& key, GroupInfo& entry);

private:
    SqliteConnection Connection() const;
    static OwnedStatement Prepare(sqlite3* db, SqlText sql);

    mutable std::mutex mutex_;
    SqliteConnection db_;
    int busyTimeoutMs_;
};

template <typename... Values>
int CppSQLite3DB::ExecuteScalar(SqlText sql, const Values&... values)
{
    CppSQLite3Statement statement = CompileStatement(sql);
    int index = 0;
    const auto bind = [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        ++index;
        if constexpr (std::is_integral_v<T>) {
            statement.BindInt(index, static_cast<int>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            statement.BindDouble(index, static_cast<double>(value));
        } else {
            statement.BindText(index, std::wstring_view(value));
        }
    };
    (bind(values), ...);
    return statement.ExecuteScalar();
}

extern CppSQLite3DB g_localDB;
extern CppSQLite3DB g_remoteDB;
