// The pool is stopped once per process and never restarted, so the stop has a program of its own.
#include <gtest/gtest.h>

#include <future>

#include "framework/WorkerPool.h"
#include "framework/support/TestServices.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolStop, EndsIdleWorkersLeavesAStuckJobAndRefusesNewJobs)
{
    ASSERT_TRUE(StartWorkerPool());
    HoldingService stuck;
    ASSERT_GE(stuck.PostTask(101), 0);
    ASSERT_TRUE(stuck.WaitStarted(1));

    auto stopping = std::async(std::launch::async, [] { return StopWorkerPool(); });
    // Idle workers end at once; the stuck job is waited for about 2 s, then left to itself.
    ASSERT_EQ(stopping.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(stopping.get());
    EXPECT_EQ(CountWorkerThreads(), 0);
    EXPECT_EQ(CountServiceTasks(&stuck, false), 1);

    EXPECT_EQ(stuck.PostTask(101), -1);
    EXPECT_TRUE(StartWorkerPool()) << "a later start does no harm";
    EXPECT_EQ(CountWorkerThreads(), 0) << "and does not restart the pool";
    EXPECT_EQ(stuck.PostTask(101), -1);
    EXPECT_TRUE(StopWorkerPool());

    // The left thread still frees its slot when its job ends.
    stuck.ReleaseAll();
    EXPECT_TRUE(WaitUntil([&] { return CountServiceTasks(&stuck, false) == 0; }));
}

} // namespace
