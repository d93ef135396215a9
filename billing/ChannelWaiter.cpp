#include "billing/ChannelWaiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

// Without its signal (no descriptor was left) a waiter looks this often, as a channel polls
// its queue.
constexpr std::chrono::milliseconds kUnsignalledStep{100};

} // namespace

ChannelWaiter::ChannelWaiter(platform::SocketHandle peer)
    : peer_(peer), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void ChannelWaiter::Wake() const
{
    const uint64_t one = 1;
    if (wake_.valid())
        (void)::write(wake_.get(), &one, sizeof one);
}

void ChannelWaiter::Wait(std::chrono::milliseconds limit) const
{
    if (!wake_.valid())
        limit = std::min(limit, kUnsignalledStep);
    // POLLIN is not asked of the peer: bytes it sends unasked wait for the next read instead
    // of ending every wait. Its close, reset or error ends one.
    pollfd entries[] = {{peer_, POLLRDHUP, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(entries, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0))) >
            0 &&
        (entries[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        (void)::read(wake_.get(), &count, sizeof count);
    }
}
