#pragma once
// What an idle push channel sleeps on: a wake signal of its own, which the queues set when a
// command or log line waits for the channel or the service stops, and its peer's close. A
// waiting channel costs nothing until one of them comes or its time is up.
#include <chrono>

#include "platform/Socket.h"
#include "platform/UniqueFd.h"

class ChannelWaiter {
public:
    explicit ChannelWaiter(platform::SocketHandle peer);
    ChannelWaiter(const ChannelWaiter&) = delete;
    ChannelWaiter& operator=(const ChannelWaiter&) = delete;

    // From any thread: ends the wait that runs, or else the next one, at once.
    void Wake() const;
    // Until a wake, the peer's close (or an error of its connection) or the time; a wake that
    // came meanwhile is used up.
    void Wait(std::chrono::milliseconds limit) const;

private:
    platform::SocketHandle peer_;
    platform::UniqueFd wake_; // an eventfd
};
