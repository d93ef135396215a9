#include "framework/support/TestServices.h"

#include <thread>

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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
    ReleaseAll();
    WaitForJobsToEnd(this);
}

void HoldingService::OnTask(WorkerTaskInfo* task)
{
    std::unique_lock lock(m_lock);
    m_started.push_back(static_cast<int>(task - g_workerTasks));
    m_changed.notify_all();
    // Held until released; a minute at most, so that a failed test cannot hang its program.
    m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_releaseAll || m_releases > 0; });
    if (!m_releaseAll && m_releases > 0)
        --m_releases;
}

bool HoldingService::WaitStarted(size_t count)
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_started.size() >= count; });
}

std::vector<int> HoldingService::StartedSlots()
{
    const std::lock_guard lock(m_lock);
    return m_started;
}

void HoldingService::ReleaseOne()
{
    const std::lock_guard lock(m_lock);
    ++m_releases;
    m_changed.notify_all();
}

void HoldingService::ReleaseAll()
{
    const std::lock_guard lock(m_lock);
    m_releaseAll = true;
    m_changed.notify_all();
}

CallbackService::~CallbackService()
{
    WaitForJobsToEnd(this);
}
