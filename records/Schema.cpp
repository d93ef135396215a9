// The eleven tables of the server's database, their migration to the current layout, and the
// database start of the billing service.
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Log.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "records/CppSQLite3DB.h"
#include "records/RecordsSettings.h"

namespace {

namespace fs = std::filesystem;

// One column with two definitions, because SQLite adds a NOT NULL column to an existing table only
// with a non-null default. pc_status, for example, is created as INTEGER NOT NULL but added as
// INTEGER DEFAULT 0 NOT NULL, which also gives the existing rows their value.
struct ColumnSpec {
    const wchar_t* name;
    const wchar_t* createdAs; // null: not in a new table
    const wchar_t* addedAs;   // null: never added to an older table
    // Added only together with other missing columns: a table created without it (the current
    // layout) must not gain it at its next start.
    bool onlyWithOthers = false;
};

// Describes one table for CreateTable and AddMissingColumns. The spans only point at the arrays
// below, which have static storage.
struct TableSpec {
    const wchar_t* name;
    std::span<const ColumnSpec> columns;
    // When false, an existing table is left as it is, whatever its column list says.
    bool migrated;
    // Order in which missing columns are added, where it differs from the column order.
    std::span<const wchar_t* const> migrationOrder;
};

// pc_id has no addedAs text because SQLite cannot add a PRIMARY KEY column to an existing table.
// Every other column here can be added.
constexpr ColumnSpec kPcColumns[] = {
    {L"pc_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"pc_ip", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_status", L"INTEGER NOT NULL", L"INTEGER DEFAULT 0 NOT NULL"},
    {L"pc_netmask", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_gateway", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_dns", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_mac", L"TEXT COLLATE NOCASE NOT NULL", L"TEXT COLLATE NOCASE DEFAULT '' NOT NULL"},
    {L"pc_netspeed", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_conn_time", L"INTEGER NOT NULL", L"INTEGER DEFAULT 0 NOT NULL"},
    {L"pc_disconn_time", L"INTEGER NOT NULL", L"INTEGER DEFAULT 0 NOT NULL"},
    {L"pc_login_account", L"TEXT COLLATE NOCASE NULL", L"TEXT COLLATE NOCASE DEFAULT '' NULL"},
    {L"pc_group_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"pc_comment", L"TEXT", L"TEXT DEFAULT ''"},
    {L"pc_balance", L"FLOAT", L"FLOAT DEFAULT 0"},
    {L"pc_bonus", L"INTEGER", L"INTEGER DEFAULT 0"},
    {L"pc_position", L"TEXT", L"TEXT DEFAULT ''"},
    {L"pc_group", L"TEXT NOT NULL", L"TEXT DEFAULT 'Default' NOT NULL"},
};
// Differs from kPcColumns only in that pc_netmask comes before pc_status. AddMissingColumns looks
// at nothing but this list for table_pc, so a new column must be entered here too, or existing
// tables never gain it.
constexpr const wchar_t* kPcMigrationOrder[] = {
    L"pc_ip",           L"pc_name",          L"pc_netmask",    L"pc_status",  L"pc_gateway",  L"pc_dns",
    L"pc_mac",          L"pc_netspeed",      L"pc_conn_time",  L"pc_disconn_time", L"pc_login_account",
    L"pc_group_name",   L"pc_comment",       L"pc_balance",    L"pc_bonus",   L"pc_position", L"pc_group",
};

constexpr ColumnSpec kPcGroupColumns[] = {
    {L"pc_group_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"pc_group_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"pc_group_desc", L"TEXT NOT NULL", nullptr},
};

// member_last_login is absent from new tables. A table that lacks only this column stays
// unchanged, while one that also lacks member_points gains both, each in its place in this list.
constexpr ColumnSpec kMemberColumns[] = {
    {L"member_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"member_account", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"member_password", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_balance", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"member_group_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_first_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_last_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_expire_time", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_is_logined", L"INTEGER NOT NULL", L"INTEGER DEFAULT 0 NOT NULL"},
    {L"member_is_active", L"INTEGER NOT NULL", L"INTEGER DEFAULT 0 NOT NULL"},
    {L"member_photo", L"BLOB NULL", L"BLOB NULL"},
    {L"member_last_login", nullptr, L"INTEGER NULL", true},
    {L"member_email", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_phone", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_id_card", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"member_points", L"INTEGER", L"INTEGER DEFAULT 0"},
};

constexpr ColumnSpec kMemberGroupColumns[] = {
    {L"member_group_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"member_group_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"member_group_desc", L"TEXT NOT NULL", nullptr},
};

// Existing rows get the defaults on migration, such as 0.1 for price_round and 'Default' for both
// groups. New tables declare no defaults, so an insert there that leaves out price_round stores
// NULL.
constexpr ColumnSpec kPriceColumns[] = {
    {L"price_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"price_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"price_price1", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"price_price1_position", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"price_price2", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"price_price2_position", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"price_price3", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"price_price3_position", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"price_price4", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"price_price4_position", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"price_dynamic_enable", L"INTEGER", L"INTEGER DEFAULT 0"},
    {L"price_dynamic_price", L"TEXT", L"TEXT DEFAULT ''"},
    {L"price_member_enable", L"INTEGER", L"INTEGER DEFAULT 0"},
    {L"price_member_price", L"TEXT", L"TEXT DEFAULT ''"},
    {L"price_round", L"FLOAT", L"FLOAT DEFAULT 0.1"},
    {L"price_pc_group", L"TEXT", L"TEXT DEFAULT 'Default'"},
    {L"price_member_group", L"TEXT", L"TEXT DEFAULT 'Default'"},
};

// There is no key column of its own: the event log's ordering and its delete use SQLite's implicit
// rowid, so the table must keep one.
constexpr ColumnSpec kReportColumns[] = {
    {L"report_date", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"report_account", L"TEXT COLLATE NOCASE NOT NULL", L"TEXT COLLATE NOCASE DEFAULT '' NOT NULL"},
    {L"report_pc_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"report_event", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"report_money", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"report_balance", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"report_description", L"TEXT", L"TEXT DEFAULT ''"},
};

// No column has an addedAs text and the table is not marked as migrated. A column added to this
// list would reach newly created tables only, until both are changed.
constexpr ColumnSpec kProductColumns[] = {
    {L"product_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"product_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"product_group", L"TEXT NOT NULL", nullptr},
    {L"product_inventory", L"INTEGER NOT NULL", nullptr},
    {L"product_wholesale", L"FLOAT NOT NULL", nullptr},
    {L"product_price", L"FLOAT NOT NULL", nullptr},
};

constexpr ColumnSpec kProductGroupColumns[] = {
    {L"product_group_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"product_group_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"product_group_desc", L"TEXT NOT NULL", nullptr},
};

constexpr ColumnSpec kDiscountPointColumns[] = {
    {L"discount_point_enable_timetopoint", L"INTEGER NOT NULL", nullptr},
    {L"discount_point_timetopoint", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"discount_point_enable_pointtotime", L"INTEGER NOT NULL", nullptr},
    {L"discount_point_pointtotime", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
};

// order_member and order_pc are plain text without foreign keys, so the schema itself does not tie
// an order to rows of other tables.
constexpr ColumnSpec kOrderColumns[] = {
    {L"order_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"order_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"order_count", L"INTEGER NOT NULL", nullptr},
    {L"order_price", L"FLOAT NOT NULL", nullptr},
    {L"order_member", L"TEXT NOT NULL", nullptr},
    {L"order_pc", L"TEXT NOT NULL", nullptr},
    {L"order_cost", L"FLOAT NOT NULL", nullptr},
};

// Comparisons on the key and on the value both ignore ASCII case. The key is not declared UNIQUE,
// so the table itself does not prevent duplicates.
constexpr ColumnSpec kConfigColumns[] = {
    {L"config_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"config_key", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"config_value", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
};

// In the order in which they are checked and created.
constexpr TableSpec kTables[] = {
    {L"table_pc", kPcColumns, true, kPcMigrationOrder},
    {L"table_pc_group", kPcGroupColumns, false, {}},
    {L"table_member", kMemberColumns, true, {}},
    {L"table_member_group", kMemberGroupColumns, false, {}},
    {L"table_price", kPriceColumns, true, {}},
    {L"table_report", kReportColumns, true, {}},
    {L"table_product", kProductColumns, false, {}},
    {L"table_product_group", kProductGroupColumns, false, {}},
    {L"table_discount_point", kDiscountPointColumns, false, {}},
    {L"table_order", kOrderColumns, false, {}},
    {L"table_config", kConfigColumns, false, {}},
};

// Compares the names exactly, case included. A name that is not in the table's list gives null,
// which the caller skips.
const ColumnSpec* FindColumn(const TableSpec& table, std::wstring_view name)
{
    for (const ColumnSpec& column : table.columns) {
        if (name == column.name) {
            return &column;
        }
    }
    return nullptr;
}

// Builds the statement from the createdAs texts, for example "CREATE TABLE table_pc_group
// (pc_group_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, pc_group_name TEXT COLLATE NOCASE NOT
// NULL, pc_group_desc TEXT NOT NULL)".
void CreateTable(CppSQLite3DB& db, const TableSpec& table)
{
    std::wstring sql = L"CREATE TABLE " + std::wstring(table.name) + L" (";
    bool first = true;
    for (const ColumnSpec& column : table.columns) {
        if (!column.createdAs) {
            continue;
        }
        // A flag and not the index decides on the comma, because skipped columns must not leave
        // one behind.
        sql += first ? L"" : L", ";
        sql += column.name;
        sql += L' ';
        sql += column.createdAs;
        first = false;
    }
    sql += L')';
    // SqlText holds only a view, so the string it is made from must outlive the call.
    db.Execute(SqlText::FromFixedNames(sql));
}

// Compares the columns the table really has with the list and adds those that are missing. Present
// columns are never altered or dropped, even when their definition differs from the list.
void AddMissingColumns(CppSQLite3DB& db, const TableSpec& table)
{
    // LIMIT 0 returns no rows but still gives the column names.
    const std::wstring select = L"SELECT * FROM " + std::wstring(table.name) + L" LIMIT 0";
    std::vector<std::wstring> present;
    {
        // The inner block ends the query before the table is altered below.
        CppSQLite3Query query = db.ExecuteQuery(SqlText::FromFixedNames(select));
        for (int i = 0; i < query.NumFields(); ++i) {
            present.push_back(query.FieldName(i));
        }
    }
    // SQLite's column names ignore ASCII case. With an exact comparison, a column stored as PC_IP
    // would count as missing, and adding pc_ip would fail as a duplicate.
    const auto isPresent = [&](std::wstring_view name) {
        for (const std::wstring& existing : present) {
            if (platform::EqualsAsciiNoCase(existing, name)) {
                return true;
            }
        }
        return false;
    };
    std::vector<const ColumnSpec*> missing;
    const auto collect = [&](const ColumnSpec* column) {
        // Leaves out names FindColumn did not know, columns that may only be created with the
        // table, and those already present.
        if (column && column->addedAs && !isPresent(column->name)) {
            missing.push_back(column);
        }
    };
    if (table.migrationOrder.empty()) {
        for (const ColumnSpec& column : table.columns) {
            collect(&column);
        }
    } else {
        for (const wchar_t* name : table.migrationOrder) {
            collect(FindColumn(table, name));
        }
    }
    // True when at least one missing column is needed for its own sake. With nothing missing, or
    // only member_last_login, it is false and the table stays untouched.
    const bool upgrading = std::any_of(missing.begin(), missing.end(), [](const ColumnSpec* column) {
        return !column->onlyWithOthers;
    });
    if (!upgrading) {
        return;
    }
    for (const ColumnSpec* column : missing) {
        const std::wstring alter = L"ALTER TABLE " + std::wstring(table.name) + L" ADD COLUMN " + column->name + L' ' +
                                   column->addedAs;
        // The columns present are read again at each start, so those added before a failure are
        // not added twice.
        db.Execute(SqlText::FromFixedNames(alter));
    }
}

// Can run at every start: what exists is kept, and a table just created needs no migration. The
// indexes come last because their tables and columns must exist by then.
void CheckSchema(CppSQLite3DB& db)
{
    for (const TableSpec& table : kTables) {
        if (!db.TableExists(table.name)) {
            CreateTable(db, table);
        } else if (table.migrated) {
            AddMissingColumns(db, table);
        }
    }
    // The event log only grows and is read by date ranges; older files gain the index too.
    db.Execute(L"CREATE INDEX IF NOT EXISTS index_report_date ON table_report (report_date)");
    // Every request of a PC finds its row by the sender's address, and the PC list is sorted by
    // it: without the index each of them reads the whole table.
    db.Execute(L"CREATE INDEX IF NOT EXISTS index_pc_ip ON table_pc (pc_ip)");
}

// The newest backup of the Backup folder (names sort by their time), empty when none.
std::wstring NewestBackup()
{
    const fs::path folder(platform::ToUtf8(GetExeFolder() + L"/Backup"));
    std::string newest;
    std::error_code error;
    // The error_code forms are used so that a missing or unreadable folder ends the loop without
    // an exception; a missing folder thus counts as having no backup.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        // The prefix and the ending keep other files in the folder from winning the comparison,
        // which is by plain character order.
        if (name.starts_with("Vantrel-") && name.ends_with(".db") && name > newest) {
            newest = name;
        }
    }
    return newest.empty() ? std::wstring() : platform::FromUtf8((folder / newest).native());
}

// An empty or unreadable database file would become a new empty database: while backups exist
// it is renamed out of the way instead, and the start stops. The reason, or empty.
std::wstring SetAsideUnusableFile(const std::wstring& file)
{
    const std::string path = platform::ToUtf8(file);
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link is reported as not being a file. When the
    // call fails, as for a database that does not exist yet, there is nothing to set aside and the
    // start goes on.
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    std::wstring problem;
    if (!S_ISREG(info.st_mode)) {
        problem = L"is not a file";
    } else if (info.st_size == 0) {
        problem = L"is empty";
    } else {
        // O_NOFOLLOW refuses a link that took the file's place after the lstat. Reading one byte
        // shows that the content can be read and not merely that the file can be opened; its size
        // is known to be above zero here.
        const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        char first = 0;
        if (!fd.valid() || ::pread(fd.get(), &first, 1, 0) != 1) {
            problem = L"cannot be read (" + platform::ErrorTextLine(static_cast<uint32_t>(errno)) + L")";
        }
    }
    if (problem.empty()) {
        return {};
    }
    const std::wstring backup = NewestBackup();
    // Only an empty regular file then lets the start go on. A directory, a link or an unreadable
    // file still stops it, with the problem as the reason.
    if (backup.empty()) {
        // Without a backup a new database is all there is to start with; an empty file is one.
        return info.st_size == 0 && S_ISREG(info.st_mode) ? std::wstring() : file + L" " + problem;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 130 and 0 give "203001" at the start of the
    // time stamp. The file stays in its folder, and its content is kept under the new name.
    const std::wstring aside = platform::Format(L"%s.unusable-%04d%02d%02d%02d%02d%02d", file, local.tm_year + 1900,
                                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                                local.tm_sec);
    if (::rename(path.c_str(), platform::ToUtf8(aside).c_str()) != 0) {
        return platform::Format(L"%s %s and cannot be set aside (%s); copy the newest backup %s over it", file,
                                problem, platform::ErrorTextLine(static_cast<uint32_t>(errno)), backup);
    }
    // This text is returned although the rename worked: any text stops the start, so the operator
    // can put the backup in place first.
    return platform::Format(L"%s %s; it was set aside as %s. Copy the newest backup %s to %s and start again", file,
                            problem, aside, backup, file);
}

// The database and its journals are the owner's and the program group's only: nobody else may
// read the accounts, even with the key.
void RestrictDatabaseFiles(const std::wstring& file)
{
    // The empty suffix stands for the database itself, the others for SQLite's journal,
    // write-ahead log and shared memory files. SQLite gives new ones the permissions of the
    // database file, so restricting that before it is opened covers later ones too.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string path = platform::ToUtf8(file) + suffix;
        struct stat info {};
        // Only a regular file with some permission for others is changed: 0664 becomes 0660 and
        // 0644 becomes 0640. Files that do not exist are passed over.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 007) != 0) {
            (void)::chmod(path.c_str(), info.st_mode & 0770);
        }
    }
}

// Sorts the error codes by what the operator can do about them: restore the key, restore a file,
// or give write access. Other codes, such as SQLITE_BUSY, get the general text.
std::wstring OpenFailureText(const CppSQLite3Exception& error, const std::wstring& file)
{
    const std::wstring settings = GetRecordsSettingsFile();
    switch (error.ErrorCode()) {
    case SQLITE_NOTADB:
        return platform::Format(L"%s cannot be opened with the DatabaseKey in %s; restore the key, or a file from %s/",
                                file, settings, GetExeFolder() + L"/Backup");
    // The file is not named again, because the message CheckReadable raises already begins with
    // it.
    case SQLITE_CORRUPT:
        return platform::Format(L"%s; restore a file from %s/", error.ErrorMessage(), GetExeFolder() + L"/Backup");
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_IOERR:
        return platform::Format(L"%s cannot be opened for writing (%s); the service needs to write %s", file,
                                error.ErrorMessage(), GetExeFolder() + L"/Data/");
    default:
        return platform::Format(L"%s could not be opened: %s", file, error.ErrorMessage());
    }
}

// Reads the whole file once before anything is written: a wrong key or a file that is no
// database fails here with code 26, a damaged one with its first problem.
void CheckReadable(CppSQLite3DB& db, const std::wstring& file)
{
    // The argument 1 makes SQLite stop at the first problem. quick_check skips comparing the
    // indexes with their tables, which makes it faster than integrity_check.
    CppSQLite3Query check = db.ExecuteQuery(L"PRAGMA quick_check(1)");
    // No row at all gives an empty text, which counts as damage like any answer other than "ok".
    const std::wstring result = check.Eof() ? std::wstring() : check.FieldText(0);
    if (result != L"ok") {
        // Raised with SQLite's own code so that OpenFailureText picks its advice to restore a
        // backup.
        throw CppSQLite3Exception(SQLITE_CORRUPT, platform::Format(L"%s is damaged: %s", file, result));
    }
}

} // namespace

// Returns 1 when the database is ready and 0 at the first check that fails. The checks on the
// files come before Open because SQLite would create a missing database and treat an empty file as
// a new one.
int CppSQLite3DB::InitDatabase(bool checkSchema, std::wstring* failure)
{
    // With failure given, the one line that says what went wrong and what to do goes there and
    // the caller reports it; otherwise it is logged here.
    const auto fail = [failure](const std::wstring& reason) {
        if (failure) {
            *failure = reason;
        } else {
            WriteLog(L"*** ERROR *** %s", reason);
        }
        return 0;
    };
    const std::wstring folder = GetExeFolder() + L"/Data";
    if (!CreateFolder(folder)) {
        return fail(platform::Format(L"Cannot create the database folder %s: %s", folder,
                                     platform::ErrorTextLine(platform::GetLastError())));
    }
    const std::wstring file = folder + L"/Vantrel.db";
    // A database that cannot be written would fail every change: refused at the start instead.
    for (const std::wstring& path : {folder, file}) {
        // ENOENT is let through: at a first start the folder exists by now, but the database file
        // does not.
        if (::access(platform::ToUtf8(path).c_str(), W_OK) != 0 && errno != ENOENT) {
            return fail(platform::Format(L"%s is not writable (%s); the service needs to write %s/", path,
                                         platform::ErrorTextLine(static_cast<uint32_t>(errno)), folder));
        }
    }
    if (const std::wstring setAside = SetAsideUnusableFile(file); !setAside.empty()) {
        return fail(setAside);
    }
    RestrictDatabaseFiles(file);
    // Read before the database is opened, so that a broken settings file is reported as such and
    // not as a database that does not open.
    if (const std::wstring problem = LoadRecordsSettings().fileProblem; !problem.empty()) {
        return fail(problem + L"; mend it, or restore it together with the database from your backup");
    }
    try {
        Open(file);
        // Must stay before EnableWriteAheadLog, since switching the journal mode writes to the
        // file. The result of the switch is ignored: the start goes on without a write-ahead log
        // too.
        CheckReadable(*this, file);
        (void)EnableWriteAheadLog();
    } catch (const CppSQLite3Exception& error) {
        // Nothing was written: the file stays as it was for the operator to look at.
        Close();
        if (!failure) {
            ReportDatabaseError(error);
        }
        return fail(OpenFailureText(error, file));
    }
    // Without the check neither the tables nor the default rows are created, so the caller relies
    // on a database that already has them.
    if (!checkSchema) {
        return 1;
    }
    try {
        // Comes before the seeding below, which needs the tables.
        CheckSchema(*this);
    } catch (const CppSQLite3Exception& error) {
        if (!failure) {
            ReportDatabaseError(error);
        }
        return fail(OpenFailureText(error, file));
    }
    // Every step runs even when an earlier one failed; a failed step fails the start.
    const int seeded[] = {SeedAdminMember(),   SeedMemberGroups(),   SeedDefaultPrice(),
                          SeedProductGroups(), SeedConfigDefaults(), SeedDefaultPcGroup()};
    // All the steps have finished by now, in the order written, since a braced list is evaluated
    // from left to right. Only 0 counts as a failure.
    for (const int result : seeded) {
        if (result == 0) {
            return fail(file + L": the default rows could not be written (the log says why)");
        }
    }
    return 1;
}
