/*
 * Gives tests control over jobs that run on worker threads: one service holds its jobs until they
 * are released, the other hands them to a callback. A mutex and one condition variable carry the
 * news both ways, that a job has started and that it may end. Both destructors wait for the
 * object's jobs, because a worker may still be calling into it.
 */
#include "framework/support/TestServices.h"

#include <thread>

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition comes before the clock, so one that already holds succeeds even with a
    // time-out of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// No job may still run on an object that goes.
void WaitForJobsToEnd(const CServiceBasic* service)
{
    WaitUntil([&] { return CountServiceTasks(service, false) == 0; }, std::chrono::seconds(30));
}

} // namespace

HoldingService::~HoldingService()
{
    // Must come before the wait, or held jobs would keep their workers busy through it.
    ReleaseAll();
    WaitForJobsToEnd(this);
}

void HoldingService::OnTask(WorkerTaskInfo* task)
{
    std::unique_lock lock(lock_);
    // The distance from the start of the task table is the slot number.
    started_.push_back(static_cast<int>(task - g_workerTasks));
    changed_.notify_all();
    // Held until released; a minute at most, so that a failed test cannot hang its program.
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return releaseAll_ || releases_ > 0; });
    // Takes one release for one job. After a time-out the count is 0 and must not be lowered,
    // since it is unsigned.
    if (!releaseAll_ && releases_ > 0)
        --releases_;
}

bool HoldingService::WaitStarted(size_t count)
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return started_.size() >= count; });
}

std::vector<int> HoldingService::StartedSlots()
{
    const std::lock_guard lock(lock_);
    return started_;
}

void HoldingService::ReleaseOne()
{
    const std::lock_guard lock(lock_);
    // Counted, not just signalled: a release given before a job starts lets the next one pass
    // straight through.
    ++releases_;
    // Wakes all, because WaitStarted waits on the same variable and a single wake-up could reach
    // it instead of a held job.
    changed_.notify_all();
}

void HoldingService::ReleaseAll()
{
    const std::lock_guard lock(lock_);
    releaseAll_ = true;
    changed_.notify_all();
}

CallbackService::~CallbackService()
{
    // Done here and not in the base class, as the handler and the OnTask override are gone once
    // this destructor ends.
    WaitForJobsToEnd(this);
}
