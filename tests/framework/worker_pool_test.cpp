/*
 * Drives the process-wide pool with jobs that block until released or that run a callback, and
 * watches slots, thread counts and waiting posters. A post returns the index of the slot its job
 * took, or -1 when refused; with all slots busy the pool grows by a step, or the poster waits. The
 * thread count carries over from test to test, so tests read it first and state their expectations
 * relative to it. The test that fills the pool must stay last, since the growth tests skip
 * themselves once no further step fits.
 */
#include "framework/WorkerPool.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>

#include "framework/support/TestServices.h"
#include "platform/support/Loopback.h"

namespace {

using namespace std::chrono_literals;

class WorkerPool : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartWorkerPool()); }
    void TearDown() override
    {
        // Tests install a probe that captures their locals and register a service that is a local
        // too. Both are cleared here so that the next test does not reach objects that are gone.
        SetWorkingSetProbe(nullptr);
        SetServerService(nullptr);
    }

    // Posts held jobs until every running thread's slot is busy; returns their number.
    static int FillEverySlot(HoldingService& service)
    {
        // Assumes an idle pool: index i for job i holds only if all slots are free at the start
        // and the lowest one is taken first. With 10 threads the jobs land in slots 0 to 9.
        const int count = CountWorkerThreads();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(service.PostTask(101), i);
        // A successful post alone does not show that the job runs, so wait until all of them have
        // started.
        EXPECT_TRUE(service.WaitStarted(static_cast<size_t>(count)));
        return count;
    }

    // One held job ends: the waiting poster takes a slot of the pool, which has not grown.
    static void ExpectReleaseLetsThePosterIn(HoldingService& service, std::future<int>& poster, int count)
    {
        service.ReleaseOne();
        ASSERT_EQ(poster.wait_for(10s), std::future_status::ready);
        // Any of the held jobs may be the one that ended, so the index is checked only against the
        // range below count.
        const int index = poster.get();
        EXPECT_GE(index, 0);
        EXPECT_LT(index, count);
        EXPECT_EQ(CountWorkerThreads(), count);
    }
};

WorkerTaskInfo JobFrom(CServiceBasic* service, const char* peer)
{
    // No socket is set, so these jobs matter only for counting. The port is the same for all,
    // which leaves the address as the one difference between peers.
    WorkerTaskInfo task;
    task.service = service;
    task.taskId = 102;
    task.peerAddress = loopback::Address(peer, 3000);
    return task;
}

TEST_F(WorkerPool, RefusesAJobWithoutService)
{
    EXPECT_EQ(PostWorkerTask(WorkerTaskInfo{}), -1);
}

TEST_F(WorkerPool, JobSeesItsOwnSlotAndStartsAtOnce)
{
    // The slot as the job saw it (the pool clears it once the job returns).
    std::promise<std::pair<WorkerTaskInfo*, WorkerTaskInfo>> seen;
    // Hands out both the slot's address and a copy of its contents: the address can be compared
    // after the job, the contents only as copied while it ran.
    CallbackService service([&](WorkerTaskInfo* task) { seen.set_value({task, *task}); });
    const int index = service.PostTask(103);
    ASSERT_GE(index, 0);
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const auto [slot, task] = future.get();
    EXPECT_EQ(slot, &g_workerTasks[index]);
    EXPECT_EQ(task.state, TaskState::Busy);
    EXPECT_EQ(task.taskId, 103);
    EXPECT_EQ(task.socket, platform::kInvalidSocket);
    EXPECT_EQ(task.service, &service);
}

TEST_F(WorkerPool, EveryBusySlotMakesTheNextJobGrowThePoolByTen)
{
    // Growth goes in whole steps, so the test needs room for kWorkerGrowthStep more threads within
    // kWorkerSlotCount.
    if (CountWorkerThreads() + kWorkerGrowthStep > kWorkerSlotCount)
        GTEST_SKIP() << "the pool of this process is already at its largest";
    HoldingService service;
    const int count = FillEverySlot(service);
    EXPECT_EQ(count % kWorkerGrowthStep, 0);
    // In a fresh process: 10 threads, and the eleventh job lands in slot 10 of 20.
    EXPECT_EQ(service.PostTask(101), count);
    EXPECT_EQ(CountWorkerThreads(), count + kWorkerGrowthStep);
    EXPECT_TRUE(service.WaitStarted(static_cast<size_t>(count) + 1));
}

TEST_F(WorkerPool, WorkingSetAboveTheLimitKeepsThePosterWaiting)
{
    if (CountWorkerThreads() + kWorkerGrowthStep > kWorkerSlotCount)
        GTEST_SKIP() << "the pool of this process is already at its largest";
    // Atomic because the probe runs on the posting thread while the test thread reads the count.
    std::atomic<int> probes{0};
    SetWorkingSetProbe([&] {
        ++probes;
        return kWorkerWorkingSetLimit + 1;
    });
    HoldingService service;
    const int count = FillEverySlot(service);
    auto poster = std::async(std::launch::async, [&] { return service.PostTask(101); });
    // Two looks at the working set: the poster found it too large and tried again.
    ASSERT_TRUE(WaitUntil([&] { return probes >= 2; }));
    // A wait of 0 ms only looks at the state: after two refusals the poster is still inside
    // PostTask instead of returning -1.
    EXPECT_EQ(poster.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(CountWorkerThreads(), count);

    ExpectReleaseLetsThePosterIn(service, poster, count);

    // Exactly at the limit the pool may still grow.
    SetWorkingSetProbe([] { return kWorkerWorkingSetLimit; });
    // The released job still counts as started, hence count + 1. Once the poster's job runs, all
    // slots are busy again and the next post has to grow the pool: with 10 threads it takes slot
    // 10 and leaves 20.
    ASSERT_TRUE(service.WaitStarted(static_cast<size_t>(count) + 1));
    EXPECT_EQ(service.PostTask(101), count);
    EXPECT_EQ(CountWorkerThreads(), count + kWorkerGrowthStep);
}

TEST_F(WorkerPool, CountsJobsPerServiceAndDistinctPeers)
{
    HoldingService first;
    HoldingService second;
    for (const char* peer : {"10.0.0.1", "10.0.0.2", "10.0.0.1"})
        ASSERT_GE(PostWorkerTask(JobFrom(&first, peer)), 0);
    ASSERT_GE(PostWorkerTask(JobFrom(&second, "10.0.0.1")), 0);
    ASSERT_TRUE(first.WaitStarted(3));
    ASSERT_TRUE(second.WaitStarted(1));

    EXPECT_EQ(CountServiceTasks(&first, false), 3);
    EXPECT_EQ(CountServiceTasks(&first, true), 2);
    EXPECT_EQ(CountServiceTasks(&second, true), 1);
    // Across services the same address counts once per service.
    EXPECT_EQ(CountServiceTasks(nullptr, true), 3);
    EXPECT_GE(CountServiceTasks(nullptr, false), 4);

    in_addr address{};
    inet_pton(AF_INET, "10.0.0.1", &address);
    EXPECT_EQ(CountServerConnections(address), 0) << "no billing service registered";
    SetServerService(&first);
    // Counts the jobs of the registered service from this address, not distinct peers: two from
    // first, while the job of second from the same address is left out.
    EXPECT_EQ(CountServerConnections(address), 2);
    inet_pton(AF_INET, "10.0.0.3", &address);
    EXPECT_EQ(CountServerConnections(address), 0);

    first.ReleaseAll();
    ASSERT_TRUE(WaitUntil([&] { return CountServiceTasks(&first, false) == 0; }));
    EXPECT_EQ(CountServiceTasks(&second, false), 1);
}

TEST_F(WorkerPool, ClosesTheConnectionWhenTheJobReturns)
{
    loopback::Pair pair = loopback::Connect();
    CallbackService service([](WorkerTaskInfo* task) { (void)SendText(task->socket, "bye\r\n"); });
    WorkerTaskInfo task;
    task.service = &service;
    // release() gives up the pair's ownership, because the pool closes the socket after the job;
    // otherwise it would be closed twice.
    task.socket = pair.server.release();
    ASSERT_GE(PostWorkerTask(task), 0);

    char bytes[16] = {};
    // Exactly the length of "bye\r\n", so WaitAll returns once the text is complete. The zeroed
    // buffer ends the string for the comparison.
    int size = 5;
    ASSERT_TRUE(CServiceBasic::Receive(ReceiveFlags::WaitAll, nullptr, pair.client.get(), bytes, size));
    EXPECT_EQ(std::string(bytes), "bye\r\n");
    size = sizeof bytes;
    EXPECT_FALSE(CServiceBasic::Receive(ReceiveFlags::None, nullptr, pair.client.get(), bytes, size));
    EXPECT_EQ(size, 0) << "end of file: the pool closed the job's socket";
}

TEST_F(WorkerPool, JobThatThrowsFreesItsSlot)
{
    std::atomic<int> calls{0};
    CallbackService service([&](WorkerTaskInfo*) {
        ++calls;
        throw std::runtime_error("bad record");
    });
    ASSERT_GE(service.PostTask(101), 0);
    // Waiting for the count of 0 as well matters: calls goes up before the throw, while the slot
    // is still busy.
    ASSERT_TRUE(WaitUntil([&] { return calls == 1 && CountServiceTasks(&service, false) == 0; }));
    ASSERT_GE(service.PostTask(101), 0);
    EXPECT_TRUE(WaitUntil([&] { return calls == 2; }));
}

// Last in this program: it leaves the pool at its largest size.
TEST_F(WorkerPool, FullPoolPosterWaitsUntilAJobReturns)
{
    HoldingService service;
    std::set<int> slots;
    for (int i = 0; i < kWorkerSlotCount; ++i) {
        const int index = service.PostTask(101);
        ASSERT_GE(index, 0);
        slots.insert(index);
    }
    // A set drops duplicates, so the full size proves that no two held jobs shared a slot, also
    // across the growth steps during the loop.
    EXPECT_EQ(slots.size(), static_cast<size_t>(kWorkerSlotCount));
    EXPECT_EQ(CountWorkerThreads(), kWorkerSlotCount);
    ASSERT_TRUE(service.WaitStarted(kWorkerSlotCount));

    auto poster = std::async(std::launch::async, [&] { return service.PostTask(101); });
    // At the largest size a post neither fails nor grows the pool; it blocks until a slot falls
    // free.
    EXPECT_EQ(poster.wait_for(20ms), std::future_status::timeout);
    ExpectReleaseLetsThePosterIn(service, poster, kWorkerSlotCount);
}

} // namespace
