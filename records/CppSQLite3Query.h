#pragma once
// A cursor over the rows of a statement. Column names match without regard to case; indexes
// count from 0. A cursor made by CppSQLite3DB::ExecuteQuery owns its statement; one made by
// CppSQLite3Statement::ExecuteQuery only borrows it.
#include <string>
#include <string_view>
#include <vector>

#include "records/SqliteHandle.h"

class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(SqliteConnection db, sqlite3_stmt* borrowed, bool eof);
    CppSQLite3Query(SqliteConnection db, OwnedStatement owned, bool eof);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    // Finalizes an owned statement of its own and takes over the other cursor's.
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    ~CppSQLite3Query() = default;

    bool Eof() const;
    void NextRow();
    int NumFields() const;
    int FieldIndex(std::wstring_view name) const;
    std::wstring FieldName(int index) const;
    // SQLite's type code of the current row's value (5 for NULL).
    int FieldDataType(int index) const;
    std::wstring FieldText(int index) const;
    std::vector<unsigned char> GetBlobField(int index) const;
    int GetIntField(std::wstring_view name) const;
    double GetFloatField(std::wstring_view name, double nullValue) const;
    std::wstring GetStringField(std::wstring_view name) const;
    void Finalize();

private:
    sqlite3_stmt* Checked() const;
    sqlite3_stmt* CheckedColumn(int index) const;
    void ReadColumnNames();
    void Release() noexcept;

    SqliteConnection db_;
    OwnedStatement owned_;
    sqlite3_stmt* statement_ = nullptr;
    bool eof_ = true;
    // SQLite's own UTF-8 names, kept with the statement while it lives.
    std::vector<std::string_view> names_;
    // Where the next name is looked for first (rows are mostly read in column order), unless
    // two columns share a name, which reads the first of them.
    mutable size_t nextField_ = 0;
    bool repeatedNames_ = false;
};
