// The customer import's reader: libmdb trusts the Access file it reads, and a damaged one can
// crash it or make it loop, so the console runs it as this program of its own and reads the
// table from its standard output (console/import/TableImage.h).
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <mdbtools.h>
#include <unistd.h>

#include "console/import/TableImage.h"

namespace {

using tableimage::Kind;

// SendTable declares the file before the table, so the table definition is freed first and the
// handle it was read from is closed last.
struct CloseFile {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using OpenedFile = std::unique_ptr<MdbHandle, CloseFile>;
using ReadTable = std::unique_ptr<MdbTableDef, FreeTable>;

OpenedFile OpenFile(const char* path)
{
    OpenedFile mdb(mdb_open(path, MDB_NOFLAGS));
    if (mdb) {
        // Both formats must be set before a row is fetched, since libmdb then turns the values
        // into text: 7 March 2024 arrives as 2024/03/07, without its time of day, and a yes/no
        // value as a number.
        mdb_set_date_fmt(mdb.get(), "%Y/%m/%d");
        mdb_set_boolean_fmt_numbers(mdb.get());
    }
    return mdb;
}

Kind KindOf(int type)
{
    switch (type) {
    case MDB_TEXT:
    case MDB_MEMO:
        return Kind::Text;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return Kind::Integer;
    case MDB_BOOL:
        return Kind::Boolean;
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return Kind::Real;
    case MDB_DATETIME:
        return Kind::Date;
    case MDB_NUMERIC:
        return Kind::Decimal;
    case MDB_MONEY:
        return Kind::Currency;
    default:
        return Kind::Other;
    }
}

int SendTable(const char* path, const char* name)
{
    const OpenedFile mdb = OpenFile(path);
    if (!mdb)
        return tableimage::kNotADatabase;
    // libmdb takes the name as a writable char pointer, so it gets a copy.
    std::string tableName(name);
    const ReadTable read(mdb_read_table_by_name(mdb.get(), tableName.data(), MDB_TABLE));
    MdbTableDef* table = read.get();
    if (!table)
        return tableimage::kNoTable;
    if (!mdb_read_columns(table) || table->num_cols > tableimage::kMaxColumns)
        return tableimage::kNoColumns;
    mdb_rewind_table(table);
    // The image is the row and column counts, a name, kind and fixed flag for each column, then a
    // 1 before each row's texts and a 0 after the last row. A return before that 0 leaves the
    // image incomplete, and the exit code tells why.
    tableimage::Writer out(STDOUT_FILENO);
    out.Number(table->num_rows);
    out.Number(table->num_cols);
    // libmdb keeps the addresses bound below and writes each fetched row there, so neither vector
    // may be resized once binding begins.
    std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
    std::vector<int> lengths(table->num_cols, 0);
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        out.Text(column->name, std::strlen(column->name));
        out.Number(static_cast<uint32_t>(KindOf(column->col_type)));
        out.Number(column->is_fixed ? 1 : 0);
        if (mdb_bind_column(table, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]) < 0)
            return tableimage::kNoColumns;
    }
    for (int rows = 0;; ++rows) {
        std::fill(lengths.begin(), lengths.end(), 0);
        if (!mdb_fetch_row(table))
            break;
        // Checked after the fetch, so a table of exactly kMaxRows rows passes. With a limit of 3,
        // the fourth row arrives when rows is 3 and ends the run.
        if (rows >= tableimage::kMaxRows)
            return tableimage::kTooManyRows;
        out.Number(1);
        for (unsigned i = 0; i < table->num_cols; ++i)
            out.Text(buffers[i].data(), static_cast<size_t>(std::clamp(lengths[i], 0, MDB_BIND_SIZE - 1)));
    }
    out.Number(0);
    return out.Flush() ? tableimage::kRead : tableimage::kNotSent;
}

} // namespace

int main(int argc, char** argv)
{
    // A console that stopped reading ends the program.
    (void)std::signal(SIGPIPE, SIG_DFL);
    // This command sends no data: the exit code alone tells whether libmdb can open the file.
    if (argc == 3 && std::strcmp(argv[1], tableimage::kOpenCommand) == 0)
        return OpenFile(argv[2]) ? tableimage::kRead : tableimage::kNotADatabase;
    if (argc == 4 && std::strcmp(argv[1], tableimage::kTableCommand) == 0)
        return SendTable(argv[2], argv[3]);
    return tableimage::kUsage;
}
