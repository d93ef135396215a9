#pragma once
// A mark that, once set, stays set: it ends the waits and program runs that watch it, from any
// thread. Its descriptor becomes readable when it is set, so a poll loop can wait on it.
#include <atomic>
#include <chrono>

#include "platform/UniqueFd.h"

namespace platform {

class CancelMark {
public:
    CancelMark();
    CancelMark(const CancelMark&) = delete;
    CancelMark& operator=(const CancelMark&) = delete;

    void Set();
    [[nodiscard]] bool IsSet() const { return set_.load(std::memory_order_acquire); }
    // Waits until the time has passed or the mark is set; true when it is set.
    bool WaitFor(std::chrono::milliseconds time) const;
    [[nodiscard]] int fd() const { return event_.get(); }

private:
    std::atomic<bool> set_{false};
    UniqueFd event_;
};

} // namespace platform
