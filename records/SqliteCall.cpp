/*
 * Turns SQLite's result codes into exceptions and settles where a released statement goes: to the
 * cache or to sqlite3_finalize. StepFirstRow holds the connection's lock from the step until
 * SqliteError has read the error text.
 */
#include "records/SqliteCall.h"

#include <string>

#include "platform/TextCodec.h"
#include "records/StatementCache.h"

void StatementFinalizer::operator()(sqlite3_stmt* statement) const
{
    if (cacheKey != nullptr)
        StatementCache::Give(statement, cacheKey);
    else
        sqlite3_finalize(statement);
}

CppSQLite3Exception SqliteError(sqlite3* db, int resultCode)
{
    std::wstring detail;
    if (db && resultCode != SQLITE_OK && resultCode != SQLITE_ROW && resultCode != SQLITE_DONE) {
        if (const auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(db))) {
            detail = platform::FromUtf16(text);
        }
    }
    // Reached for codes that are no error, without a connection, or when the connection gives no
    // text.
    if (detail.empty()) {
        detail = platform::FromUtf8(sqlite3_errstr(resultCode));
    }
    return CppSQLite3Exception(resultCode, detail);
}

bool StepFirstRow(sqlite3_stmt* statement)
{
    sqlite3* db = sqlite3_db_handle(statement);
    ConnectionLock lock(db);
    sqlite3_reset(statement);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return rc == SQLITE_DONE;
    }
    // Built before the reset, a further call on the connection that could change its error text.
    CppSQLite3Exception error = SqliteError(db, rc);
    sqlite3_reset(statement);
    throw error;
}

void RaiseWrapperError(std::wstring_view detail)
{
    throw CppSQLite3Exception(CPPSQLITE_ERROR, detail);
}
