// The database file locked by another process: the billing service's changes wait the busy
// time-out and are refused with the database's reason, requests that need no database are
// answered meanwhile, and once the lock goes the changes are carried out again.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "faults/support/BillingClient.h"
#include "faults/support/ChangeStream.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 3;
constexpr auto kBusyTimeout = 400ms;
// The changes wait for one another on the service's one connection, each for its busy time.
constexpr auto kRefusalBound = kBusyTimeout * kClients + 3s;

using DatabaseLock = BillingPortTest;

TEST_F(DatabaseLock, ChangesAreRefusedAfterTheBusyTimeAndCarriedOutOnceTheLockGoes)
{
    LoopbackService run;
    const ProgramFolder& folder = run.folder;
    ServiceProcess& service = run.service;
    // The key stays the default one.
    folder.WriteFile("RecordsStore.ini",
                     "[RecordsStore]\r\nBusyTimeout=" + std::to_string(kBusyTimeout.count()) + "\r\n", 0600);
    ASSERT_TRUE(service.Start());
    std::vector<StreamClient> clients = SeedStreamClients(kClients);
    ASSERT_FALSE(clients.empty());

    FolderDatabase holder(folder, 100);
    holder.Db().Execute(L"BEGIN EXCLUSIVE");
    {
        // One top-up from each client at the same time.
        const auto start = Clock::now();
        ChangeStream stream(clients, 1, kRefusalBound);
        const Reply check = Ask(LoopbackAddress(100), "checkconnect ", kBillingPort, 1s);
        EXPECT_EQ(check.text, "+OK \r\n") << "a request without the database waits for the lock";
        EXPECT_TRUE(stream.WaitFor([](int, int refused) { return refused == kClients; }, kRefusalBound));
        EXPECT_GE(Clock::now() - start, kBusyTimeout) << "refused before the busy time-out";
    }
    for (const StreamClient& client : clients) {
        ASSERT_EQ(client.refusals.size(), 1u);
        EXPECT_EQ(client.refusals.front(), "-ERR SQLITE_BUSY[5]: database is locked\r\n");
    }
    EXPECT_NE(folder.Log().find("*** ERROR *** Database: SQLITE_BUSY[5]: database is locked"),
              std::string::npos);

    holder.Db().Execute(L"ROLLBACK");
    {
        ChangeStream stream(clients, 1, 5s);
        EXPECT_TRUE(stream.WaitFor([](int acked, int) { return acked == kClients; }, 5s));
    }
    for (const StreamClient& client : clients) {
        if (const auto stored = AskStoredChanges(client))
            ExpectChangesKept(client, *stored, false);
    }
    EXPECT_EQ(service.Stop(), 0);
    FolderDatabase db(folder);
    EXPECT_EQ(db.IntegrityCheck(), L"ok");
}

} // namespace
