#pragma once
// A pass that runs on a thread of its own, again each interval after the last one ended, and on
// request from any thread; never two at once (a pass asked for while one runs is skipped).
// Stopping is cooperative: the stop flag is set, the thread woken and joined; the pass itself
// looks at StopRequested() between its steps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundPass {
public:
    using Pass = std::function<void()>;

    BackgroundPass(std::chrono::milliseconds interval, Pass pass);
    ~BackgroundPass();
    BackgroundPass(const BackgroundPass&) = delete;
    BackgroundPass& operator=(const BackgroundPass&) = delete;

    void Start();
    void Stop();
    // Runs the pass on the calling thread unless one runs; true when it ran.
    bool RunNow();
    // The thread's next pass starts now instead of at the end of the interval.
    void Wake();

    [[nodiscard]] bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsThreadRunning() const { return thread_.joinable(); }

private:
    void Loop();

    std::chrono::milliseconds interval_;
    Pass pass_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> busy_{false};
    bool woken_ = false; // under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
