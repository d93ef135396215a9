// The billing service killed (SIGKILL) in the middle of a stream of acknowledged changes and
// started again in the same folder: every acknowledged change is stored, no refused one is, and
// the database file is sound. Killed at several moments of the stream.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "faults/support/ChangeStream.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr int kClients = 6;
// Changes acknowledged since the last start when the kill comes.
constexpr int kKillMoments[] = {15, 80, 250};
constexpr int kChangesPerClient = 3000;
constexpr auto kStreamLimit = 20s;

using ServiceKill = BillingPortTest;

TEST_F(ServiceKill, EveryAcknowledgedChangeOutlivesAKill)
{
    LoopbackService run;
    const ProgramFolder& folder = run.folder;
    ServiceProcess& service = run.service;
    ASSERT_TRUE(service.Start());
    std::vector<StreamClient> clients = SeedStreamClients(kClients);
    ASSERT_FALSE(clients.empty());

    for (const int moment : kKillMoments) {
        SCOPED_TRACE("killed after " + std::to_string(moment) + " acknowledged changes");
        {
            ChangeStream stream(clients, kChangesPerClient, kStreamLimit);
            ASSERT_TRUE(stream.WaitFor([moment](int acked, int) { return acked >= moment; }, kStreamLimit));
            service.Kill();
        }
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(LogInStreamClients(clients));
        for (const StreamClient& client : clients) {
            EXPECT_TRUE(client.refusals.empty()) << client.refusals.front();
            if (const auto stored = AskStoredChanges(client))
                ExpectChangesKept(client, *stored, false);
        }
        // A second connection reads the file as the restarted service left it.
        FolderDatabase db(folder);
        EXPECT_EQ(db.IntegrityCheck(), L"ok");
        for (const StreamClient& client : clients)
            ExpectChangesKept(client, ReadStoredChanges(db.Db(), client), true);
    }
    EXPECT_EQ(service.Stop(), 0);
}

} // namespace
