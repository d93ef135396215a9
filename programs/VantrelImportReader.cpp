// The customer import's reader: libmdb trusts the Access file it reads, and a damaged one can
// crash it or make it loop, so the console runs it as this program of its own and reads the
// table from its standard output (console/import/TableImage.h).
#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <mdbtools.h>
#include <unistd.h>

#include "console/import/TableImage.h"

namespace {

using tableimage::Kind;

MdbHandle* OpenFile(const char* path)
{
    MdbHandle* mdb = mdb_open(path, MDB_NOFLAGS);
    if (mdb) {
        mdb_set_date_fmt(mdb, "%Y/%m/%d");
        mdb_set_boolean_fmt_numbers(mdb);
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
    MdbHandle* mdb = OpenFile(path);
    if (!mdb)
        return tableimage::kNotADatabase;
    std::string tableName(name);
    MdbTableDef* table = mdb_read_table_by_name(mdb, tableName.data(), MDB_TABLE);
    if (!table)
        return tableimage::kNoTable;
    if (!mdb_read_columns(table) || table->num_cols > tableimage::kMaxColumns)
        return tableimage::kNoColumns;
    mdb_rewind_table(table);
    tableimage::Writer out(STDOUT_FILENO);
    out.Number(table->num_rows);
    out.Number(table->num_cols);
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
    if (argc == 3 && std::strcmp(argv[1], tableimage::kOpenCommand) == 0)
        return OpenFile(argv[2]) ? tableimage::kRead : tableimage::kNotADatabase;
    if (argc == 4 && std::strcmp(argv[1], tableimage::kTableCommand) == 0)
        return SendTable(argv[2], argv[3]);
    return tableimage::kUsage;
}
