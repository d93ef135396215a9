/*
 * Checks what a start of the database does: InitDatabase creates the tables and default rows, adds
 * missing columns to an older layout, and refuses files it cannot read. The settings file supplies
 * the key, so its creation, permissions and parse errors are tested here as well. Each test works
 * in a temporary program folder but opens the database through the global g_localDB. A test
 * therefore prepares files first, calls InitDatabase, and closes g_localDB before it reads,
 * replaces or removes the database file. Calling InitDatabase again stands for a second start, and
 * Snapshot shows whether that start changed anything.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "records/ConfigEntries.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/RecordsSettings.h"
#include "records/support/RecordsTestSupport.h"

namespace {

// Tables a new database must contain. A table added to the schema needs an entry here and a higher
// count in NewDatabaseHasTheTablesAndDefaultRows.
const std::vector<std::wstring> kTables = {
    L"table_pc",      L"table_pc_group",      L"table_member",         L"table_member_group",
    L"table_price",   L"table_report",        L"table_product",        L"table_product_group",
    L"table_discount_point", L"table_order", L"table_config",
};

// Returns the first column of each row as text. Queries with several values join them with || into
// one column; since SQL makes the whole joined text NULL when one part is NULL, nullable columns
// must be tested with IS NULL or wrapped in ifnull.
std::vector<std::wstring> Strings(CppSQLite3DB& db, SqlText sql)
{
    std::vector<std::wstring> values;
    for (CppSQLite3Query rows = db.ExecuteQuery(sql); !rows.Eof(); rows.NextRow()) {
        values.push_back(rows.FieldText(0));
    }
    return values;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Everything a second start could change: the layout and the row counts.
std::vector<std::wstring> Snapshot(CppSQLite3DB& db)
{
    // Sorted by name, so that two snapshots can be compared element by element.
    std::vector<std::wstring> state = Strings(db, L"SELECT name || ': ' || sql FROM sqlite_master ORDER BY name");
    // Yields a single row with seven counts separated by commas. Changed values inside existing
    // rows do not show here, which is why tests read the settings they care about separately.
    for (const std::wstring& count : Strings(db, L"SELECT (SELECT count(*) FROM table_pc) || ',' || "
                                                 L"(SELECT count(*) FROM table_member) || ',' || "
                                                 L"(SELECT count(*) FROM table_member_group) || ',' || "
                                                 L"(SELECT count(*) FROM table_price) || ',' || "
                                                 L"(SELECT count(*) FROM table_product_group) || ',' || "
                                                 L"(SELECT count(*) FROM table_config) || ',' || "
                                                 L"(SELECT count(*) FROM table_pc_group)")) {
        state.push_back(count);
    }
    return state;
}

class SchemaTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so files are not shared between tests,
    // unlike g_localDB.
    TempProgramFolder folder;
};

TEST_F(SchemaTest, NewDatabaseHasTheTablesAndDefaultRows)
{
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    for (const std::wstring& table : kTables) {
        EXPECT_TRUE(g_localDB.TableExists(table)) << table;
    }
    // Together with the loop above this pins the exact set: the names are present and there is no
    // twelfth. The pattern leaves out SQLite's own tables, whose names begin with sqlite_.
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'table%'"),
              11);
    // LIMIT 0 fetches no rows but still gives the column names.
    const std::vector<std::wstring> memberColumns = ColumnNames(g_localDB, L"SELECT * FROM table_member LIMIT 0");
    // A new table lacks this column, while the upgrade of an older table adds it, so new and
    // upgraded layouts are not identical. Code that reads the column cannot count on it.
    EXPECT_FALSE(Contains(memberColumns, L"member_last_login"));
    EXPECT_TRUE(Contains(memberColumns, L"member_points"));

    // The photo is reduced to an IS NULL test, because joining the NULL itself would wipe out the
    // whole line. The balance reads 1.0 because SQLite writes a floating value with its decimal
    // part.
    EXPECT_EQ(Strings(g_localDB, L"SELECT member_id || ' ' || member_account || ' ' || member_password || ' ' || "
                                 L"member_balance || ' ' || member_group_name || ' ' || member_expire_time || ' ' || "
                                 L"member_is_active || ' ' || member_is_logined || ' ' || member_points || ' ' || "
                                 L"(member_photo IS NULL) FROM table_member"),
              (std::vector<std::wstring>{L"1 ADMIN a57192e74e384cdcf664db1ef115cd20 1.0 Admin 3001/01/01 1 0 0 1"}));
    EXPECT_EQ(Strings(g_localDB, L"SELECT member_group_id || ' ' || member_group_name || ' ' || member_group_desc FROM "
                                 L"table_member_group ORDER BY member_group_id"),
              (std::vector<std::wstring>{L"1 Admin Admin", L"2 Cashier Cashier", L"3 Member Member", L"4 Guest Guest"}));
    EXPECT_EQ(Strings(g_localDB, L"SELECT product_group_id || ' ' || product_group_name || ' ' || product_group_desc "
                                 L"FROM table_product_group ORDER BY product_group_id"),
              (std::vector<std::wstring>{L"1 Service Service", L"2 Food Food", L"3 Drink Drink", L"4 Other Other"}));
    EXPECT_EQ(Strings(g_localDB, L"SELECT pc_group_id || ' ' || pc_group_name || ' ' || pc_group_desc FROM table_pc_group"),
              (std::vector<std::wstring>{L"1 Default Default"}));

    // Builds |0|1|2| and so on up to |167|, one number for each of 7 times 24 hours. With a bar on
    // both sides of each number, a search for |1| cannot hit |11|.
    std::wstring week = L"|";
    for (int hour = 0; hour < 168; ++hour) {
        week += std::to_wstring(hour) + L"|";
    }
    // The three empty pairs of position columns show that no hour belongs to price 2, 3 or 4. The
    // hours of price 1 are compared separately below because of their length.
    EXPECT_EQ(Strings(g_localDB, L"SELECT price_id || ' ' || price_name || ' ' || price_price1 || ' ' || price_price2 || "
                                 L"' ' || price_price3 || ' ' || price_price4 || ' [' || price_price2_position || "
                                 L"price_price3_position || price_price4_position || '] ' || price_dynamic_enable || "
                                 L"' [' || price_dynamic_price || '] ' || price_round || ' ' || price_pc_group || ' ' || "
                                 L"price_member_group FROM table_price"),
              (std::vector<std::wstring>{L"1 Default 0.75 0.75 0.75 0.75 [] 0 [] 0.1 Default Default"}));
    EXPECT_EQ(Strings(g_localDB, L"SELECT price_price1_position FROM table_price"), (std::vector<std::wstring>{week}));

    // The default sound paths are absolute and depend on the program folder, so the expected text
    // has to be built at run time.
    const std::wstring sounds = (folder.Path() / "Sounds").wstring() + L"/";
    // The leading number is config_id, so this list pins the order in which defaults are inserted
    // as well as their values. A new default placed in the middle shifts the numbers after it.
    const std::vector<std::wstring> expected = {
        L"1 TimeButtonSetting=30,60,90,120,150,180",
        L"2 MoneyButtonSetting=5,10,15,20,25,30",
        L"3 MaxDisconnectTimeMin=30",
        L"4 CheckTimeEnd=1",
        L"5 TimeEndMin=10",
        L"6 TimeEndMessage=Your time is about to finish. Please save your work if you are going to leave yet or tell "
        L"operator that you would like to stay longer.",
        L"7 HideGameDisk=0",
        L"8 AfterCheckOut=0",
        L"9 CheckTimeIdle=1",
        L"10 TimeIdleMin=10",
        L"11 CheckNotifyLogin=0",
        L"12 NotifyLoginPath=" + sounds + L"Windows Logon Sound.wav",
        L"13 CheckNotifyLogout=0",
        L"14 NotifyLogoutPath=" + sounds + L"Windows Logoff Sound.wav",
        L"15 CheckNotifyWarning=0",
        L"16 NotifyWarningPath=" + sounds + L"notify.wav",
        L"17 AutoBackupDB=0",
        L"18 AutoDeleteBackupDB=0",
        L"19 DeleteBackupDBAfter=30",
        L"20 GraphicalColumn=10",
        L"21 GraphicalRow=30",
    };
    EXPECT_EQ(Strings(g_localDB, L"SELECT config_id || ' ' || config_key || '=' || config_value FROM table_config ORDER "
                                 L"BY config_id"),
              expected);
    // The file is read directly next, so the connection must have finished with it.
    g_localDB.Close();

    const std::vector<unsigned char> bytes = ReadBytes(folder.DatabaseFile());
    ASSERT_GE(bytes.size(), 16u);
    // An unencrypted SQLite file starts with these 15 characters and a zero byte, 16 bytes in all.
    // A different start shows that even the header is not stored in plain form.
    EXPECT_NE(std::memcmp(bytes.data(), "SQLite format 3", 16), 0);
}

TEST_F(SchemaTest, SecondStartChangesNothingAndKeepsChangedSettings)
{
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    // The key is written in lower case on purpose: the update must reach the row stored as
    // TimeEndMin.
    EXPECT_EQ(g_localDB.ConfigUpdate(L"timeendmin", L"15"), 1);
    const std::vector<std::wstring> before = Snapshot(g_localDB);
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    EXPECT_EQ(Snapshot(g_localDB), before);
    GroupInfo entry;
    // The default is 10, so reading 15 after the second start shows that filling in defaults does
    // not overwrite a changed value.
    ASSERT_EQ(g_localDB.ConfigGetByKey(L"TimeEndMin", entry), 1);
    EXPECT_EQ(entry.desc, L"15");

    // A row deleted by hand comes back with its default.
    g_localDB.Execute(L"DELETE FROM table_config WHERE config_key = 'GraphicalRow'");
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    GroupInfo restored;
    ASSERT_EQ(g_localDB.ConfigGetByKey(L"GraphicalRow", restored), 1);
    EXPECT_EQ(restored.desc, L"30");
    // The deleted row had the last id, 21. The restored one gets 22 because the id is not reused,
    // and this also shows that the starts in between used up no ids. The row count is back at 21.
    EXPECT_EQ(restored.id, 22);
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_config"), 21);
}

TEST_F(SchemaTest, ConfigEntriesMatchKeysWithoutCaseAndNeverAddKeys)
{
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    GroupInfo entry;
    ASSERT_EQ(g_localDB.ConfigGetByKey(L"hidegamedisk", entry), 1);
    EXPECT_EQ(entry.id, 7);
    // The lookup ignores case, but the name comes back in its stored spelling.
    EXPECT_EQ(entry.name, L"HideGameDisk");
    EXPECT_EQ(entry.desc, L"0");

    // Updating an unknown key returns 1 although no row changed, so a caller cannot use the result
    // to learn whether the key exists.
    EXPECT_EQ(g_localDB.ConfigUpdate(L"NoSuchKey", L"1"), 1);
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_config"), 21);
    GroupInfo missing;
    // Here the result does tell: 0 means no such key, with id -1 and an empty name in the entry.
    EXPECT_EQ(g_localDB.ConfigGetByKey(L"NoSuchKey", missing), 0);
    EXPECT_EQ(missing.id, -1);
    EXPECT_EQ(missing.name, L"");

    // Values are bound, so quotes are plain text.
    EXPECT_EQ(g_localDB.ConfigUpdate(L"TimeEndMessage", L"It's time'; DROP TABLE table_config; --"), 1);
    ASSERT_EQ(g_localDB.ConfigGetByKey(L"TimeEndMessage", entry), 1);
    EXPECT_EQ(entry.desc, L"It's time'; DROP TABLE table_config; --");

    // This object was never opened. Both calls must report that with 0, the same value that a
    // missing key gives on reading.
    CppSQLite3DB closed;
    EXPECT_EQ(closed.ConfigUpdate(L"HideGameDisk", L"1"), 0);
    EXPECT_EQ(closed.ConfigGetByKey(L"HideGameDisk", missing), 0);

    // Several keys in one read match as single reads do, the first row of a key winning.
    ExecuteBound(g_localDB, L"INSERT INTO table_config (config_key, config_value) VALUES ('HIDEGAMEDISK', ?)",
                 std::wstring(L"9"));
    // The keys are in neither table order nor stored spelling, and one is unknown, because results
    // must line up with this array by position.
    const std::wstring_view keys[] = {L"timeendmessage", L"NoSuchKey", L"HideGameDisk"};
    // The outer optional tells whether the read worked at all, the inner one whether that key has
    // a row. Keeping them apart lets a caller avoid taking a failed read for missing settings.
    const std::optional<std::vector<std::optional<std::wstring>>> values = ReadConfigTexts(g_localDB, keys);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[0], L"It's time'; DROP TABLE table_config; --");
    EXPECT_EQ((*values)[1], std::nullopt);
    EXPECT_EQ((*values)[2], L"0");
    // A read that failed is not a read of missing keys.
    EXPECT_EQ(ReadConfigTexts(closed, keys), std::nullopt);
}

TEST_F(SchemaTest, OlderLayoutGetsItsMissingColumnsOnce)
{
    {
        // Lives in its own block so that it is gone before g_localDB opens the same file.
        CppSQLite3DB old;
        // SQLite creates a missing file but not a missing folder.
        std::filesystem::create_directories(folder.DatabaseFile().parent_path());
        old.Open(folder.DatabaseFile().wstring());
        // PC_MAC is in capitals because SQLite treats column names without regard to case. An
        // upgrade that compared names exactly would try to add pc_mac and fail on a duplicate
        // column.
        old.Execute(L"CREATE TABLE table_pc (pc_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, pc_ip TEXT NOT NULL, "
                    L"pc_name TEXT NOT NULL, PC_MAC TEXT NOT NULL)");
        old.Execute(L"INSERT INTO table_pc (pc_ip, pc_name, PC_MAC) VALUES ('10.0.0.5', 'PC-05', 'AA')");
        old.Execute(L"CREATE TABLE table_member (member_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                    L"member_account TEXT COLLATE NOCASE NOT NULL, member_password TEXT NOT NULL)");
        old.Execute(L"INSERT INTO table_member (member_account, member_password) VALUES ('admin', 'x')");
        old.Execute(L"CREATE TABLE table_price (price_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                    L"price_name TEXT COLLATE NOCASE NOT NULL, price_price1 FLOAT NOT NULL)");
        // There is a price but none called Default, so the start has to add that row beside this
        // one instead of taking the table as already filled.
        old.Execute(L"INSERT INTO table_price (price_name, price_price1) VALUES ('Night', 0.5)");
        old.Execute(L"CREATE TABLE table_report (report_date TEXT NOT NULL, report_account TEXT NOT NULL)");
        old.Execute(L"INSERT INTO table_report (report_date, report_account) VALUES ('2016-01-01 10:00:00', 'a')");
    }
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);

    const std::vector<std::wstring> pc = ColumnNames(g_localDB, L"SELECT * FROM table_pc LIMIT 0");
    // Four old columns plus fourteen added ones. PC_MAC keeps its spelling and is counted once.
    EXPECT_EQ(pc.size(), 18u);
    EXPECT_TRUE(Contains(pc, L"PC_MAC"));
    EXPECT_FALSE(Contains(pc, L"pc_mac"));
    // Existing rows take the defaults of the added columns: group Default, status 0, empty account
    // and comment, balance 0.0. SQLite refuses to add a NOT NULL column without a non-null
    // default, so each such column needs one.
    EXPECT_EQ(Strings(g_localDB, L"SELECT pc_group || '|' || pc_status || '|' || pc_login_account || '|' || pc_comment "
                                 L"|| '|' || pc_balance FROM table_pc"),
              (std::vector<std::wstring>{L"Default|0|||0.0"}));
    // The added columns carry their definitions, in the migration order (pc_netmask before pc_status).
    EXPECT_EQ(Strings(g_localDB, L"SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') "
                                 L"FROM pragma_table_info('table_pc') WHERE cid >= 4 AND cid <= 6"),
              (std::vector<std::wstring>{L"pc_netmask TEXT 1 ''", L"pc_status INTEGER 1 0", L"pc_gateway TEXT 1 ''"}));
    EXPECT_EQ(Strings(g_localDB, L"SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') "
                                 L"FROM pragma_table_info('table_pc') WHERE name = 'pc_group'"),
              (std::vector<std::wstring>{L"pc_group TEXT 1 'Default'"}));

    const std::vector<std::wstring> member = ColumnNames(g_localDB, L"SELECT * FROM table_member LIMIT 0");
    EXPECT_EQ(member.size(), 16u);
    EXPECT_TRUE(Contains(member, L"member_last_login"));
    EXPECT_TRUE(Contains(member, L"member_points"));
    // "admin" in lower case is the administrator: no second row.
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_member"), 1);

    EXPECT_EQ(ColumnNames(g_localDB, L"SELECT * FROM table_price LIMIT 0").size(), 17u);
    // The old row gets price_price2 0.0 from the column default, while the newly inserted Default
    // row gets 0.75. An upgraded price is thus not given the values of the default price.
    EXPECT_EQ(Strings(g_localDB, L"SELECT price_name || ' ' || price_round || ' ' || price_pc_group || ' ' || "
                                 L"price_price2 FROM table_price ORDER BY price_id"),
              (std::vector<std::wstring>{L"Night 0.1 Default 0.0", L"Default 0.1 Default 0.75"}));
    // Two old columns plus five added ones.
    EXPECT_EQ(ColumnNames(g_localDB, L"SELECT * FROM table_report LIMIT 0").size(), 7u);
    EXPECT_EQ(Strings(g_localDB, L"SELECT report_event || '|' || report_money || '|' || report_description FROM "
                                 L"table_report"),
              (std::vector<std::wstring>{L"|0.0|"}));

    // The snapshot is taken after the upgrade, so an equal one later shows that a further start
    // finds nothing left to add.
    const std::vector<std::wstring> before = Snapshot(g_localDB);
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    EXPECT_EQ(Snapshot(g_localDB), before);
}

// A file that cannot be read as the database fails the start and stays exactly as it was.
struct BadFileCase {
    const char* name;
    // Puts the unusable file in place. It runs inside the test, on that test's own folder.
    void (*make)(TempProgramFolder& folder);
    // Part of the log text expected after the failed start. It separates a file that does not open
    // with the key from one that opens but is damaged.
    const char* logged;
};

// Creates a real database under one key and then changes the settings, so the next start reads a
// key that does not fit. The close in between makes that start open the file anew. A failing
// ASSERT leaves only this helper, not the test that called it.
void MakeWithOtherKey(TempProgramFolder& folder)
{
    folder.WriteSettings("PW-OTHERKEYABCDE");
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    g_localDB.Close();
    folder.WriteSettings("PW-LANTERNFOXES");
}

void MakeNonDatabase(TempProgramFolder& folder)
{
    std::filesystem::create_directories(folder.DatabaseFile().parent_path());
    // 8192 bytes give the file the length of two 4096-byte blocks, so its size alone does not give
    // it away.
    std::vector<unsigned char> text(8192, 'x');
    WriteBytes(folder.DatabaseFile(), text);
}

void MakeDamaged(TempProgramFolder& folder)
{
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    g_localDB.Close();
    std::vector<unsigned char> bytes = ReadBytes(folder.DatabaseFile());
    // The change below falls in the third block of 4096 bytes, so the file must be longer than
    // 12288 bytes.
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // Changes bytes 8200 to 8791 and leaves the first block alone. The key is therefore still
    // accepted and the start has to find the damage itself. XOR with a value other than zero is
    // certain to alter each byte.
    for (size_t i = 2 * 4096 + 8; i < 2 * 4096 + 600; ++i) {
        bytes[i] ^= 0x5a;
    }
    WriteBytes(folder.DatabaseFile(), bytes);
}

// Uses the SQLite library directly, without a key, because the file has to be a valid but
// unencrypted database.
void MakePlainDatabase(TempProgramFolder& folder)
{
    std::filesystem::create_directories(folder.DatabaseFile().parent_path());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(folder.DatabaseFile().c_str(), &raw), SQLITE_OK);
    // SQLite writes nothing to a new file until something is stored. Without this table the file
    // would stay empty and the test would stop at its check for that.
    sqlite3_exec(raw, "CREATE TABLE table_pc (pc_id INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

// Shared by three cases: with another key, with no database at all, or with an unencrypted one,
// the start logs the same message.
constexpr const char* kWrongKeyLine = "cannot be opened with the DatabaseKey in";

class BadDatabaseFileTest : public ::testing::TestWithParam<BadFileCase> {
protected:
    TempProgramFolder folder;
};

TEST_P(BadDatabaseFileTest, FailsTheStartAndLeavesTheFileUntouched)
{
    GetParam().make(folder);
    // Read after the file is prepared and before the start, so the comparison below covers just
    // what the failed start did.
    const std::vector<unsigned char> before = ReadBytes(folder.DatabaseFile());
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(g_localDB.InitDatabase(true), 0);
    EXPECT_FALSE(g_localDB.IsOpen());
    EXPECT_EQ(ReadBytes(folder.DatabaseFile()), before);
    // A rollback journal beside the file would be a sign that a write had been begun.
    EXPECT_FALSE(std::filesystem::exists(folder.DatabaseFile().string() + "-journal"));
    EXPECT_NE(folder.LogText().find(GetParam().logged), std::string::npos) << folder.LogText();
}

INSTANTIATE_TEST_SUITE_P(Files, BadDatabaseFileTest,
                         ::testing::Values(BadFileCase{"OtherKey", MakeWithOtherKey, kWrongKeyLine},
                                           BadFileCase{"NotADatabase", MakeNonDatabase, kWrongKeyLine},
                                           BadFileCase{"Damaged", MakeDamaged, "is damaged"},
                                           BadFileCase{"Unencrypted", MakePlainDatabase, kWrongKeyLine}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks only the form, 32 lower-case hexadecimal digits. That is enough to tell a generated key
// from the fixed one, which has capitals and a hyphen.
bool IsRandomKey(const std::string& key)
{
    return key.size() == 32 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(SchemaTest, SettingsFileIsCreatedForItsOwnerOnlyAndNarrowed)
{
    const std::filesystem::path file = folder.Path() / "RecordsStore.ini";
    ASSERT_FALSE(std::filesystem::exists(file));
    // Loading has a side effect: with no settings file present, it writes one that holds the new
    // key.
    const RecordsSettings settings = LoadRecordsSettings();
    // A new installation: no database yet, so no copy of the program knows the key.
    EXPECT_TRUE(IsRandomKey(settings.databaseKey)) << settings.databaseKey;
    // A second load must read the key back. A key generated anew each time would not open the
    // database made with the first.
    EXPECT_EQ(LoadRecordsSettings().databaseKey, settings.databaseKey);
    EXPECT_EQ(settings.defaultAdminPassword, L"qovet");
    EXPECT_EQ(settings.cipherLegacy, 0);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0600 lets only the owner read
    // and write, which matters because the file contains the database key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ::chmod(file.c_str(), 0644);
    LoadRecordsSettings();
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// What decides is whether a database file exists: with one, a missing key must become the fixed
// key, because a random one could not open data already written. Whether the settings file is
// absent or merely lacks the key makes no difference.
TEST_F(SchemaTest, AnExistingDatabaseKeepsItsKeyAndANewOneGetsARandomKey)
{
    struct Case {
        const char* name;
        bool databaseExists;
        const char* settings; // nullptr: no file
        bool randomKey;
    };
    const Case cases[] = {
        {"new installation", false, nullptr, true},
        {"new installation, file without a key", false, "[RecordsStore]\r\nBusyTimeout=100\r\n", true},
        {"existing database, no file", true, nullptr, false},
        {"existing database, file without a key", true, "[RecordsStore]\r\nBusyTimeout=100\r\n", false},
    };
    const std::filesystem::path file = folder.Path() / "RecordsStore.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each load leaves a settings file with a key behind, so both the file and the data folder
        // must go before the next case.
        std::filesystem::remove(file);
        std::filesystem::remove_all(folder.Path() / "Data");
        if (c.databaseExists) {
            std::filesystem::create_directories(folder.Path() / "Data");
            // One byte is enough, since only the presence of the file counts when the key is
            // chosen. The temporary stream closes at the end of the statement, before the settings
            // are loaded.
            std::ofstream(folder.Path() / "Data" / "Vantrel.db") << "x";
        }
        if (c.settings)
            std::ofstream(file) << c.settings;
        const RecordsSettings settings = LoadRecordsSettings();
        EXPECT_TRUE(settings.fileProblem.empty()) << platform::ToUtf8(settings.fileProblem);
        if (c.randomKey)
            EXPECT_TRUE(IsRandomKey(settings.databaseKey)) << settings.databaseKey;
        else
            EXPECT_EQ(settings.databaseKey, "PW-LANTERNFOXES");
        // The key is kept: the next read gives the same one.
        EXPECT_EQ(LoadRecordsSettings().databaseKey, settings.databaseKey);
    }
}

TEST_F(SchemaTest, ASettingsFileThatCannotBeReadStopsTheOpen)
{
    const std::filesystem::path file = folder.Path() / "RecordsStore.ini";
    // Line numbers in the messages count from 1 and include the section line. When editing the
    // byte escapes, note that a hex escape takes in following hex digits; these end correctly
    // because g and K are none.
    const struct {
        const char* content;
        const char* problem;
    } cases[] = {
        {"DatabaseKey=abc\r\n", "has no section [RecordsStore]"},
        {"[RecordsStore]\r\nDatabaseKey=abc\r\n\x01\x02garbage\r\n", "line 3 is not a setting"},
        {"[RecordsStore]\r\nDatabase\xff\xfeKey=abc\r\n", "line 2 is not a setting"},
    };
    for (const auto& c : cases) {
        // Binary mode keeps the bytes as written, and trunc removes the content of the previous
        // case.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        const RecordsSettings settings = LoadRecordsSettings();
        EXPECT_NE(platform::ToUtf8(settings.fileProblem).find(c.problem), std::string::npos)
            << platform::ToUtf8(settings.fileProblem);
        // The start must stop before it creates anything: a database made now would be encrypted
        // with a key the user did not set.
        EXPECT_EQ(g_localDB.InitDatabase(true), 0) << c.problem;
        EXPECT_FALSE(std::filesystem::exists(folder.DatabaseFile())) << c.problem;
    }
}

TEST_F(SchemaTest, ValuesThatAreNoNumbersAreLoggedOnceWithTheValueUsed)
{
    std::ofstream(folder.Path() / "RecordsStore.ini")
        << "[RecordsStore]\r\nDatabaseKey=abc\r\nCipherLegacy=banana\r\nBusyTimeout=abc\r\n";
    // Loads three times because the settings can be read repeatedly in one run, and the same
    // complaint should not fill the log.
    for (int i = 0; i < 3; ++i) {
        const RecordsSettings settings = LoadRecordsSettings();
        EXPECT_EQ(settings.cipherLegacy, 0);
        EXPECT_EQ(settings.busyTimeoutMs, 0);
    }
    const std::string log = folder.LogText();
    for (const char* line : {"CipherLegacy=banana in ", "BusyTimeout=abc in "}) {
        const size_t first = log.find(line);
        ASSERT_NE(first, std::string::npos) << log;
        // Searching on from just behind the first hit finds a second one if the line was logged
        // twice.
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    }
    EXPECT_NE(log.find("is not a number; 0 is used"), std::string::npos) << log;
}

} // namespace

namespace {

TEST_F(SchemaTest, AnEmptyOrUnreadableDatabaseIsSetAsideWhileBackupsExist)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool folderInstead; // a folder where the file should be: it cannot be read as one
        // Backups are what decides for an empty file: with them it is taken as lost data and the
        // start fails, without them it simply becomes a new database.
        bool backups;
        bool opens;
    };
    const Case cases[] = {
        {"empty file, backups", false, true, false},
        {"folder, backups", true, true, false},
        {"empty file, no backup: a new database", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case of the loop leaves the database open, and an earlier test may have done so
        // too. It must be closed before its folder is removed.
        g_localDB.Close();
        fs::remove_all(folder.Path() / "Data");
        fs::remove_all(folder.Path() / "Backup");
        fs::create_directories(folder.Path() / "Data");
        if (c.folderInstead)
            fs::create_directories(folder.DatabaseFile());
        else
            std::ofstream(folder.DatabaseFile()).flush();
        // Backup names carry date and time, so sorting by name sorts by age. The files are written
        // moments apart in that order, and their contents are not databases; only the names matter
        // to this test.
        if (c.backups) {
            fs::create_directories(folder.Path() / "Backup");
            std::ofstream(folder.Path() / "Backup" / "Vantrel-20260101120000.db") << "older";
            std::ofstream(folder.Path() / "Backup" / "Vantrel-20261224180000.db") << "newer";
        }
        std::wstring failure;
        // The second argument receives the text meant for the user, and it stays empty when the
        // start succeeds.
        EXPECT_EQ(g_localDB.InitDatabase(true, &failure), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_TRUE(failure.empty()) << platform::ToUtf8(failure);
            continue;
        }
        const std::string text = platform::ToUtf8(failure);
        // The message must name the later of the two backups, 20261224180000 rather than
        // 20260101120000, so that the user knows which one to restore.
        EXPECT_NE(text.find("Vantrel-20261224180000.db"), std::string::npos) << text;
        EXPECT_NE(text.find("set aside as"), std::string::npos) << text;
        // The unusable file is kept under another name, and no new database took its place.
        EXPECT_FALSE(fs::exists(folder.DatabaseFile()));
        int setAside = 0;
        // Counts entries by the start of their name, since the rest of it is not fixed. Exactly
        // one is expected, for a folder in place of the file as well as for an empty file.
        for (const auto& entry : fs::directory_iterator(folder.Path() / "Data"))
            setAside += entry.path().filename().string().starts_with("Vantrel.db.unusable-") ? 1 : 0;
        EXPECT_EQ(setAside, 1);
    }
    // The last case succeeded and left the database open, so it is closed before the fixture and
    // its folder go away.
    g_localDB.Close();
}

} // namespace
