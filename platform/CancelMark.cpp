/*
 * Pairs an atomic flag with an eventfd: Set raises the flag and makes the descriptor readable,
 * while WaitFor sleeps in poll on that descriptor but answers from the flag.
 */
#include "platform/CancelMark.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>

namespace platform {

CancelMark::CancelMark() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelMark::Set()
{
    // The flag goes up before the write, so a waiter woken by it finds the mark set.
    set_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event_.get(), &one, sizeof one);
}

bool CancelMark::WaitFor(std::chrono::milliseconds time) const
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!IsSet()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{event_.get(), POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return IsSet();
    }
    return true;
}

} // namespace platform
