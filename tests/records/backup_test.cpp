/*
 * Checks copies taken from an open database, and the backup at stop that also clears out old
 * backups. The fixture opens the shared g_localDB in a fresh folder, and AutoBackupDatabase puts
 * its files into the Backup folder below it. Rows of the configuration table decide whether a copy
 * is made and which old ones go, while the settings written to the folder decide the page layout.
 * Some tests change those settings while the database is open, so that the copy's target no longer
 * fits its source. Good copies are opened again and their rows counted.
 */
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/Backup.h"
#include "records/CppSQLite3DB.h"
#include "records/support/RecordsTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Gives an empty set for a folder that is missing or unreadable: the error_code forms do not
// throw, and an error ends the loop with the names found so far.
std::set<std::string> BackupNames(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

class BackupTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so no test works on a
    // database that did not open.
    void SetUp() override { ASSERT_EQ(g_localDB.InitDatabase(true), 1); }

    fs::path BackupFolder() const { return folder.Path() / "Backup"; }

    // An old backup whose last write lies the given number of days back.
    void MakeOldBackup(const std::string& name, int daysAgo) const
    {
        fs::create_directories(BackupFolder());
        WriteBytes(BackupFolder() / name, std::vector<unsigned char>(100, 1));
        // Set after the write, which would otherwise renew the time. The extra hour keeps the age
        // off the exact day limit: 31 days become 745 hours, clearly more than 30 days.
        fs::last_write_time(BackupFolder() / name,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo + 1));
    }

    // A failed ASSERT leaves only this helper; the test is marked as failed but goes on.
    void SetConfig(const std::wstring& autoBackup, const std::wstring& autoDelete, const std::wstring& days)
    {
        ASSERT_EQ(g_localDB.ConfigUpdate(L"AutoBackupDB", autoBackup), 1);
        ASSERT_EQ(g_localDB.ConfigUpdate(L"AutoDeleteBackupDB", autoDelete), 1);
        ASSERT_EQ(g_localDB.ConfigUpdate(L"DeleteBackupDBAfter", days), 1);
    }

    // Built before SetUp runs, so it is in place when the database is opened, and each test gets
    // its own.
    TempProgramFolder folder;
};

TEST_F(BackupTest, CopyTakenWhileThreadsWriteHoldsEveryEarlierRow)
{
    g_localDB.Execute(L"CREATE TABLE load (id INTEGER PRIMARY KEY, thread INTEGER, payload TEXT)");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // The row limit ends the writers even if the stop flag comes late.
            for (int i = 0; i < 20000 && !stop; ++i) {
                try {
                    CppSQLite3Statement insert = g_localDB.CompileStatement(L"INSERT INTO load (thread, payload) VALUES (?, ?)");
                    insert.BindInt(1, t);
                    insert.BindText(2, std::wstring(200, L'p'));
                    insert.Execute();
                } catch (const CppSQLite3Exception&) {
                    // An exception leaving a thread's function would end the whole program, so
                    // failures are counted and checked after the join.
                    ++failures;
                }
            }
        });
    }
    // Wait (bounded) until the writers have committed some rows.
    for (int i = 0; i < 2000 && g_localDB.ExecuteScalar(L"SELECT count(*) FROM load") < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Rows are only added, so the ids run from 1 without gaps and the highest is also their
    // number. If it is 230 here, the copy must hold all 230 rows with ids up to 230; later rows
    // may or may not be in it.
    const int committedBefore = g_localDB.ExecuteScalar(L"SELECT max(id) FROM load");
    const fs::path copy = folder.Path() / "copy.db";
    // Only stored for now: an ASSERT that returned before the join would destroy running threads,
    // which ends the program.
    const bool written = g_localDB.BackupTo(copy.wstring());
    stop = true;
    for (std::thread& writer : writers) {
        writer.join();
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(fs::exists(copy.string() + ".part"));

    CppSQLite3DB opened;
    opened.Open(copy.wstring());
    CppSQLite3Query check = opened.ExecuteQuery(L"PRAGMA integrity_check");
    EXPECT_EQ(check.FieldText(0), L"ok");
    EXPECT_EQ(opened.ExecuteScalar(L"SELECT count(*) FROM load WHERE id <= ?", committedBefore), committedBefore);
    // The copy must hold the whole database, not just the table under load.
    EXPECT_EQ(opened.ExecuteScalar(L"SELECT count(*) FROM table_config"), 21);
}

TEST_F(BackupTest, CopyOfASmallPageSourceRestoresOverTheLiveFile)
{
    const fs::path small = folder.Path() / "small.db";
    {
        CppSQLite3DB source;
        source.Open(small.wstring());
        // Must come before the first table, because SQLite fixes the page size when it creates the
        // file's content.
        source.Execute(L"PRAGMA page_size = 1024");
        source.Execute(L"CREATE TABLE t (x TEXT)");
        for (int i = 0; i < 50; ++i) {
            source.Execute(L"INSERT INTO t (x) VALUES (hex(randomblob(100)))");
        }
        ASSERT_EQ(source.ExecuteScalar(L"PRAGMA page_size"), 1024);
        ASSERT_TRUE(source.BackupTo((folder.Path() / "small-copy.db").wstring()));
    }
    // A restore copies a backup byte for byte over the live file.
    g_localDB.Close();
    // The live file still exists after Close, so the copy needs leave to overwrite it.
    fs::copy_file(folder.Path() / "small-copy.db", folder.DatabaseFile(), fs::copy_options::overwrite_existing);
    CppSQLite3DB restored;
    restored.Open(folder.DatabaseFile().wstring());
    EXPECT_EQ(restored.ExecuteScalar(L"SELECT count(*) FROM t"), 50);
    CppSQLite3Query check = restored.ExecuteQuery(L"PRAGMA integrity_check");
    EXPECT_EQ(check.FieldText(0), L"ok");
}

TEST_F(BackupTest, FailedCopyReportsFailureAndLeavesNoFile)
{
    // No such folder.
    const fs::path missing = folder.Path() / "no-such-folder" / "copy.db";
    bool written = true;
    // Failure may come back as false or as an exception. Both count here, so only a reported
    // success fails the test.
    try {
        written = g_localDB.BackupTo(missing.wstring());
    } catch (const CppSQLite3Exception&) {
        written = false;
    }
    EXPECT_FALSE(written);
    // The missing parent folder must not be created on the way.
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    // An existing file is never overwritten.
    const fs::path existing = folder.Path() / "existing.db";
    WriteBytes(existing, {1, 2, 3});
    EXPECT_FALSE(g_localDB.BackupTo(existing.wstring()));
    EXPECT_EQ(ReadBytes(existing), (std::vector<unsigned char>{1, 2, 3}));

    // A target keyed with another page layout cannot take the copy.
    folder.WriteSettings("PW-LANTERNFOXES", 1, 1024);
    const fs::path other = folder.Path() / "other.db";
    // The open source keeps the layout it was opened with, while the new target takes the changed
    // settings, so the two page sizes differ.
    EXPECT_THROW((void)g_localDB.BackupTo(other.wstring()), CppSQLite3Exception);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(other.string() + ".part"));

    CppSQLite3DB closed;
    EXPECT_THROW((void)closed.BackupTo(other.wstring()), CppSQLite3Exception);
}

TEST_F(BackupTest, StopBackupKeepsAndDeletesAsTheSettingsSay)
{
    // Each case starts with backups 400, 31 and 1 days old. A limit of 0 deletes all three and 30
    // deletes the first two; the largest int and -1 delete none. With AutoBackupDB at 0 nothing is
    // copied, and nothing is deleted either, although deletion is switched on.
    const struct {
        const wchar_t* autoBackup;
        const wchar_t* autoDelete;
        const wchar_t* days;
        size_t newFiles;
        std::set<std::string> oldKept;
    } cases[] = {
        {L"1", L"1", L"0", 1, {}},
        {L"0", L"1", L"0", 0, {"Vantrel-20200101000000.db", "Vantrel-20200102000000.db", "Vantrel-20200103000000.db"}},
        {L"1", L"0", L"0", 1, {"Vantrel-20200101000000.db", "Vantrel-20200102000000.db", "Vantrel-20200103000000.db"}},
        {L"1", L"1", L"30", 1, {"Vantrel-20200103000000.db"}},
        {L"1", L"1", L"2147483647", 1,
         {"Vantrel-20200101000000.db", "Vantrel-20200102000000.db", "Vantrel-20200103000000.db"}},
        {L"1", L"1", L"-1", 1, {"Vantrel-20200101000000.db", "Vantrel-20200102000000.db", "Vantrel-20200103000000.db"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "AutoBackupDB " << c.autoBackup << " AutoDeleteBackupDB " << c.autoDelete
                                        << " DeleteBackupDBAfter " << c.days);
        fs::remove_all(BackupFolder());
        MakeOldBackup("Vantrel-20200101000000.db", 400);
        MakeOldBackup("Vantrel-20200102000000.db", 31);
        MakeOldBackup("Vantrel-20200103000000.db", 1);
        // As old as the oldest backup but not named like one, so it must survive even a limit of
        // 0.
        MakeOldBackup("notes.txt", 400);
        SetConfig(c.autoBackup, c.autoDelete, c.days);

        // The result is 1 in every case, also where the settings ask for no backup.
        EXPECT_EQ(AutoBackupDatabase(), 1);

        std::set<std::string> names = BackupNames(BackupFolder());
        // erase returns how many names it removed, so this checks that the file is there and takes
        // it off the list.
        EXPECT_EQ(names.erase("notes.txt"), 1u);
        std::set<std::string> added;
        for (const std::string& name : names) {
            // An old backup that should have been deleted also lands here and makes the count too
            // high: one left over in the first case gives 2 instead of 1.
            if (!c.oldKept.contains(name)) {
                added.insert(name);
            }
        }
        for (const std::string& kept : c.oldKept) {
            EXPECT_TRUE(names.contains(kept)) << kept;
        }
        ASSERT_EQ(added.size(), c.newFiles);
        if (c.newFiles == 1) {
            const std::string name = *added.begin();
            // Only the length is compared, as the digits depend on the time of the run.
            EXPECT_EQ(name.size(), std::string("Vantrel-20200101000000.db").size()) << name;
            CppSQLite3DB copy;
            copy.Open((BackupFolder() / name).wstring());
            EXPECT_EQ(copy.ExecuteScalar(L"SELECT count(*) FROM table_config"), 21);
            copy.Close();
            fs::remove(BackupFolder() / name);
        }
    }
}

// Does without the fixture, whose SetUp would open the database before the legacy setting is
// written.
TEST(LegacyBackupTest, CopyOfALegacyLayoutDatabaseKeepsTheLayout)
{
    TempProgramFolder folder;
    folder.WriteSettings("PW-LANTERNFOXES", 1);
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"AutoBackupDB", L"1"), 1);
    EXPECT_EQ(AutoBackupDatabase(), 1);
    const std::set<std::string> names = BackupNames(folder.Path() / "Backup");
    ASSERT_EQ(names.size(), 1u);
    const fs::path copy = folder.Path() / "Backup" / *names.begin();
    // The legacy layout encrypts the whole first page: no plain page size at bytes 16-17.
    for (const fs::path& file : {folder.DatabaseFile(), copy}) {
        const std::vector<unsigned char> bytes = ReadBytes(file);
        ASSERT_GE(bytes.size(), 24u);
        // Bytes 16 and 17 are the page size with the high byte first, so 0x10 0x00 means 4096, and
        // byte 21 is 0x40 in a plain SQLite header. One encrypted byte may match by chance, so all
        // three are tested together.
        EXPECT_FALSE(bytes[16] == 0x10 && bytes[17] == 0x00 && bytes[21] == 0x40) << file;
    }
    CppSQLite3DB opened;
    opened.Open(copy.wstring());
    EXPECT_EQ(opened.ExecuteScalar(L"SELECT count(*) FROM table_config"), 21);
}

TEST_F(BackupTest, FailedStopBackupKeepsTheOldBackups)
{
    MakeOldBackup("Vantrel-20200101000000.db", 400);
    // With a limit of 0 the old file would be deleted after a successful copy, so its survival
    // below shows that deletion depends on the copy.
    SetConfig(L"1", L"1", L"0");
    // The copy cannot be taken: its target would use another page layout than the live file.
    folder.WriteSettings("PW-LANTERNFOXES", 1, 1024);
    // A failed copy still gives 1; the closed database at the end gives 0.
    EXPECT_EQ(AutoBackupDatabase(), 1);
    EXPECT_EQ(BackupNames(BackupFolder()), (std::set<std::string>{"Vantrel-20200101000000.db"}));

    g_localDB.Close();
    EXPECT_EQ(AutoBackupDatabase(), 0);
}

} // namespace
