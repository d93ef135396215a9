/*
 * Repeats a pass on its own thread, with mutex_ guarding the sleep and busy_ keeping passes apart.
 * The first pass comes after one interval, or at once if Wake was called.
 */
#include "console/main/BackgroundPass.h"

BackgroundPass::BackgroundPass(std::chrono::milliseconds interval, Pass pass)
    : interval_(interval), pass_(std::move(pass))
{
}

BackgroundPass::~BackgroundPass()
{
    Stop();
}

void BackgroundPass::Start()
{
    if (thread_.joinable())
        return;
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { Loop(); });
}

void BackgroundPass::Stop()
{
    {
        // Setting the flag under the mutex keeps the wake-up from slipping between the loop's
        // check and its sleep.
        const std::lock_guard lock(mutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundPass::RunNow()
{
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return false;
    pass_();
    busy_.store(false, std::memory_order_release);
    return true;
}

void BackgroundPass::Wake()
{
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void BackgroundPass::Loop()
{
    while (!StopRequested()) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, interval_, [this] { return StopRequested() || woken_; });
            // Cleared before the pass, so a Wake during it brings another pass straight after.
            woken_ = false;
        }
        if (!StopRequested())
            (void)RunNow();
    }
}
