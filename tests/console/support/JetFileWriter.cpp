/*
 * Builds a small Jet database file in memory, page by page, and writes it to disk. JetFileBytes
 * puts a catalog table before the caller's tables, makes one definition page for each, encodes
 * their rows onto data pages and then records those pages in usage maps. The parts find each other
 * by position alone: a table's place in the list gives its definition page, its catalog id and its
 * two usage-map rows, so the order of tables must be the same in every step. Rows, column sets and
 * page numbers too large for this simple layout are refused with std::invalid_argument.
 */
#include "console/support/JetFileWriter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/TextCodec.h"

namespace jetfile {
namespace {

constexpr size_t kPageSize = 4096;
// Page 0 is the file header, so the usage maps and the catalog's definition come right after it.
// JetFileBytes has to push its pages in just this order.
constexpr uint32_t kUsageMapPage = 1;
constexpr uint32_t kCatalogPage = 2;
// One usage-map row covers this many pages from page 0.
constexpr size_t kUsageBitmapBytes = 64;
// The row count at byte 12 is the header's last field; the row offsets start right behind it.
constexpr size_t kDataPageHeader = 14;
// The last header field TableDefinition writes starts at byte 59 and takes 4, which ends the
// header at 63.
constexpr size_t kTdefHeader = 63;
constexpr size_t kColumnEntry = 25;
constexpr uint16_t kGeneralSortOrder = 0x409;
constexpr uint16_t kWesternCodePage = 1252;
constexpr uint32_t kSystemObject = 0x80000000;
constexpr uint8_t kFixedColumn = 0x01;
constexpr uint8_t kUpdatableColumn = 0x02;

using Bytes = std::vector<uint8_t>;
using Page = std::array<uint8_t, kPageSize>;

// Low byte first, whatever the host's byte order. Bits above the lowest 16 are dropped without
// notice, so callers pass values that fit.
void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value & 0xffff);
    Put16(at + 2, value >> 16);
}
void Append16(Bytes& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 2);
    Put16(bytes.data() + bytes.size() - 2, value);
}
void AppendRaw(Bytes& bytes, const void* data, size_t size)
{
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
}

// Two bytes for each UTF-16 unit and no terminator; a character outside the basic plane takes two
// units, so four bytes.
Bytes Utf16Le(const std::string& utf8)
{
    Bytes bytes;
    for (const char16_t unit : platform::ToUtf16(platform::FromUtf8(utf8)))
        Append16(bytes, unit);
    return bytes;
}

bool IsFixed(ColumnType type)
{
    return type != ColumnType::Text && type != ColumnType::Binary && type != ColumnType::Ole;
}

// The default covers the 8-byte types, but a variable type would fall into it too, so callers ask
// IsFixed first.
size_t FixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Int:
        return 2;
    case ColumnType::LongInt:
        return 4;
    default:
        return 8;
    }
}

// Given in bytes: a text column of 30 characters declares 60, while a binary column's textChars
// already counts bytes.
uint16_t DeclaredLength(const Column& column)
{
    if (IsFixed(column.type))
        return static_cast<uint16_t>(FixedSize(column.type));
    if (column.type == ColumnType::Text)
        return static_cast<uint16_t>(2 * column.textChars);
    return static_cast<uint16_t>(column.type == ColumnType::Ole ? 0 : column.textChars);
}

// Where each fixed column starts in the fixed area of a row, and the area's size.
struct FixedLayout {
    // One entry for every column, so it can be indexed by column number; a variable column just
    // repeats the offset reached so far.
    std::vector<size_t> offsets;
    size_t size = 0;
};

// For LongInt, Text, Int the offsets are 0, 4, 4 and the size is 6. EncodeRow and TableDefinition
// both take their offsets from here, which keeps the rows and their description in step.
FixedLayout LayOut(const std::vector<Column>& columns)
{
    FixedLayout layout;
    for (const Column& column : columns) {
        layout.offsets.push_back(layout.size);
        if (IsFixed(column.type))
            layout.size += FixedSize(column.type);
    }
    return layout;
}

// Integers and doubles are both accepted for a number column; a text or a Null throws, so nulls
// have to be sorted out before.
double AsDouble(const Value& value)
{
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    if (const auto* integer = std::get_if<int64_t>(&value))
        return static_cast<double>(*integer);
    throw std::invalid_argument("a number column needs a number");
}

void PutFixed(uint8_t* at, ColumnType type, const Value& value)
{
    switch (type) {
    case ColumnType::Byte:
    case ColumnType::Int:
    case ColumnType::LongInt: {
        // The fraction is cut off, and going through a signed integer gives negatives in two's
        // complement: -1 in an Int column becomes ff ff. Only the column's own number of low bytes
        // is kept.
        const auto integer = static_cast<uint64_t>(static_cast<int64_t>(AsDouble(value)));
        for (size_t i = 0; i < FixedSize(type); ++i)
            at[i] = static_cast<uint8_t>(integer >> (8 * i));
        return;
    }
    case ColumnType::Money: {
        // Money is a whole number of ten-thousandths: 2.25 becomes 22500, stored as e4 57 and six
        // zero bytes. Rounding is needed because a product such as 1.1 * 10000 need not come out
        // whole in binary.
        const auto units = static_cast<uint64_t>(std::llround(AsDouble(value) * 10000.0));
        for (size_t i = 0; i < 8; ++i)
            at[i] = static_cast<uint8_t>(units >> (8 * i));
        return;
    }
    default: {
        const double number = AsDouble(value);
        // Copies the host's own double, so this counts on a little-endian machine with 8-byte IEEE
        // doubles.
        std::memcpy(at, &number, sizeof number);
        return;
    }
    }
}

Bytes VariableBytes(ColumnType type, const Value& value)
{
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        throw std::invalid_argument("a text or binary column needs a text");
    // Only Text is converted to UTF-16; binary and Ole values go in byte for byte.
    return type == ColumnType::Text ? Utf16Le(*text) : Bytes(text->begin(), text->end());
}

// Column count, fixed area, variable data, then from the end backwards: the null mask (a set
// bit is a value), the count of variable columns, their offsets and the end of their data.
Bytes EncodeRow(const std::vector<Column>& columns, const Row& row)
{
    if (row.size() != columns.size())
        throw std::invalid_argument("a row needs one value per column");
    const FixedLayout layout = LayOut(columns);
    // The first 2 bytes hold the column count, so fixed values start at 2 plus their layout
    // offset. A null one leaves its zeros there, and only the mask tells it from a real 0.
    Bytes bytes(2 + layout.size, 0);
    Put16(bytes.data(), static_cast<uint32_t>(columns.size()));
    Bytes nullMask((columns.size() + 7) / 8, 0);
    std::vector<uint16_t> variableOffsets;
    for (size_t i = 0; i < columns.size(); ++i) {
        const bool isNull = std::holds_alternative<Null>(row[i]);
        if (!isNull)
            nullMask[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        if (IsFixed(columns[i].type)) {
            if (!isNull)
                PutFixed(bytes.data() + 2 + layout.offsets[i], columns[i].type, row[i]);
            continue;
        }
        // Taken down for a null as well: it then has the same offset as whatever follows, which
        // makes its length 0 and keeps the offsets lined up with the columns' variable index.
        variableOffsets.push_back(static_cast<uint16_t>(bytes.size()));
        if (!isNull) {
            const Bytes data = VariableBytes(columns[i].type, row[i]);
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
    }
    // The size is read before the append, so it is the end of the data. A LongInt 7 and the text
    // "Tea" fill 2 + 4 + 6 = 12 bytes; then come 12, the offset 6, the count 1 and the mask 03, 19
    // bytes in all.
    Append16(bytes, static_cast<uint32_t>(bytes.size()));
    for (auto offset = variableOffsets.rbegin(); offset != variableOffsets.rend(); ++offset)
        Append16(bytes, *offset);
    Append16(bytes, static_cast<uint32_t>(variableOffsets.size()));
    bytes.insert(bytes.end(), nullMask.begin(), nullMask.end());
    return bytes;
}

// Data pages: a header with the owning table's definition page, the row offsets after it and
// the rows packed from the page's end downwards.
class DataPages {
public:
    explicit DataPages(uint32_t tdefPage) : tdefPage_(tdefPage) {}

    void Add(const Bytes& row)
    {
        // A row cannot span pages: with the 14-byte header and its 2-byte offset it may have at
        // most 4080 bytes.
        if (row.size() + 2 + kDataPageHeader > kPageSize)
            throw std::invalid_argument("a row does not fit on a page");
        // The emptiness test has to come first, since before the first Open the free space is
        // computed for a page that does not exist.
        if (pages_.empty() || Free() < row.size() + 2)
            Open();
        Page& page = pages_.back();
        // Rows grow down while their offsets grow up from byte 14. A first row of 10 bytes lands
        // at 4086, and 4086 - 14 - 2 = 4070 bytes stay free.
        rowsEnd_ -= row.size();
        std::memcpy(page.data() + rowsEnd_, row.data(), row.size());
        Put16(page.data() + kDataPageHeader + 2 * rowCount_, static_cast<uint32_t>(rowsEnd_));
        ++rowCount_;
        Put16(page.data() + 12, static_cast<uint32_t>(rowCount_));
        Put16(page.data() + 2, static_cast<uint32_t>(Free()));
    }
    [[nodiscard]] const std::vector<Page>& Pages() const { return pages_; }

private:
    // The gap between the offsets and the lowest row. It cannot wrap below zero, because Add opens
    // a new page before a row and its offset would overrun it.
    size_t Free() const { return rowsEnd_ - kDataPageHeader - 2 * rowCount_; }
    void Open()
    {
        pages_.emplace_back();
        Page& page = pages_.back();
        page.fill(0);
        page[0] = 0x01;
        page[1] = 0x01;
        Put32(page.data() + 4, tdefPage_);
        rowCount_ = 0;
        rowsEnd_ = kPageSize;
        Put16(page.data() + 2, static_cast<uint32_t>(Free()));
    }

    uint32_t tdefPage_;
    std::vector<Page> pages_;
    // This count and the row end below describe only the last page; Open resets both, and earlier
    // pages are not touched again.
    size_t rowCount_ = 0;
    size_t rowsEnd_ = kPageSize;
};

// The table's definition page: the header, one entry per column, then the column names.
Page TableDefinition(const Table& table, bool system, uint32_t usageRow, size_t rowCount)
{
    Page page{};
    page[0] = 0x02;
    page[1] = 0x01;
    const FixedLayout layout = LayOut(table.columns);
    Bytes entries;
    // Numbers the variable columns alone, in the order EncodeRow stores their offsets, and after
    // the loop it is their count for the header.
    uint16_t variableIndex = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        Bytes entry(kColumnEntry, 0);
        entry[0] = static_cast<uint8_t>(column.type);
        Put16(&entry[5], static_cast<uint32_t>(i));
        Put16(&entry[9], static_cast<uint32_t>(i));
        if (column.type == ColumnType::Text)
            Put16(&entry[11], kGeneralSortOrder);
        if (IsFixed(column.type)) {
            entry[15] = kFixedColumn | kUpdatableColumn;
            // Counted from the start of the fixed area, without the 2 bytes of the column count
            // before it.
            Put16(&entry[21], static_cast<uint32_t>(layout.offsets[i]));
        } else {
            entry[15] = kUpdatableColumn;
            Put16(&entry[7], variableIndex++);
        }
        Put16(&entry[23], DeclaredLength(column));
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    for (const Column& column : table.columns) {
        const Bytes name = Utf16Le(column.name);
        // The name's length is in bytes, not characters, and all names come after the last entry,
        // in column order.
        Append16(entries, static_cast<uint32_t>(name.size()));
        entries.insert(entries.end(), name.begin(), name.end());
    }
    const size_t length = kTdefHeader + entries.size();
    if (length > kPageSize)
        throw std::invalid_argument("too many columns for one definition page");
    Put16(page.data() + 2, static_cast<uint32_t>(kPageSize - length - 8));
    Put32(page.data() + 8, static_cast<uint32_t>(length - 8));
    Put32(page.data() + 12, 1625);
    Put32(page.data() + 16, static_cast<uint32_t>(rowCount));
    // The letters S for the system's own table and N for a normal one.
    page[40] = system ? 0x53 : 0x4e;
    Put16(page.data() + 41, static_cast<uint32_t>(table.columns.size()));
    Put16(page.data() + 43, variableIndex);
    Put16(page.data() + 45, static_cast<uint32_t>(table.columns.size()));
    // A pointer to a row has the page in the upper bytes and the row number in the lowest: row 2
    // on page 1 is 0x102. The first row lists the table's pages, the next one its pages with free
    // space.
    Put32(page.data() + 55, (kUsageMapPage << 8) | usageRow);
    Put32(page.data() + 59, (kUsageMapPage << 8) | (usageRow + 1));
    std::memcpy(page.data() + kTdefHeader, entries.data(), entries.size());
    return page;
}

// RC4 in place. It XORs the data with a key stream, so running it again with the same key restores
// the input.
void Rc4(const std::array<uint8_t, 4>& key, uint8_t* data, size_t size)
{
    std::array<uint8_t, 256> state;
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = static_cast<uint8_t>(i);
    for (size_t i = 0, j = 0; i < state.size(); ++i) {
        j = (j + state[i] + key[i % key.size()]) & 0xff;
        std::swap(state[i], state[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        data[n] ^= state[(state[i] + state[j]) & 0xff];
    }
}

// The file header: the format's signature and version, and the scrambled block that holds the
// code page and sort order with a database key of 0 (pages not encrypted).
Page HeaderPage()
{
    Page page{};
    page[1] = 0x01;
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = 0x01;
    constexpr size_t kBlock = 0x18;
    constexpr size_t kBlockSize = 128;
    // These two fields lie inside the block from 0x18 to 0x97, so they must be set before Rc4 runs
    // over it; set afterwards they would stand unscrambled and be read as something else.
    Put16(page.data() + 0x3c, kWesternCodePage);
    Put16(page.data() + 0x6e, kGeneralSortOrder);
    Rc4({0xc7, 0xda, 0x39, 0x6b}, page.data() + kBlock, kBlockSize);
    return page;
}

Table CatalogTable(const std::vector<Table>& tables)
{
    Table catalog{"MSysObjects",
                  {{"Id", ColumnType::LongInt},
                   {"ParentId", ColumnType::LongInt},
                   {"Name", ColumnType::Text, 128},
                   {"Type", ColumnType::Int},
                   {"Flags", ColumnType::LongInt},
                   {"LvProp", ColumnType::Ole}},
                  {}};
    // The catalog lists itself first, with its own definition page as its id. The flag does not
    // fit a signed 32-bit number, so it is carried as 64 bits and PutFixed keeps the low four.
    catalog.rows.push_back({int64_t{kCatalogPage}, int64_t{0}, std::string("MSysObjects"), int64_t{1},
                            int64_t{kSystemObject}, Null{}});
    for (size_t i = 0; i < tables.size(); ++i) {
        // The first of the caller's tables gets page 3, the next 4, matching the order in which
        // JetFileBytes writes the definitions.
        const auto tdefPage = static_cast<int64_t>(kCatalogPage + 1 + i);
        catalog.rows.push_back({tdefPage, int64_t{0}, tables[i].name, int64_t{1}, int64_t{0}, Null{}});
    }
    return catalog;
}

} // namespace

// Days since 30 December 1899, the zero of the format's dates, so 1 January 1900 is 2. The result
// is a whole number, which means midnight.
double DateValue(int year, int month, int day)
{
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                       std::chrono::day(static_cast<unsigned>(day))};
    const sys_days epoch = year_month_day{std::chrono::year(1899), December, std::chrono::day(30)};
    return static_cast<double>((date - epoch).count());
}

std::vector<uint8_t> JetFileBytes(const std::vector<Table>& tables)
{
    std::vector<Table> all{CatalogTable(tables)};
    all.insert(all.end(), tables.begin(), tables.end());

    // Pages 0 to 2 + tables: header, usage maps, definitions; the data pages follow.
    std::vector<Page> pages{HeaderPage(), Page{}};
    // The rows are held back per table, because their page numbers are only settled once every
    // definition page is in place.
    std::vector<DataPages> data;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto tdefPage = static_cast<uint32_t>(kCatalogPage + i);
        // Table i owns usage-map rows 2 * i and 2 * i + 1; the loop below adds them in the same
        // order.
        pages.push_back(TableDefinition(all[i], i == 0, static_cast<uint32_t>(2 * i), all[i].rows.size()));
        data.emplace_back(tdefPage);
        for (const Row& row : all[i].rows)
            data.back().Add(EncodeRow(all[i].columns, row));
    }

    DataPages usageMaps(0);
    for (const DataPages& table : data) {
        // The five bytes before the bitmap stay 0, so the map starts at page 0.
        Bytes used(5 + kUsageBitmapBytes, 0);
        for (size_t n = 0; n < table.Pages().size(); ++n) {
            const size_t pageNumber = pages.size();
            // 64 bytes have 512 bits, so 511 is the last page a map can name.
            if (pageNumber >= 8 * kUsageBitmapBytes)
                throw std::invalid_argument("too many rows for one usage map");
            // The page's number is the place it is about to take in the file: page 10 sets bit 2
            // of the bitmap's second byte. With one table of the caller's, page 4 holds the
            // catalog's rows and page 5 the first of the table's.
            used[5 + pageNumber / 8] |= static_cast<uint8_t>(1u << (pageNumber % 8));
            pages.push_back(table.Pages()[n]);
        }
        usageMaps.Add(used);
        // The free-space map is left empty, so it names no page with room for more rows.
        usageMaps.Add(Bytes(5 + kUsageBitmapBytes, 0));
    }
    // Fills the blank page put in at the start; it could not be written earlier because the maps
    // need the final page numbers.
    pages[kUsageMapPage] = usageMaps.Pages().front();

    Bytes file;
    file.reserve(pages.size() * kPageSize);
    for (const Page& page : pages)
        AppendRaw(file, page.data(), page.size());
    return file;
}

void WriteJetFile(const std::filesystem::path& file, const std::vector<Table>& tables)
{
    // Built before the file is opened, so tables that are refused throw while an existing file is
    // still whole.
    const Bytes bytes = JetFileBytes(tables);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here as well, since writing to it leaves the
    // stream failed.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace jetfile
