// The records store with its write-ahead log: the log files beside the database, reads in
// snapshots on read-only connections beside the writer, checkpoints, and the backup.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "records/Backup.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/ReadConnections.h"
#include "records/support/RecordsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Limit of the asserted waits for another thread. A reader that queues behind the writer then
// shows as a failed status after 20 seconds.
constexpr auto kBound = 20s;

// Appends to the whole name instead of replacing the extension, as SQLite does for its companion
// files: "Vantrel.db" and "-wal" give "Vantrel.db-wal". An empty suffix gives the file itself, so
// one loop can cover the database and its log files.
fs::path Beside(const fs::path& file, const char* suffix)
{
    return fs::path(file.native() + suffix);
}

// Gives 0 for a file that cannot be examined, so a missing log file fails the comparison with
// 0660.
unsigned Mode(const fs::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool Contains(const std::vector<unsigned char>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Reads through g_localDB, so the calling thread decides what is seen: the snapshot's state while
// a ReadSnapshot lives on it, the writer's otherwise. A result other than 1 becomes "(none)".
std::wstring ConfigValue(const std::wstring& key)
{
    GroupInfo entry;
    return g_localDB.ConfigGetByKey(key, entry) == 1 ? entry.desc : L"(none)";
}

// The legacy layouts of the codec settings: each runs with the log the same way.
struct CodecLayout {
    int legacy;
    int pageSize;
};

// Runs each test once per codec layout, on a database of its own. The folder's destructor closes
// g_localDB, so a test may leave it open.
class WriteAheadLogTest : public ::testing::TestWithParam<CodecLayout> {
protected:
    void SetUp() override
    {
        folder.WriteSettings("PW-LANTERNFOXES", GetParam().legacy, GetParam().pageSize);
        ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    }

    TempProgramFolder folder;
};

TEST_P(WriteAheadLogTest, LogFilesTakeTheDatabaseModeHoldOnlyCipherTextAndGoAtTheClose)
{
    ASSERT_TRUE(g_localDB.UsesWriteAheadLog());
    // The close removes the log, so the start below has to create both log files anew, under the
    // changed mode and mask.
    g_localDB.Close();
    const fs::path db = folder.DatabaseFile();
    ASSERT_FALSE(fs::exists(Beside(db, "-wal")));
    ASSERT_EQ(::chmod(db.c_str(), 0660), 0);
    // A mask of 002 leaves the wanted mode whole, as 0660 & ~002 is 0660, while the common 022
    // would make it 0640. The mask belongs to the whole process and is changed just for this
    // start.
    const mode_t umask = ::umask(002);
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    ::umask(umask);
    {
        // The block ends the query before the update that follows.
        CppSQLite3Query mode = g_localDB.ExecuteQuery(L"PRAGMA journal_mode");
        EXPECT_EQ(mode.FieldText(0), L"wal");
    }
    ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMessage", L"PLAINMARKER in the log"), 1);
    for (const char* suffix : {"-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(Mode(Beside(db, suffix)), 0660u);
    }
    const std::vector<unsigned char> log = ReadBytes(Beside(db, "-wal"));
    // An empty log would pass both searches below, so its size is checked first.
    EXPECT_GT(log.size(), 0u);
    EXPECT_FALSE(Contains(log, "PLAINMARKER"));
    EXPECT_FALSE(Contains(log, "TimeEndMessage"));

    // A copy of the three files is what a killed service leaves: the change is in it.
    const fs::path crashed = folder.Path() / "crashed";
    fs::create_directories(crashed);
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::copy_file(Beside(db, suffix), Beside(crashed / "Vantrel.db", suffix));
    {
        CppSQLite3DB copy;
        // Opening the copy makes SQLite replay the copied log, as the database file alone need not
        // hold the update yet.
        copy.Open((crashed / "Vantrel.db").wstring());
        EXPECT_EQ(copy.ExecuteScalar(L"SELECT count(*) FROM table_config WHERE config_value = 'PLAINMARKER in the log'"),
                  1);
    }

    g_localDB.Close();
    // The last connection to close moves the log into the database file and deletes it. The marker
    // now lies in that file, which is why it is searched for there too.
    EXPECT_FALSE(fs::exists(Beside(db, "-wal")));
    EXPECT_FALSE(fs::exists(Beside(db, "-shm")));
    EXPECT_FALSE(Contains(ReadBytes(db), "PLAINMARKER"));
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    // Shows that the close kept the change and did not just drop the log.
    EXPECT_EQ(ConfigValue(L"TimeEndMessage"), L"PLAINMARKER in the log");
}

// Two promises fix the order of the threads: the snapshot reads 11, this thread commits 12, then
// the snapshot reads again. Both reads give the old value, hence "11/11".
TEST_P(WriteAheadLogTest, SnapshotReadsBesideABusyWriterAndSeesOnlyWhatWasCommittedBeforeIt)
{
    ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"11"), 1);
    std::promise<void> snapshotRead;
    std::promise<void> changed;
    std::future<std::wstring> inside = std::async(std::launch::async, [&] {
        const ReadSnapshot reads(g_localDB);
        // SQLite fixes the view of a deferred read transaction at its first read, so this read
        // comes before the signal.
        const std::wstring before = ConfigValue(L"TimeEndMin");
        snapshotRead.set_value();
        changed.get_future().wait();
        // The writer's change after the snapshot began is not in it.
        return before + L"/" + ConfigValue(L"TimeEndMin");
    });
    ASSERT_EQ(snapshotRead.get_future().wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"12"), 1);
    changed.set_value();
    ASSERT_EQ(inside.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(inside.get(), L"11/11");

    // With the writer's operations lock held elsewhere, a snapshot still reads, and sees the change.
    const auto writerBusy = g_localDB.LockOperations();
    // Runs on another thread because this one holds the lock. The snapshot is a new one, so it
    // starts after the commit of 12.
    std::future<std::wstring> reader = std::async(std::launch::async, [] {
        const ReadSnapshot reads(g_localDB);
        return ConfigValue(L"TimeEndMin");
    });
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready) << "the read queued behind the writer";
    EXPECT_EQ(reader.get(), L"12");
}

// Packs two results into one number: the refused change gives 0 and the later one 1, so 0 * 10 + 1
// = 1. Had the snapshot let the first change through, the sum would be 11.
TEST_P(WriteAheadLogTest, ChangeInsideASnapshotIsRefusedAndTheWriterTakesItAfterwards)
{
    std::future<int> refused = std::async(std::launch::async, [] {
        ReadSnapshot reads(g_localDB);
        const int inside = g_localDB.ConfigUpdate(L"TimeEndMin", L"13");
        reads.End();
        // Ended early: the thread is back on the writer.
        return inside * 10 + g_localDB.ConfigUpdate(L"TimeIdleMin", L"14");
    });
    ASSERT_EQ(refused.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(refused.get(), 1);
    // The refused 13 left no trace, and the key still has the value it has in a new database.
    EXPECT_EQ(ConfigValue(L"TimeEndMin"), L"10");
    EXPECT_EQ(ConfigValue(L"TimeIdleMin"), L"14");
}

TEST_P(WriteAheadLogTest, BackupHoldsWhatOnlyTheLogHoldsAndIsOneFileOfItsOwn)
{
    // A snapshot held open keeps the checkpoint from moving the later change into the file.
    std::promise<void> held;
    std::promise<void> release;
    std::future<void> reader = std::async(std::launch::async, [&] {
        const ReadSnapshot reads(g_localDB);
        (void)ConfigValue(L"TimeEndMin");
        // Signalled after a first read, so the snapshot is in force before the change to 21 is
        // made.
        held.set_value();
        release.get_future().wait();
    });
    ASSERT_EQ(held.get_future().wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"21"), 1);
    // A checkpoint cannot move changes past the point an open reader still needs, so 21 stays in
    // the log and the call reports false.
    EXPECT_FALSE(g_localDB.Checkpoint()) << "the open snapshot should keep the change in the log";

    const fs::path copy = folder.Path() / "copy.db";
    // At this moment a plain copy of the database file would miss the 21.
    ASSERT_TRUE(g_localDB.BackupTo(copy.wstring()));
    release.set_value();
    reader.wait();
    // With the reader gone the checkpoint can finish. The log is then cut to length 0 but still
    // exists, as the database is open.
    EXPECT_TRUE(g_localDB.Checkpoint());
    EXPECT_EQ(fs::file_size(Beside(folder.DatabaseFile(), "-wal")), 0u);

    for (const char* suffix : {"-wal", "-shm", "-journal", ".part"})
        EXPECT_FALSE(fs::exists(Beside(copy, suffix))) << suffix;
    {
        CppSQLite3DB opened;
        opened.Open(copy.wstring());
        CppSQLite3Query mode = opened.ExecuteQuery(L"PRAGMA journal_mode");
        // A copy left in wal mode would get log files of its own as soon as it was opened and
        // read.
        EXPECT_EQ(mode.FieldText(0), L"delete");
        EXPECT_EQ(opened.ExecuteScalar(L"SELECT config_value FROM table_config WHERE config_key = 'TimeEndMin'"), 21);
        CppSQLite3Query check = opened.ExecuteQuery(L"PRAGMA integrity_check");
        EXPECT_EQ(check.FieldText(0), L"ok");
    }
    // Looked for once more, now that the copy has been opened and read.
    EXPECT_FALSE(fs::exists(Beside(copy, "-wal")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, WriteAheadLogTest,
                         ::testing::Values(CodecLayout{0, 0}, CodecLayout{1, 0}, CodecLayout{1, 1024}),
                         [](const ::testing::TestParamInfo<CodecLayout>& info) {
                             // Test names may hold just letters, digits and underscores and must
                             // differ, so the numbers are joined with words: {1, 1024} gives
                             // "Legacy1Page1024".
                             return "Legacy" + std::to_string(info.param.legacy) + "Page" +
                                    std::to_string(info.param.pageSize);
                         });

// Runs the automatic backup with a limit of 30 days against an old backup that has log files
// beside it.
TEST(WriteAheadLogCleanupTest, OldBackupGoesWithItsLogFilesAndTheLiveLogStays)
{
    TempProgramFolder folder;
    folder.WriteSettings("PW-LANTERNFOXES");
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"AutoBackupDB", L"1"), 1);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"AutoDeleteBackupDB", L"1"), 1);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"DeleteBackupDBAfter", L"30"), 1);
    const fs::path backups = folder.Path() / "Backup";
    fs::create_directories(backups);
    const fs::path old = backups / "Vantrel-20200101000000.db";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        WriteBytes(Beside(old, suffix), std::vector<unsigned char>(100, 1));
        // The date in the name and the file time of 400 days ago both lie beyond the limit, so the
        // backup is old by either measure.
        fs::last_write_time(Beside(old, suffix), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
    EXPECT_EQ(AutoBackupDatabase(), 1);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(Beside(old, suffix))) << suffix;
    // The live database is still open and may have committed changes that are just in its log, so
    // a cleanup by suffix alone would lose data.
    EXPECT_TRUE(fs::exists(Beside(folder.DatabaseFile(), "-wal")));
    EXPECT_TRUE(fs::exists(Beside(folder.DatabaseFile(), "-shm")));
}

} // namespace
