#include "console/import/ADO.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <mdbtools.h>
#include <unistd.h>

#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/IsolatedCall.h"
#include "platform/TextCodec.h"
#include "platform/AsciiCase.h"

namespace {

// The code of a failure that has no system error behind it, with its usual text.
constexpr uint32_t kUnspecifiedError = 0x80004005;
constexpr const wchar_t* kUnspecifiedErrorText = L"Unspecified error";
constexpr const wchar_t* kSource = L"libmdb";
constexpr std::wstring_view kSelectAllFrom = L"select * from ";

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
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return std::wstring(text.substr(first, last - first + 1));
}

// The value of "Data Source=" up to the next ";", the key compared without regard to case.
std::wstring DataSource(const std::wstring& connectionString)
{
    constexpr std::wstring_view kKey = L"data source=";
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
    if (table.find_first_of(L" \t;") != std::wstring::npos)
        return {};
    return table;
}

template <typename Number> bool ParseWhole(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

} // namespace

// The file the database stands for; libmdb reads it only in isolated children.
struct CADO::CADODatabase::File {
    std::string path;
};

struct CADO::CADORecordset::Table {
    struct ColumnImage {
        std::string name;
        int type = 0;
        bool fixed = false;
    };
    std::vector<ColumnImage> columns;
    std::vector<std::vector<std::string>> rows; // each value as libmdb writes it
    unsigned declaredRows = 0;
    size_t current = 0;
};

struct CADO::CADORecordset::Field {
    enum class Kind { Text, Integer, Boolean, Real, Date, Decimal, Currency, Other };
    Kind kind = Kind::Other;
    bool isNull = false;
    std::string text; // as libmdb writes the value
};

namespace {

// libmdb trusts the file it reads: a damaged one can crash it or make it loop. It therefore
// runs in a forked child that sends the table over a pipe.
constexpr std::chrono::seconds kOpenTimeout{30};
constexpr std::chrono::seconds kReadTimeout{120};
constexpr size_t kMaxTableBytes = 256 * 1024 * 1024;
constexpr int kMaxRows = 4 * 1024 * 1024;

enum ChildExit : int { kRead = 0, kNotADatabase = 10, kNoTable, kNoColumns, kNotSent, kTooManyRows };

class PipeWriter {
public:
    explicit PipeWriter(int fd) : fd_(fd) {}
    void Number(uint32_t value) { Bytes(&value, sizeof value); }
    void Text(const char* data, size_t size)
    {
        Number(static_cast<uint32_t>(size));
        Bytes(data, size);
    }
    [[nodiscard]] bool Flush()
    {
        ok_ = ok_ && platform::WriteAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }

private:
    void Bytes(const void* data, size_t size)
    {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= 64 * 1024)
            (void)Flush();
    }
    int fd_;
    bool ok_ = true;
    std::string buffer_;
};

class ImageReader {
public:
    explicit ImageReader(std::string_view bytes) : bytes_(bytes) {}
    bool Number(uint32_t& value)
    {
        if (bytes_.size() < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data(), sizeof value);
        bytes_.remove_prefix(sizeof value);
        return true;
    }
    bool Text(std::string& text)
    {
        uint32_t size = 0;
        if (!Number(size) || bytes_.size() < size)
            return false;
        text.assign(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }
    [[nodiscard]] bool AtEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

MdbHandle* OpenFile(const std::string& path)
{
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb) {
        mdb_set_date_fmt(mdb, "%Y/%m/%d");
        mdb_set_boolean_fmt_numbers(mdb);
    }
    return mdb;
}

// In the child: the table's row count, its columns (name, type, fixed), then each row's values,
// each row after a 1 and a 0 at the end.
int SendTable(int fd, const std::string& path, std::string name)
{
    MdbHandle* mdb = OpenFile(path);
    if (!mdb)
        return kNotADatabase;
    MdbTableDef* table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!table)
        return kNoTable;
    if (!mdb_read_columns(table))
        return kNoColumns;
    mdb_rewind_table(table);
    PipeWriter out(fd);
    out.Number(table->num_rows);
    out.Number(table->num_cols);
    std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
    std::vector<int> lengths(table->num_cols, 0);
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        out.Text(column->name, std::strlen(column->name));
        out.Number(static_cast<uint32_t>(column->col_type));
        out.Number(column->is_fixed ? 1 : 0);
        if (mdb_bind_column(table, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]) < 0)
            return kNoColumns;
    }
    for (int rows = 0;; ++rows) {
        std::fill(lengths.begin(), lengths.end(), 0);
        if (!mdb_fetch_row(table))
            break;
        if (rows >= kMaxRows)
            return kTooManyRows;
        out.Number(1);
        for (unsigned i = 0; i < table->num_cols; ++i)
            out.Text(buffers[i].data(), static_cast<size_t>(std::clamp(lengths[i], 0, MDB_BIND_SIZE - 1)));
    }
    out.Number(0);
    return out.Flush() ? kRead : kNotSent;
}

std::unique_ptr<CADO::CADORecordset::Table> ParseTable(std::string_view bytes)
{
    auto table = std::make_unique<CADO::CADORecordset::Table>();
    ImageReader in(bytes);
    uint32_t columns = 0;
    if (!in.Number(table->declaredRows) || !in.Number(columns) || columns > MDB_MAX_COLS)
        return nullptr;
    table->columns.resize(columns);
    for (auto& column : table->columns) {
        uint32_t type = 0;
        uint32_t fixed = 0;
        if (!in.Text(column.name) || !in.Number(type) || !in.Number(fixed))
            return nullptr;
        column.type = static_cast<int>(type);
        column.fixed = fixed != 0;
    }
    for (;;) {
        uint32_t more = 0;
        if (!in.Number(more))
            return nullptr;
        if (more == 0)
            break;
        std::vector<std::string>& row = table->rows.emplace_back(columns);
        for (std::string& value : row) {
            if (!in.Text(value))
                return nullptr;
        }
    }
    return in.AtEnd() ? std::move(table) : nullptr;
}

std::wstring ChildFailure(const platform::IsolatedResult& result, const std::wstring& tableName)
{
    switch (result.end) {
    case platform::IsolatedResult::End::Crashed:
        return L"The file is damaged.";
    case platform::IsolatedResult::End::TimedOut:
        return L"The file could not be read in time.";
    case platform::IsolatedResult::End::TooLarge:
        return L"The table is too large.";
    case platform::IsolatedResult::End::NotStarted:
        return L"The file could not be read.";
    case platform::IsolatedResult::End::Exited:
        break;
    }
    switch (result.exitCode) {
    case kNotADatabase:
        return L"The file is not an Access database.";
    case kNoTable:
        return platform::Format(L"The table %s cannot be read.", tableName);
    case kTooManyRows:
        return L"The table is too large.";
    default:
        return platform::Format(L"The columns of the table %s cannot be read.", tableName);
    }
}

} // namespace

CADO::CADODatabase::CADODatabase() = default;
CADO::CADODatabase::~CADODatabase() = default;

void CADO::CADODatabase::SetError(std::wstring dump, uint32_t code)
{
    WriteLogText(dump, 0);
    lastError_ = std::move(dump);
    lastErrorCode_ = code;
}

bool CADO::CADODatabase::Open(const std::wstring& connectionString)
{
    Close();
    connectionString_ = connectionString;
    const std::string path = platform::ToUtf8(DataSource(connectionString));
    uint32_t code = kUnspecifiedError;
    std::wstring meaning = kUnspecifiedErrorText;
    std::wstring description;
    if (path.empty() || path.find('\0') != std::string::npos) {
        description = L"The connection string names no data source.";
    } else if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
        code = static_cast<uint32_t>(errno);
        meaning = platform::FromUtf8(std::strerror(errno));
        description = L"The file cannot be read.";
    } else {
        ::close(fd);
        const platform::IsolatedResult opened = platform::RunIsolated(
            [&](int) { return OpenFile(path) ? kRead : kNotADatabase; }, kOpenTimeout, 0);
        if (opened.end == platform::IsolatedResult::End::Exited && opened.exitCode == kRead) {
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

bool CADO::CADORecordset::Fail(std::wstring_view description)
{
    lastError_ = L"Query = " + query_ + L"\n" +
                 ErrorBlock(L"CADORecordset", kUnspecifiedError, kUnspecifiedErrorText, description);
    database_.SetError(lastError_, kUnspecifiedError);
    return false;
}

bool CADO::CADORecordset::Open(std::wstring_view query)
{
    Close();
    query_ = Trimmed(query);
    const std::wstring tableName = QueriedTable(query_);
    if (!database_.IsOpen())
        return Fail(L"The database is not open.");
    if (tableName.empty())
        return Fail(L"Only \"select * from <table>\" can be read.");
    const std::string path = database_.file_->path;
    const std::string name = platform::ToUtf8(tableName);
    const platform::IsolatedResult read = platform::RunIsolated(
        [&](int fd) { return SendTable(fd, path, name); }, kReadTimeout, kMaxTableBytes);
    if (read.end != platform::IsolatedResult::End::Exited || read.exitCode != kRead)
        return Fail(ChildFailure(read, tableName));
    table_ = ParseTable(read.output);
    if (!table_)
        return Fail(L"The file is damaged.");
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
    eof_ = ++table_->current >= table_->rows.size();
    return !eof_;
}

int CADO::CADORecordset::RowCount() const
{
    return table_
               ? static_cast<int>(std::min<unsigned>(table_->declaredRows, std::numeric_limits<int>::max()))
               : 0;
}

std::optional<CADO::CADORecordset::Field> CADO::CADORecordset::FindField(std::wstring_view column)
{
    if (!table_ || eof_) {
        Fail(platform::Format(L"No current row to read the column %s from.", column));
        return std::nullopt;
    }
    for (size_t i = 0; i < table_->columns.size(); ++i) {
        const Table::ColumnImage& image = table_->columns[i];
        if (!platform::EqualsAsciiNoCase(platform::FromUtf8(image.name), column))
            continue;
        Field field;
        field.text = table_->rows[table_->current][i];
        field.isNull = image.fixed && field.text.empty();
        switch (image.type) {
        case MDB_TEXT:
        case MDB_MEMO:
            field.kind = Field::Kind::Text;
            break;
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
            field.kind = Field::Kind::Integer;
            break;
        case MDB_BOOL:
            field.kind = Field::Kind::Boolean;
            field.isNull = false;
            break;
        case MDB_FLOAT:
        case MDB_DOUBLE:
            field.kind = Field::Kind::Real;
            break;
        case MDB_DATETIME:
            field.kind = Field::Kind::Date;
            break;
        case MDB_NUMERIC:
            field.kind = Field::Kind::Decimal;
            break;
        case MDB_MONEY:
            field.kind = Field::Kind::Currency;
            break;
        default:
            field.kind = Field::Kind::Other;
            break;
        }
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
        read = ParseWhole(field->text, whole);
        break;
    case Field::Kind::Boolean:
        read = true;
        whole = field->text == "0" ? 0 : -1;
        break;
    case Field::Kind::Real:
    case Field::Kind::Decimal:
    case Field::Kind::Currency:
        read = ParseWhole(field->text, real) && std::isfinite(real) &&
               std::fabs(real) <= std::numeric_limits<int>::max();
        whole = std::llround(real);
        break;
    default:
        break;
    }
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
    if (field->isNull) {
        value.reset();
        return true;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int consumed = 0;
    if (std::sscanf(field->text.c_str(), "%d/%u/%u%n", &year, &month, &day, &consumed) != 3 ||
        static_cast<size_t>(consumed) != field->text.size())
        return Fail(platform::Format(L"The column %s holds no date.", column));
    const std::chrono::year_month_day read{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    if (!read.ok())
        return Fail(platform::Format(L"The column %s holds no date.", column));
    value = read;
    return true;
}
