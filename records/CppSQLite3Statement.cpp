/*
 * Wraps one prepared statement: values are bound by number, then the statement is stepped to its
 * end, read through a cursor or read as a single number. Each entry point first makes sure that a
 * statement is held, and the ones that run it also need an open connection. Binding and Execute
 * reset the statement before use, so one object can be run again with new values. Failures leave
 * as exceptions, with SQLite's result code where SQLite reported them.
 */
#include "records/CppSQLite3Statement.h"

#include <string>
#include <utility>

#include "platform/TextCodec.h"
#include "records/RecordLine.h"
#include "records/SqliteCall.h"

CppSQLite3Statement::CppSQLite3Statement(SqliteConnection db, OwnedStatement statement)
    : db_(std::move(db)), statement_(std::move(statement))
{
}

// A default-constructed or finalized object holds no statement; using it raises here instead of
// passing null to SQLite.
sqlite3_stmt* CppSQLite3Statement::Checked() const
{
    if (!statement_) {
        RaiseWrapperError(L"Null Virtual Machine pointer");
    }
    return statement_.get();
}

void CppSQLite3Statement::PrepareBind(int resultCode, const wchar_t* failure) const
{
    if (resultCode != SQLITE_OK) {
        throw CppSQLite3Exception(resultCode, failure);
    }
}

void CppSQLite3Statement::BindText(int index, std::wstring_view text)
{
    sqlite3_stmt* statement = Checked();
    // SQLite answers a bind on a stepped statement with SQLITE_MISUSE until it is reset. The
    // result is ignored because it only repeats the error of the previous run.
    sqlite3_reset(statement);
    // The length is given in bytes, so five characters pass 10. SQLITE_TRANSIENT makes SQLite copy
    // the text, which is needed because this buffer is gone on return.
    const std::u16string utf16 = platform::ToUtf16(text);
    // data() of an empty string is not null, so an empty text binds as '' and never as NULL.
    PrepareBind(sqlite3_bind_text16(statement, index, utf16.data(), static_cast<int>(utf16.size() * sizeof(char16_t)),
                                    SQLITE_TRANSIENT),
                L"Error binding string param");
}

void CppSQLite3Statement::BindInt(int index, int value)
{
    sqlite3_stmt* statement = Checked();
    sqlite3_reset(statement);
    PrepareBind(sqlite3_bind_int(statement, index, value), L"Error binding int param");
}

void CppSQLite3Statement::BindDouble(int index, double value)
{
    sqlite3_stmt* statement = Checked();
    sqlite3_reset(statement);
    PrepareBind(sqlite3_bind_double(statement, index, value), L"Error binding double param");
}

void CppSQLite3Statement::BindBlob(int index, const unsigned char* data, int length)
{
    sqlite3_stmt* statement = Checked();
    sqlite3_reset(statement);
    // A null pointer would bind NULL, so an empty blob without data points here and is stored with
    // length 0.
    static const unsigned char kEmpty = 0;
    PrepareBind(sqlite3_bind_blob(statement, index, data ? data : &kEmpty, length < 0 ? 0 : length, SQLITE_TRANSIENT),
                L"Error binding blob param");
}

int CppSQLite3Statement::Execute()
{
    sqlite3_stmt* statement = Checked();
    if (!db_) {
        RaiseWrapperError(L"Database not open");
    }
    sqlite3* db = db_.get();
    // The change count and the error text belong to the connection, not to the statement, so the
    // step and the reads after it stay under one lock.
    ConnectionLock lock(db);
    sqlite3_reset(statement);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) {
        const int changes = sqlite3_changes(db);
        sqlite3_reset(statement);
        return changes;
    }
    // Busy, locked, an error or a row: the statement did not do what it was run for.
    CppSQLite3Exception error = SqliteError(db, rc);
    // The error is built before this reset, while the connection still describes the failed step.
    sqlite3_reset(statement);
    throw error;
}

CppSQLite3Query CppSQLite3Statement::ExecuteQuery()
{
    sqlite3_stmt* statement = Checked();
    if (!db_) {
        RaiseWrapperError(L"Database not open");
    }
    const bool eof = StepFirstRow(statement);
    return CppSQLite3Query(db_, statement, eof);
}

int CppSQLite3Statement::ExecuteScalar()
{
    CppSQLite3Query query = ExecuteQuery();
    if (query.Eof() || query.NumFields() < 1) {
        RaiseWrapperError(L"Invalid scalar query");
    }
    // The value is copied out first, since the reset ends the row it comes from.
    const std::wstring text = query.FieldText(0);
    // Ends the read at once instead of holding it until the statement is reused or freed.
    sqlite3_reset(statement_.get());
    return ReadIntField(text);
}

void CppSQLite3Statement::Reset()
{
    sqlite3_stmt* statement = Checked();
    ConnectionLock lock(sqlite3_db_handle(statement));
    sqlite3_reset(statement);
}

void CppSQLite3Statement::Finalize()
{
    sqlite3_stmt* statement = Checked();
    // Asked for now, because a finalized statement can no longer name its connection.
    sqlite3* db = sqlite3_db_handle(statement);
    ConnectionLock lock(db);
    // Ownership is given up before the call, so the statement is not finalized a second time when
    // an error is thrown. SQLite frees it even when it returns the error of an earlier run.
    statement_.release();
    const int rc = sqlite3_finalize(statement);
    if (rc != SQLITE_OK) {
        throw SqliteError(db, rc);
    }
}
