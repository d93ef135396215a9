// Values kept from the database until its next committed change, whichever path makes it, and
// the read snapshots that begin at their first read.
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "records/CommittedCache.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/ReadConnections.h"
#include "records/Transaction.h"
#include "records/support/RecordsTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 20s;

std::optional<std::wstring> StoredValue(const std::wstring& key)
{
    GroupInfo entry;
    if (g_localDB.ConfigGetByKey(key, entry) != 1)
        return std::nullopt;
    return entry.desc;
}

class CommittedCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteSettings("PW-KEPTVALUES");
        ASSERT_EQ(g_localDB.InitDatabase(true), 1);
        ASSERT_TRUE(g_localDB.UsesWriteAheadLog());
    }

    // TimeEndMin through the cache, counting the reads it makes.
    std::optional<std::wstring> Kept()
    {
        return cache.Get(g_localDB, L"TimeEndMin", [this] {
            ++reads;
            return StoredValue(L"TimeEndMin");
        });
    }

    // In a snapshot on another thread: first, then the change on this thread, then last; what
    // last gives.
    static std::optional<std::wstring> AroundAChange(const std::function<void()>& first,
                                                     const std::function<void()>& change,
                                                     const std::function<std::optional<std::wstring>()>& last)
    {
        std::promise<void> began;
        std::promise<void> changed;
        std::future<std::optional<std::wstring>> inside = std::async(std::launch::async, [&] {
            const ReadSnapshot reads(g_localDB);
            first();
            began.set_value();
            changed.get_future().wait();
            return last();
        });
        EXPECT_EQ(began.get_future().wait_for(kBound), std::future_status::ready);
        change();
        changed.set_value();
        EXPECT_EQ(inside.wait_for(kBound), std::future_status::ready);
        return inside.get();
    }

    TempProgramFolder folder;
    CommittedCache<std::wstring, std::wstring> cache;
    int reads = 0;
};

TEST_F(CommittedCacheTest, KeptUntilAChangeIsCommittedOnAnyPath)
{
    struct Change {
        const char* name;
        std::function<void()> make;
        std::wstring expected;
    };
    const std::wstring file = folder.DatabaseFile().wstring();
    const Change changes[] = {
        {"a data operation", [] { ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"11"), 1); }, L"11"},
        {"a statement of its own",
         [] { g_localDB.Execute(L"UPDATE table_config SET config_value = '12' WHERE config_key = 'TimeEndMin'"); },
         L"12"},
        {"a committed transaction",
         [] {
             const auto lock = g_localDB.LockOperations();
             Transaction transaction(g_localDB);
             g_localDB.Execute(L"UPDATE table_config SET config_value = '13' WHERE config_key = 'TimeEndMin'");
             transaction.Commit();
         },
         L"13"},
        // As a restore does: the file changes while the database is closed.
        {"a file changed while closed",
         [&file] {
             g_localDB.Close();
             {
                 CppSQLite3DB other;
                 other.Open(file);
                 other.Execute(L"UPDATE table_config SET config_value = '14' WHERE config_key = 'TimeEndMin'");
             }
             ASSERT_EQ(g_localDB.InitDatabase(true), 1);
         },
         L"14"},
        // SQLite empties a table without visiting its rows here.
        {"a delete of every row", [] { g_localDB.Execute(L"DELETE FROM table_config"); }, L"(none)"},
    };
    ASSERT_EQ(Kept(), L"10");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const int before = reads;
        ASSERT_EQ(Kept(), Kept());
        EXPECT_EQ(reads, before) << "read again although nothing changed";
        change.make();
        EXPECT_EQ(Kept().value_or(L"(none)"), change.expected);
        EXPECT_EQ(reads, before + 1);
    }
}

TEST_F(CommittedCacheTest, NothingFoundAndUnloggedDatabasesAreReadEachTime)
{
    CommittedCache<int, std::wstring> missing;
    int missingReads = 0;
    const auto none = [&] {
        ++missingReads;
        return std::optional<std::wstring>();
    };
    EXPECT_EQ(missing.Get(g_localDB, 1, none), std::nullopt);
    EXPECT_EQ(missing.Get(g_localDB, 1, none), std::nullopt);
    EXPECT_EQ(missingReads, 2);

    // A rolled-back change leaves the kept value as it was.
    ASSERT_EQ(Kept(), L"10");
    {
        const auto lock = g_localDB.LockOperations();
        Transaction abandoned(g_localDB);
        g_localDB.Execute(L"UPDATE table_config SET config_value = '77' WHERE config_key = 'TimeEndMin'");
    }
    EXPECT_EQ(Kept(), L"10");

    CppSQLite3DB unlogged;
    unlogged.Open((folder.Path() / "plain.db").wstring());
    ASSERT_FALSE(unlogged.ChangeStamp());
    int plainReads = 0;
    for (int i = 0; i < 2; ++i)
        (void)missing.Get(unlogged, 2, [&] {
            ++plainReads;
            return std::optional<std::wstring>(L"x");
        });
    EXPECT_EQ(plainReads, 2);
}

TEST_F(CommittedCacheTest, AValueReadInASnapshotOlderThanAChangeIsNotKept)
{
    const std::optional<std::wstring> inside = AroundAChange(
        [] { (void)StoredValue(L"TimeIdleMin"); }, [] { ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"15"), 1); },
        [this] { return Kept(); });
    // The snapshot still showed the value from before the change.
    EXPECT_EQ(inside, L"10");
    EXPECT_EQ(Kept(), L"15");
    EXPECT_EQ(Kept(), L"15");
    EXPECT_EQ(reads, 2);
}

TEST_F(CommittedCacheTest, ASnapshotBeginsAtItsFirstRead)
{
    const std::optional<std::wstring> inside = AroundAChange(
        [] {},
        [] {
            ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"16"), 1);
            // No read holds the log: the checkpoint copies all of it.
            EXPECT_TRUE(g_localDB.Checkpoint());
        },
        [] { return StoredValue(L"TimeEndMin"); });
    EXPECT_EQ(inside, L"16");
}

TEST_F(CommittedCacheTest, CommitsStillCheckpointTheLogAsItGrows)
{
    // More commits than the log's automatic checkpoint lets it hold.
    const int limit = 1500;
    for (int i = 0; i < limit; ++i)
        ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", std::to_wstring(i)), 1);
    // Columns: busy, frames in the log, frames copied. A log never checkpointed holds every commit.
    CppSQLite3Query state = g_localDB.ExecuteQuery(L"PRAGMA wal_checkpoint(PASSIVE)");
    EXPECT_LT(state.GetIntField(L"log"), limit);
}

} // namespace
