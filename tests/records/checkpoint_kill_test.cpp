// A process killed (SIGKILL) while it copies a large write-ahead log into the database file:
// at the next open every committed row is there and the file is whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "records/CppSQLite3DB.h"
#include "records/support/RecordsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBatches = 120;
constexpr int kRowsPerBatch = 100;
constexpr int kPayloadBytes = 2000; // about 25 MB of log in all
constexpr auto kBound = std::chrono::seconds(120);

// The child: fills the log without copying it back, reports each commit, then checkpoints.
[[noreturn]] void FillLogAndCheckpoint(int report)
{
    int code = 0;
    try {
        if (g_localDB.InitDatabase(true) != 1 || !g_localDB.UsesWriteAheadLog())
            _exit(2);
        (void)g_localDB.ExecuteQuery(L"PRAGMA wal_autocheckpoint = 0");
        g_localDB.Execute(L"CREATE TABLE IF NOT EXISTS filler (batch INTEGER, payload BLOB)");
        for (int batch = 0; batch < kBatches; ++batch) {
            g_localDB.Execute(L"BEGIN IMMEDIATE");
            CppSQLite3Statement insert = g_localDB.CompileStatement(L"INSERT INTO filler VALUES (?, randomblob(?))");
            for (int row = 0; row < kRowsPerBatch; ++row) {
                insert.BindInt(1, batch);
                insert.BindInt(2, kPayloadBytes);
                insert.Execute();
            }
            g_localDB.Execute(L"COMMIT");
            const char committed = 'c';
            if (::write(report, &committed, 1) != 1)
                _exit(3);
        }
        const char checkpoint = 'k';
        (void)::write(report, &checkpoint, 1);
        code = g_localDB.Checkpoint() ? 0 : 4;
        const char done = 'd';
        (void)::write(report, &done, 1);
    } catch (...) {
        code = 5;
    }
    _exit(code);
}

struct KillOutcome {
    int committed = 0;
    bool duringCheckpoint = false;
};

// Kills the child once the database file has grown by the share of the log (in per mille)
// while the checkpoint runs.
KillOutcome KillDuringCheckpoint(const fs::path& db, int perMille)
{
    int pipes[2];
    if (::pipe(pipes) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipes[0]);
        FillLogAndCheckpoint(pipes[1]);
    }
    ::close(pipes[1]);
    KillOutcome outcome;
    const auto deadline = Clock::now() + kBound;
    char event = 0;
    while (Clock::now() < deadline && ::read(pipes[0], &event, 1) == 1 && event == 'c')
        ++outcome.committed;
    if (event == 'k') {
        std::error_code error;
        const uintmax_t start = fs::file_size(db, error);
        const uintmax_t log = fs::file_size(fs::path(db.native() + "-wal"), error);
        const uintmax_t goal = start + log * static_cast<uintmax_t>(perMille) / 1000;
        // Polled without sleeping: the copy takes a fraction of a second.
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                ::close(pipes[0]);
                return outcome; // finished before the kill
            }
            if (fs::file_size(db, error) >= goal && !error)
                break;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        outcome.duringCheckpoint = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    } else {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(pipes[0]);
    return outcome;
}

TEST(CheckpointKillTest, KillDuringTheCheckpointOfALargeLogLosesNoCommittedRow)
{
    int landed = 0;
    for (const int perMille : {1, 100, 400, 800}) {
        SCOPED_TRACE(testing::Message() << "killed at " << perMille << " per mille of the copy");
        TempProgramFolder folder;
        folder.WriteSettings("PW-LANTERNFOXES");
        const KillOutcome outcome = KillDuringCheckpoint(folder.DatabaseFile(), perMille);
        ASSERT_EQ(outcome.committed, kBatches);
        landed += outcome.duringCheckpoint ? 1 : 0;

        ASSERT_EQ(g_localDB.InitDatabase(true), 1);
        EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM filler"), kBatches * kRowsPerBatch);
        EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM filler WHERE length(payload) = ?", kPayloadBytes),
                  kBatches * kRowsPerBatch);
        CppSQLite3Query check = g_localDB.ExecuteQuery(L"PRAGMA integrity_check");
        EXPECT_EQ(check.FieldText(0), L"ok");
        check.Finalize();
        g_localDB.Close();
    }
    EXPECT_GE(landed, 2) << "too few kills landed inside the checkpoint";
}

} // namespace
