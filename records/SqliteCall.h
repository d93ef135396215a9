#pragma once
// Helpers shared by the database classes' sources, which alone include SQLite itself.
#include <sqlite3.h>

#include <string_view>

#include "records/CppSQLite3Exception.h"
#include "records/SqliteHandle.h"

// Holds the connection's own mutex (recursive in serialized mode) across a call and the reading
// of its per-connection results (error text, changes), which another thread's call on the same
// connection would otherwise overwrite.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// The error of a failed call with the connection's error text (the caller holds the
// ConnectionLock), or SQLite's own text of the code where the connection has none.
CppSQLite3Exception SqliteError(sqlite3* db, int resultCode);
// The first step of a query: true when it has no row. Anything but a row or the end resets
// the statement and raises.
bool StepFirstRow(sqlite3_stmt* statement);

[[noreturn]] void RaiseWrapperError(std::wstring_view detail);
