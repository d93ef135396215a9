/*
 * Walks the rows of a prepared statement and converts their columns to program types. A query
 * either owns its statement or borrows one, and takes its starting eof state from its creator.
 * Column names are copied at construction and serve both name lookup and index checks. Callers
 * test Eof, read fields of the current row, then call NextRow; once the statement is let go, the
 * accessors raise an error.
 */
#include "records/CppSQLite3Query.h"

#include <utility>

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "records/SqlText.h"
#include "records/SqliteCall.h"

namespace {

std::wstring ColumnText16(sqlite3_stmt* statement, int index)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, index));
    if (!text) {
        return {};
    }
    // The byte count is asked for after the text, because SQLite then reports the length of the
    // UTF-16 form: "abc" gives 6 bytes, so 3 units. A NULL column has already returned as an empty
    // string.
    const auto bytes = static_cast<size_t>(sqlite3_column_bytes16(statement, index));
    return platform::FromUtf16(std::u16string_view(text, bytes / sizeof(char16_t)));
}

// A column's name against the name asked for, by the ASCII rule.
bool SameColumnName(std::string_view column, std::wstring_view wanted)
{
    // A wanted name with a character beyond ASCII needs the column name decoded first. Otherwise
    // one byte stands for one character, so sizes and bytes can be compared without building a
    // string.
    for (const wchar_t c : wanted) {
        if (c > 0x7F)
            return platform::EqualsAsciiNoCase(platform::FromUtf8(column), wanted);
    }
    if (column.size() != wanted.size())
        return false;
    for (size_t i = 0; i < column.size(); ++i) {
        if (platform::LowerAscii(static_cast<wchar_t>(static_cast<unsigned char>(column[i]))) !=
            platform::LowerAscii(wanted[i]))
            return false;
    }
    return true;
}

} // namespace

CppSQLite3Query::CppSQLite3Query(SqliteConnection db, sqlite3_stmt* borrowed, bool eof)
    : db_(std::move(db)), statement_(borrowed), eof_(eof)
{
    ReadColumnNames();
}

// Members are initialised in the order the class declares them, so owned_ must stay declared
// before statement_, which reads it.
CppSQLite3Query::CppSQLite3Query(SqliteConnection db, OwnedStatement owned, bool eof)
    : db_(std::move(db)), owned_(std::move(owned)), statement_(owned_.get()), eof_(eof)
{
    ReadColumnNames();
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(std::move(other.db_)), owned_(std::move(other.owned_)), statement_(std::exchange(other.statement_, nullptr)),
      eof_(std::exchange(other.eof_, true)), names_(std::move(other.names_)), nextField_(other.nextField_),
      repeatedNames_(other.repeatedNames_)
{
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        // The old statement goes first and db_ is replaced last, so the old connection is still
        // held while its statement is finalized.
        Release();
        owned_ = std::move(other.owned_);
        statement_ = std::exchange(other.statement_, nullptr);
        eof_ = std::exchange(other.eof_, true);
        names_ = std::move(other.names_);
        nextField_ = other.nextField_;
        repeatedNames_ = other.repeatedNames_;
        db_ = std::move(other.db_);
    }
    return *this;
}

void CppSQLite3Query::ReadColumnNames()
{
    if (!statement_) {
        return;
    }
    const int count = sqlite3_column_count(statement_);
    names_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_, i);
        // Copied because SQLite may invalidate the returned pointer at the next request for the
        // same name or when the statement is finalized.
        names_.emplace_back(name ? name : "");
    }
    for (size_t i = 0; i < names_.size() && !repeatedNames_; ++i)
        for (size_t j = 0; j < i && !repeatedNames_; ++j)
            repeatedNames_ = platform::EqualsAsciiNoCase(names_[i], names_[j]);
}

// Finalizes an owned statement but merely forgets a borrowed one. db_ is kept, so the connection
// outlives this call.
void CppSQLite3Query::Release() noexcept
{
    owned_.reset();
    statement_ = nullptr;
    names_.clear();
}

sqlite3_stmt* CppSQLite3Query::Checked() const
{
    if (!statement_) {
        RaiseWrapperError(L"Null Virtual Machine pointer");
    }
    return statement_;
}

sqlite3_stmt* CppSQLite3Query::CheckedColumn(int index) const
{
    sqlite3_stmt* statement = Checked();
    if (index < 0 || index >= static_cast<int>(names_.size())) {
        RaiseWrapperError(L"Invalid field index requested");
    }
    return statement;
}

bool CppSQLite3Query::Eof() const
{
    Checked();
    return eof_;
}

void CppSQLite3Query::NextRow()
{
    sqlite3_stmt* statement = Checked();
    sqlite3* db = sqlite3_db_handle(statement);
    // SQLite keeps its last error per connection, so the lock covers both the step and the
    // building of the error from it.
    ConnectionLock lock(db);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) {
        eof_ = true;
        return;
    }
    if (rc == SQLITE_ROW) {
        eof_ = false;
        return;
    }
    // Built before the statement is finalized or reset, as either call can change the connection's
    // error state. Afterwards statement_ is null, so even Eof raises instead of returning true.
    CppSQLite3Exception error = SqliteError(db, rc);
    // Only an owned statement is finalized; a borrowed one stays with its CppSQLite3Statement.
    if (owned_) {
        Release();
    } else {
        sqlite3_reset(statement);
        statement_ = nullptr;
    }
    eof_ = true;
    throw error;
}

int CppSQLite3Query::NumFields() const
{
    Checked();
    return static_cast<int>(names_.size());
}

int CppSQLite3Query::FieldIndex(std::wstring_view name) const
{
    Checked();
    const size_t count = names_.size();
    for (size_t step = 0; step < count; ++step) {
        // Starts after the last match, so reading fields in column order takes one comparison
        // each: with Id, Name, Price and nextField_ at 1, Name matches at once; at 3 the search
        // wraps to 0. With repeated names the scan starts at 0, so that the first such column wins
        // regardless of earlier reads.
        const size_t i = repeatedNames_ ? step : (nextField_ + step) % count;
        if (SameColumnName(names_[i], name)) {
            nextField_ = i + 1;
            return static_cast<int>(i);
        }
    }
    RaiseWrapperError(L"Invalid field name requested");
}

std::wstring CppSQLite3Query::FieldName(int index) const
{
    CheckedColumn(index);
    return platform::FromUtf8(names_[static_cast<size_t>(index)]);
}

// Ask for the type before reading the value: SQLite leaves it undefined once a getter has
// converted the column.
int CppSQLite3Query::FieldDataType(int index) const
{
    return sqlite3_column_type(CheckedColumn(index), index);
}

std::wstring CppSQLite3Query::FieldText(int index) const
{
    return ColumnText16(CheckedColumn(index), index);
}

std::vector<unsigned char> CppSQLite3Query::GetBlobField(int index) const
{
    sqlite3_stmt* statement = CheckedColumn(index);
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, index));
    const int length = sqlite3_column_bytes(statement, index);
    // A NULL column and a zero-length blob both come back as an empty vector.
    if (!data || length <= 0) {
        return {};
    }
    return std::vector<unsigned char>(data, data + length);
}

int CppSQLite3Query::GetIntField(std::wstring_view name) const
{
    const int index = FieldIndex(name);
    // FieldIndex has already checked the statement and the index. SQLite reads NULL as 0 here, so
    // the two cannot be told apart by this getter.
    return sqlite3_column_int(statement_, index);
}

double CppSQLite3Query::GetFloatField(std::wstring_view name, double nullValue) const
{
    const int index = FieldIndex(name);
    if (sqlite3_column_type(statement_, index) == SQLITE_NULL) {
        return nullValue;
    }
    return sqlite3_column_double(statement_, index);
}

std::wstring CppSQLite3Query::GetStringField(std::wstring_view name) const
{
    const int index = FieldIndex(name);
    return ColumnText16(statement_, index);
}

void CppSQLite3Query::Finalize()
{
    Checked();
    if (owned_) {
        // Ownership is released so that the statement is not finalized a second time. The
        // connection handle is fetched beforehand, since a finalized statement cannot be asked for
        // it.
        sqlite3_stmt* statement = owned_.release();
        sqlite3* db = sqlite3_db_handle(statement);
        ConnectionLock lock(db);
        const int rc = sqlite3_finalize(statement);
        // SQLite frees the statement even when it returns an error, which repeats that of the last
        // failed step, so the members are cleared before the throw.
        statement_ = nullptr;
        names_.clear();
        if (rc != SQLITE_OK) {
            throw SqliteError(db, rc);
        }
        return;
    }
    Release();
}
