// A full disk under the billing service's writes: the program folder on a small tmpfs that is
// filled while changes stream in. The changes that no longer fit are refused with a reason, the
// service keeps answering, carries changes out again once there is room, and after a restart
// every acknowledged change is there and the file is sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "faults/support/BillingClient.h"
#include "faults/support/ChangeStream.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "faults/support/TmpfsMount.h"

namespace {

using namespace std::chrono_literals;

constexpr int kClients = 2;
// Room for the program's own files beside its copy.
constexpr size_t kFolderRoom = 4 << 20;
// What is left free when the stream starts: some changes fit, then none.
constexpr size_t kHeadroom = 192 << 10;
constexpr int kRefusalsWanted = 30;
constexpr int kChangesPerClient = 5000;
constexpr auto kStreamLimit = 30s;

// The program folder on its own small tmpfs, filled while the changes stream in, then freed;
// the service stopped and started again, then stopped for the checks of its file.
class FullDisk : public BillingPortTest {
protected:
    void SetUp() override
    {
        BillingPortTest::SetUp();
        if (IsSkipped())
            return;
        disk_.emplace(std::filesystem::file_size(VANTREL_EXE) + kFolderRoom);
        if (!disk_->Mounted())
            GTEST_SKIP() << disk_->Failure();
        run_.emplace(disk_->Path());
        ServiceProcess& service = run_->service;
        ASSERT_TRUE(service.Start());
        clients_ = SeedStreamClients(kClients);
        ASSERT_FALSE(clients_.empty());

        const std::string filler = disk_->Path() + "/filler";
        const size_t filled = FillFileSystem(filler, 2 * kFolderRoom);
        ASSERT_GT(filled, kHeadroom);
        ASSERT_EQ(::truncate(filler.c_str(), static_cast<off_t>(filled - kHeadroom)), 0);
        {
            ChangeStream stream(clients_, kChangesPerClient, kStreamLimit);
            EXPECT_TRUE(
                stream.WaitFor([](int, int refused) { return refused >= kRefusalsWanted; }, kStreamLimit));
        }
        ASSERT_TRUE(service.Running()) << "the service ended on the full disk";
        EXPECT_EQ(Ask(LoopbackAddress(100), "checkconnect ").text, "+OK \r\n");
        for (const StreamClient& client : clients_) {
            // The database's reason, or for a change whose event row did not fit, that reason.
            for (const std::string& refusal : client.refusals)
                EXPECT_TRUE(refusal == "-ERR SQLITE_FULL[13]: database or disk is full\r\n" ||
                            refusal == "-ERR The event row could not be written.\r\n")
                    << refusal;
        }

        std::filesystem::remove(filler);
        {
            constexpr int kEach = 3 * static_cast<int>(kChangeKinds);
            ChangeStream stream(clients_, kEach, kStreamLimit);
            EXPECT_TRUE(
                stream.WaitFor([](int acked, int) { return acked == kEach * kClients; }, kStreamLimit))
                << "no changes carried out once there was room again";
        }
        EXPECT_EQ(service.Stop(), 0);
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(LogInStreamClients(clients_));
        for (const StreamClient& client : clients_) {
            if (const auto stored = AskStoredChanges(client))
                ExpectChangesKept(client, *stored, false);
        }
        EXPECT_EQ(service.Stop(), 0);
    }

    // The folder goes before its file system.
    void TearDown() override
    {
        run_.reset();
        disk_.reset();
    }

    std::optional<TmpfsMount> disk_;
    std::optional<LoopbackService> run_;
    std::vector<StreamClient> clients_;
};

TEST_F(FullDisk, ChangesThatDoNotFitAreRefusedAndNothingStoredIsLost)
{
    FolderDatabase db(run_->folder);
    EXPECT_EQ(db.IntegrityCheck(), L"ok");
    for (const StreamClient& client : clients_)
        ExpectChangesKept(client, ReadStoredChanges(db.Db(), client), false);
}

TEST_F(FullDisk, EveryAcknowledgedDeliveryAndSaleKeepsItsEventRow)
{
    FolderDatabase db(run_->folder);
    for (const StreamClient& client : clients_)
        ExpectChangesKept(client, ReadStoredChanges(db.Db(), client), true);
}

} // namespace
