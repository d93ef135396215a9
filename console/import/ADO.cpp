/*
 * Reads whole tables of an Access database by running a separate reader program and parsing the
 * bytes it sends back. Opening the database only checks that the file can be read and that the
 * reader accepts it, then keeps the path; opening a recordset runs the reader again and holds the
 * complete table in memory. The caller walks the rows with IsEof and MoveNext and reads cells of
 * the current row by column name, all through FindField. A recordset refers to its database, which
 * has to outlive it, and records its failures there as well.
 */
#include "console/import/ADO.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console/import/TableImage.h"
#include "framework/Log.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/IsolatedCall.h"
#include "platform/TextCodec.h"

namespace {

// The code of a failure that has no system error behind it, with its usual text.
constexpr uint32_t kUnspecifiedError = 0x80004005;
constexpr const wchar_t* kUnspecifiedErrorText = L"Unspecified error";
constexpr const wchar_t* kSource = L"libmdb";
constexpr std::wstring_view kSelectAllFrom = L"select * from ";

// The code is printed as eight hexadecimal digits, so a system error 2 appears as 00000002.
std::wstring ErrorBlock(const wchar_t* object, uint32_t code, const std::wstring& meaning,
                        std::wstring_view description)
{
    return platform::Format(
        L"%s Error\n\tCode = %08lx\n\tCode meaning = %s\n\tSource = %s\n\tDescription = %s\n", object, code,
        meaning, kSource, description);
}

std::wstring Trimmed(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos)
        return {};
    // Needs no test of its own: a character that is not blank was found above, so the search from
    // the end finds one too.
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return std::wstring(text.substr(first, last - first + 1));
}

// The value of "Data Source=" up to the next ";", the key compared without regard to case.
std::wstring DataSource(const std::wstring& connectionString)
{
    constexpr std::wstring_view kKey = L"data source=";
    // In "Mode=Read; Data Source=/tmp/a.mdb ;" the second part is trimmed before the key is
    // compared and its value again afterwards, which gives "/tmp/a.mdb". The first matching part
    // wins, and quotes have no special meaning.
    for (size_t start = 0; start < connectionString.size();) {
        size_t end = connectionString.find(L';', start);
        if (end == std::wstring::npos)
            end = connectionString.size();
        const std::wstring part = Trimmed(std::wstring_view(connectionString).substr(start, end - start));
        if (platform::StartsWithAsciiNoCase(part, kKey))
            return Trimmed(std::wstring_view(part).substr(kKey.size()));
        start = end + 1;
    }
    return {};
}

// The table of "select * from <table>" with an optional ";"; empty for any other query.
std::wstring QueriedTable(const std::wstring& query)
{
    if (query.size() <= kSelectAllFrom.size() || !platform::StartsWithAsciiNoCase(query, kSelectAllFrom))
        return {};
    std::wstring table = Trimmed(std::wstring_view(query).substr(kSelectAllFrom.size()));
    if (!table.empty() && table.back() == L';')
        table = Trimmed(std::wstring_view(table).substr(0, table.size() - 1));
    // A blank or ";" left inside means there is more than a table name: "select * from Members;"
    // gives "Members", but "select * from Members where id=1" gives nothing.
    if (table.find_first_of(L" \t;") != std::wstring::npos)
        return {};
    return table;
}

// Accepts the text only when the number uses all of it: "12" passes, "12abc" and an empty text do
// not. The conversion ignores the locale and takes neither leading blanks nor a plus sign.
template <typename Number> bool ParseWhole(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

} // namespace

// The file the database stands for; only the reader program reads it.
struct CADO::CADODatabase::File {
    std::string path;
};

// One table as the reader sent it. Every row has as many values as there are columns, so one index
// serves both. The declared row count comes from the reader and is kept apart from the number of
// rows received; current is an index into rows and is valid only while the recordset is not at its
// end.
struct CADO::CADORecordset::Table {
    struct ColumnImage {
        std::string name;
        tableimage::Kind kind = tableimage::Kind::Other;
        bool fixed = false;
    };
    std::vector<ColumnImage> columns;
    std::vector<std::vector<std::string>> rows; // each value as libmdb writes it
    unsigned declaredRows = 0;
    size_t current = 0;
};

struct CADO::CADORecordset::Field {
    using Kind = tableimage::Kind;
    Kind kind = Kind::Other;
    bool isNull = false;
    std::string text; // as libmdb writes the value
};

namespace {

// libmdb trusts the file it reads: a damaged one can crash it or make it loop. It therefore
// runs in the reader program beside the console, which sends the table over a pipe.
constexpr std::chrono::seconds kOpenTimeout{30};
constexpr std::chrono::seconds kReadTimeout{120};
// 256 MiB, the limit on the output taken from one reader run; exceeding it is reported as a table
// too large.
constexpr size_t kMaxTableBytes = 256 * 1024 * 1024;

// Beside the running program's own file, wherever its settings are read from.
std::string ReaderProgram()
{
    std::error_code error;
    // On Linux this link names the running executable itself, so a program at /opt/v/Vantrel looks
    // for the reader in /opt/v, whatever the working directory is.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / tableimage::kProgramName).string();
}

// Expects the declared row count, the column count, a name, kind and fixed flag per column, and
// then the rows. A nonzero number precedes each row and a zero ends them. Null is returned for
// input that breaks off early or does not fit this layout.
std::unique_ptr<CADO::CADORecordset::Table> ParseTable(std::string_view bytes)
{
    auto table = std::make_unique<CADO::CADORecordset::Table>();
    tableimage::Reader in(bytes);
    uint32_t columns = 0;
    // The column count is checked before the resize, so a damaged number cannot ask for a huge
    // allocation.
    if (!in.Number(table->declaredRows) || !in.Number(columns) || columns > tableimage::kMaxColumns)
        return nullptr;
    table->columns.resize(columns);
    for (auto& column : table->columns) {
        uint32_t kind = 0;
        uint32_t fixed = 0;
        // The range is tested on the plain number, before the cast turns it into a Kind.
        if (!in.Text(column.name) || !in.Number(kind) || !in.Number(fixed) ||
            kind > static_cast<uint32_t>(tableimage::Kind::Other))
            return nullptr;
        column.kind = static_cast<tableimage::Kind>(kind);
        column.fixed = fixed != 0;
    }
    for (;;) {
        uint32_t more = 0;
        if (!in.Number(more))
            return nullptr;
        if (more == 0)
            break;
        // Starts with one empty text per column, which the loop fills in place; the reference
        // stays good because no other row is added meanwhile.
        std::vector<std::string>& row = table->rows.emplace_back(columns);
        for (std::string& value : row) {
            if (!in.Text(value))
                return nullptr;
        }
    }
    // Bytes left over after the closing zero make the image invalid too.
    return in.AtEnd() ? std::move(table) : nullptr;
}

std::wstring ChildFailure(const platform::IsolatedResult& result, const std::wstring& tableName)
{
    // How the process ended is looked at first; its exit code means something only when it exited
    // by itself, so that case alone goes on to the second switch.
    switch (result.end) {
    case platform::IsolatedResult::End::Crashed:
        return L"The file is damaged.";
    case platform::IsolatedResult::End::TimedOut:
        return L"The file could not be read in time.";
    case platform::IsolatedResult::End::TooLarge:
        return L"The table is too large.";
    case platform::IsolatedResult::End::NotStarted:
        return platform::Format(L"The reader program %s cannot be started.",
                                platform::FromUtf8(ReaderProgram()));
    case platform::IsolatedResult::End::Exited:
        break;
    }
    switch (result.exitCode) {
    case tableimage::kNotADatabase:
        return L"The file is not an Access database.";
    case tableimage::kNoTable:
        return platform::Format(L"The table %s cannot be read.", tableName);
    case tableimage::kTooManyRows:
        return L"The table is too large.";
    default:
        return platform::Format(L"The columns of the table %s cannot be read.", tableName);
    }
}

} // namespace

CADO::CADODatabase::CADODatabase() = default;
CADO::CADODatabase::~CADODatabase() = default;

// Recordsets report through here as well, so the database holds the latest failure of its own or
// of a recordset opened on it. The text is logged before it is moved away.
void CADO::CADODatabase::SetError(std::wstring dump, uint32_t code)
{
    WriteLogText(dump, 0);
    lastError_ = std::move(dump);
    lastErrorCode_ = code;
}

bool CADO::CADODatabase::Open(const std::wstring& connectionString)
{
    // Whatever was open is given up first, so a failed Open leaves the database closed and not on
    // the previous file.
    Close();
    connectionString_ = connectionString;
    const std::string path = platform::ToUtf8(DataSource(connectionString));
    uint32_t code = kUnspecifiedError;
    std::wstring meaning = kUnspecifiedErrorText;
    std::wstring description;
    // An embedded null character would cut the path short in c_str(), and a different file would
    // be opened than the one named.
    if (path.empty() || path.find('\0') != std::string::npos) {
        description = L"The connection string names no data source.";
    } else if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
        // The only branch with a system error to report; the others keep the unspecified code.
        // Both uses of errno come before a conversion could change it.
        code = static_cast<uint32_t>(errno);
        meaning = platform::FromUtf8(std::strerror(errno));
        description = L"The file cannot be read.";
    } else {
        ::close(fd);
        // The descriptor opened above only proved that the file is readable; the reader gets the
        // path and opens the file itself. This run is judged by its end and exit code, not by its
        // output.
        const platform::IsolatedResult opened =
            platform::RunIsolated({ReaderProgram(), tableimage::kOpenCommand, path}, kOpenTimeout, 0);
        if (opened.end == platform::IsolatedResult::End::Exited && opened.exitCode == tableimage::kRead) {
            file_ = std::make_shared<File>(File{path});
            return true;
        }
        description = ChildFailure(opened, L"");
    }
    SetError(L"Connection String = " + connectionString_ + L"\n" +
                 ErrorBlock(L"CADODataBase", code, meaning, description),
             code);
    return false;
}

bool CADO::CADODatabase::IsOpen() const
{
    return file_ != nullptr;
}

void CADO::CADODatabase::Close()
{
    file_.reset();
}

std::unique_ptr<CADO::CADORecordset> CADO::CreateRecordset()
{
    return std::make_unique<CADORecordset>(database_);
}

CADO::CADORecordset::CADORecordset(CADODatabase& database) : database_(database) {}
CADO::CADORecordset::~CADORecordset() = default;

// Stores the same text in the recordset and in the database. It returns false so that callers can
// fail in one statement with "return Fail(...)".
bool CADO::CADORecordset::Fail(std::wstring_view description)
{
    lastError_ = L"Query = " + query_ + L"\n" +
                 ErrorBlock(L"CADORecordset", kUnspecifiedError, kUnspecifiedErrorText, description);
    database_.SetError(lastError_, kUnspecifiedError);
    return false;
}

bool CADO::CADORecordset::Open(std::wstring_view query)
{
    // Closing first means that each failure below leaves the recordset closed and at its end.
    Close();
    query_ = Trimmed(query);
    const std::wstring tableName = QueriedTable(query_);
    // Has to precede the use of file_ below, which is null while the database is closed.
    if (!database_.IsOpen())
        return Fail(L"The database is not open.");
    if (tableName.empty())
        return Fail(L"Only \"select * from <table>\" can be read.");
    const std::string path = database_.file_->path;
    const std::string name = platform::ToUtf8(tableName);
    // The entire table arrives in this one run, so later changes to the file show up only after
    // another Open.
    const platform::IsolatedResult read = platform::RunIsolated(
        {ReaderProgram(), tableimage::kTableCommand, path, name}, kReadTimeout, kMaxTableBytes);
    if (read.end != platform::IsolatedResult::End::Exited || read.exitCode != tableimage::kRead)
        return Fail(ChildFailure(read, tableName));
    // A successful exit code is not enough; the bytes still have to parse completely.
    table_ = ParseTable(read.output);
    if (!table_)
        return Fail(L"The file is damaged.");
    // A new table stands on row 0 already, so the first row is read without calling MoveNext, and
    // an empty table is at its end at once.
    eof_ = table_->rows.empty();
    return true;
}

bool CADO::CADORecordset::IsOpen() const
{
    return table_ != nullptr;
}

void CADO::CADORecordset::Close()
{
    table_.reset();
    // Being at the end while closed matches the state after the last row.
    eof_ = true;
}

bool CADO::CADORecordset::IsEof() const
{
    return eof_;
}

bool CADO::CADORecordset::MoveNext()
{
    if (!table_ || eof_)
        return false;
    // With three rows the index goes from 0 to 1 and 2, and the third call makes it 3 and sets the
    // end. The guard above then keeps the index from growing further.
    eof_ = ++table_->current >= table_->rows.size();
    return !eof_;
}

int CADO::CADORecordset::RowCount() const
{
    // This is the count the reader declared, which need not equal the rows received, so loops
    // should end on IsEof. It is capped at the largest int because the declared number is
    // unsigned.
    return table_
               ? static_cast<int>(std::min<unsigned>(table_->declaredRows, std::numeric_limits<int>::max()))
               : 0;
}

// The way to a cell for all the getters. It records the error itself when there is no row or no
// such column, so they simply return false on an empty result.
std::optional<CADO::CADORecordset::Field> CADO::CADORecordset::FindField(std::wstring_view column)
{
    if (!table_ || eof_) {
        Fail(platform::Format(L"No current row to read the column %s from.", column));
        return std::nullopt;
    }
    for (size_t i = 0; i < table_->columns.size(); ++i) {
        const Table::ColumnImage& image = table_->columns[i];
        // Names are compared without regard to ASCII case, and the first matching column wins.
        if (!platform::EqualsAsciiNoCase(platform::FromUtf8(image.name), column))
            continue;
        // An empty value in a column of variable length is not marked null here; GetFieldInt
        // therefore tests for empty text separately.
        Field field;
        field.text = table_->rows[table_->current][i];
        field.kind = image.kind;
        // A boolean is never null; other fixed-length values are when the reader wrote nothing.
        field.isNull = image.kind != Field::Kind::Boolean && image.fixed && field.text.empty();
        return field;
    }
    Fail(platform::Format(L"The column %s does not exist.", column));
    return std::nullopt;
}

bool CADO::CADORecordset::GetFieldText(std::wstring_view column, std::wstring& value)
{
    const std::optional<Field> field = FindField(column);
    if (!field)
        return false;
    switch (field->kind) {
    case Field::Kind::Text:
    case Field::Kind::Integer:
        value = platform::FromUtf8(field->text);
        break;
    case Field::Kind::Boolean:
        value = field->text == "0" ? L"False" : L"True";
        break;
    // Other kinds give an empty text and still succeed, so true says only that the row and the
    // column exist.
    default:
        value.clear();
        break;
    }
    return true;
}

bool CADO::CADORecordset::GetFieldInt(std::wstring_view column, int& value)
{
    const std::optional<Field> field = FindField(column);
    if (!field)
        return false;
    // A null and an empty text both read as 0, and must be caught here because ParseWhole refuses
    // an empty text.
    if (field->isNull || (field->kind == Field::Kind::Text && field->text.empty())) {
        value = 0;
        return true;
    }
    long long whole = 0;
    double real = 0;
    bool read = false;
    switch (field->kind) {
    case Field::Kind::Text:
    case Field::Kind::Integer:
        // A text such as "3.7" stops at the point and is refused, not rounded.
        read = ParseWhole(field->text, whole);
        break;
    case Field::Kind::Boolean:
        read = true;
        // True becomes -1, the value Access itself uses for Yes.
        whole = field->text == "0" ? 0 : -1;
        break;
    case Field::Kind::Real:
    case Field::Kind::Decimal:
    case Field::Kind::Currency:
        read = ParseWhole(field->text, real) && std::isfinite(real) &&
               std::fabs(real) <= std::numeric_limits<int>::max();
        // Halves are rounded away from zero: 2.5 gives 3 and -2.5 gives -3.
        whole = std::llround(real);
        break;
    default:
        break;
    }
    // The wider type lets a value like 3000000000 be parsed and then refused here. The caller's
    // variable is left unchanged on failure.
    if (!read || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return Fail(platform::Format(L"The column %s holds no integer.", column));
    value = static_cast<int>(whole);
    return true;
}

bool CADO::CADORecordset::GetFieldCurrency(std::wstring_view column, double& value)
{
    const std::optional<Field> field = FindField(column);
    if (!field)
        return false;
    if (field->kind != Field::Kind::Currency)
        return Fail(platform::Format(L"The column %s holds no currency.", column));
    double amount = 0;
    // Null is tested first, since its empty text would not parse; it is delivered as 0 below.
    if (!field->isNull && !(ParseWhole(field->text, amount) && std::isfinite(amount)))
        return Fail(platform::Format(L"The column %s holds no currency.", column));
    value = field->isNull ? 0 : amount;
    return true;
}

bool CADO::CADORecordset::GetFieldDate(std::wstring_view column,
                                       std::optional<std::chrono::year_month_day>& value)
{
    const std::optional<Field> field = FindField(column);
    if (!field)
        return false;
    if (field->kind != Field::Kind::Date)
        return Fail(platform::Format(L"The column %s holds no date.", column));
    // A null date is a success without a value, which the caller can tell apart from a failed
    // read.
    if (field->isNull) {
        value.reset();
        return true;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int consumed = 0;
    // The %n stores how many characters were used and is not counted among the three results.
    // "2024/03/05" uses all 10, while "2024/03/05 10:00" uses 10 of 16 and is refused.
    if (std::sscanf(field->text.c_str(), "%d/%u/%u%n", &year, &month, &day, &consumed) != 3 ||
        static_cast<size_t>(consumed) != field->text.size())
        return Fail(platform::Format(L"The column %s holds no date.", column));
    const std::chrono::year_month_day read{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    // Refuses days the calendar lacks, such as 2023/02/29, which the scan above lets through.
    if (!read.ok())
        return Fail(platform::Format(L"The column %s holds no date.", column));
    value = read;
    return true;
}
