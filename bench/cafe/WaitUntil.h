#pragma once
// A bounded wait for a condition that other threads make true.
#include <chrono>
#include <functional>
#include <thread>

// Whether the condition held within the limit; looks every 20 ms.
[[nodiscard]] inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
