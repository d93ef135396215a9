#pragma once
// A prepared statement with bound parameters (numbered from 1); reusable after each Execute.
#include <string_view>

#include "records/CppSQLite3Query.h"
#include "records/SqliteHandle.h"

class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(SqliteConnection db, OwnedStatement statement);
    CppSQLite3Statement(CppSQLite3Statement&&) noexcept = default;
    CppSQLite3Statement& operator=(CppSQLite3Statement&&) noexcept = default;
    ~CppSQLite3Statement() = default;

    // Binding also resets a statement that a cursor left mid-way, keeping earlier bindings.
    void BindText(int index, std::wstring_view text);
    void BindInt(int index, int value);
    void BindDouble(int index, double value);
    void BindBlob(int index, const unsigned char* data, int length);

    // Runs the statement to its end and returns the rows it changed; anything but a finished
    // run (busy, locked, an error, a row) raises. The statement is reset either way.
    int Execute();
    // A cursor over the statement's rows; it does not own the statement and must not outlive it.
    CppSQLite3Query ExecuteQuery();
    // The first column of the first row read as a decimal integer (NULL reads 0); no row or no
    // column raises "Invalid scalar query".
    int ExecuteScalar();
    // Ends a read left at a row, so that the connection holds no read transaction for it.
    void Reset();
    void Finalize();

private:
    sqlite3_stmt* Checked() const;
    void PrepareBind(int resultCode, const wchar_t* failure) const;

    SqliteConnection db_;
    OwnedStatement statement_;
};
