// The eleven tables of the server's database, their migration to the current layout, and the
// database start of the billing service.
#include <sqlite3.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Log.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"

namespace {

struct ColumnSpec {
    const wchar_t* name;
    const wchar_t* createdAs; // null: not in a new table
    const wchar_t* addedAs;   // null: never added to an older table
    // Added only together with other missing columns: a table created without it (the current
    // layout) must not gain it at its next start.
    bool onlyWithOthers = false;
};

struct TableSpec {
    const wchar_t* name;
    std::span<const ColumnSpec> columns;
    bool migrated;
    // Order in which missing columns are added, where it differs from the column order.
    std::span<const wchar_t* const> migrationOrder;
};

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

constexpr ColumnSpec kReportColumns[] = {
    {L"report_date", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"report_account", L"TEXT COLLATE NOCASE NOT NULL", L"TEXT COLLATE NOCASE DEFAULT '' NOT NULL"},
    {L"report_pc_name", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"report_event", L"TEXT NOT NULL", L"TEXT DEFAULT '' NOT NULL"},
    {L"report_money", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"report_balance", L"FLOAT NOT NULL", L"FLOAT DEFAULT 0 NOT NULL"},
    {L"report_description", L"TEXT", L"TEXT DEFAULT ''"},
};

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

constexpr ColumnSpec kOrderColumns[] = {
    {L"order_id", L"INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL", nullptr},
    {L"order_name", L"TEXT COLLATE NOCASE NOT NULL", nullptr},
    {L"order_count", L"INTEGER NOT NULL", nullptr},
    {L"order_price", L"FLOAT NOT NULL", nullptr},
    {L"order_member", L"TEXT NOT NULL", nullptr},
    {L"order_pc", L"TEXT NOT NULL", nullptr},
    {L"order_cost", L"FLOAT NOT NULL", nullptr},
};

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

const ColumnSpec* FindColumn(const TableSpec& table, std::wstring_view name)
{
    for (const ColumnSpec& column : table.columns) {
        if (name == column.name) {
            return &column;
        }
    }
    return nullptr;
}

void CreateTable(CppSQLite3DB& db, const TableSpec& table)
{
    std::wstring sql = L"CREATE TABLE " + std::wstring(table.name) + L" (";
    bool first = true;
    for (const ColumnSpec& column : table.columns) {
        if (!column.createdAs) {
            continue;
        }
        sql += first ? L"" : L", ";
        sql += column.name;
        sql += L' ';
        sql += column.createdAs;
        first = false;
    }
    sql += L')';
    db.Execute(SqlText::FromFixedNames(sql));
}

void AddMissingColumns(CppSQLite3DB& db, const TableSpec& table)
{
    const std::wstring select = L"SELECT * FROM " + std::wstring(table.name) + L" LIMIT 0";
    std::vector<std::wstring> present;
    {
        CppSQLite3Query query = db.ExecuteQuery(SqlText::FromFixedNames(select));
        for (int i = 0; i < query.NumFields(); ++i) {
            present.push_back(query.FieldName(i));
        }
    }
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
    const bool upgrading = std::any_of(missing.begin(), missing.end(), [](const ColumnSpec* column) {
        return !column->onlyWithOthers;
    });
    if (!upgrading) {
        return;
    }
    for (const ColumnSpec* column : missing) {
        const std::wstring alter = L"ALTER TABLE " + std::wstring(table.name) + L" ADD COLUMN " + column->name + L' ' +
                                   column->addedAs;
        db.Execute(SqlText::FromFixedNames(alter));
    }
}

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

// Reads the whole file once before anything is written: a wrong key or a file that is no
// database fails here with code 26, a damaged one with its first problem.
void CheckReadable(CppSQLite3DB& db, const std::wstring& file)
{
    CppSQLite3Query check = db.ExecuteQuery(L"PRAGMA quick_check(1)");
    const std::wstring result = check.Eof() ? std::wstring() : check.FieldText(0);
    if (result != L"ok") {
        throw CppSQLite3Exception(SQLITE_CORRUPT, platform::Format(L"%s is damaged: %s", file, result));
    }
}

} // namespace

int CppSQLite3DB::InitDatabase(bool checkSchema)
{
    const std::wstring folder = GetExeFolder() + L"/Data";
    if (!CreateFolder(folder)) {
        WriteLog(L"*** ERROR *** Cannot create the database folder %s", folder);
        return 0;
    }
    const std::wstring file = folder + L"/Vantrel.db";
    try {
        Open(file);
        CheckReadable(*this, file);
        (void)EnableWriteAheadLog();
    } catch (const CppSQLite3Exception& error) {
        // Nothing was written: the file stays as it was for the operator to look at.
        Close();
        ReportDatabaseError(error);
        if (error.ErrorCode() == SQLITE_NOTADB) {
            WriteLog(L"*** ERROR *** The database %s could not be opened with the configured key, or it is not a "
                     L"database",
                     file);
        } else {
            WriteLog(L"*** ERROR *** The database %s could not be opened", file);
        }
        return 0;
    }
    if (!checkSchema) {
        return 1;
    }
    try {
        CheckSchema(*this);
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        return 0;
    }
    // Every step runs even when an earlier one failed; a failed step fails the start.
    const int seeded[] = {SeedAdminMember(),   SeedMemberGroups(),   SeedDefaultPrice(),
                          SeedProductGroups(), SeedConfigDefaults(), SeedDefaultPcGroup()};
    for (const int result : seeded) {
        if (result == 0) {
            return 0;
        }
    }
    return 1;
}
