#include "framework/PendingConnections.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/LastError.h"

namespace {

constexpr uint64_t kListenerId = 0;
constexpr int kEventBatch = 256;
// What one look at an answered connection reads and drops at most, so that a flooding peer
// cannot hold the loop.
constexpr size_t kDrainLimit = 256 * 1024;
// The answered connections one wake looks at at most, in batches.
constexpr int kAnsweredBatches = 16;

} // namespace

PendingConnections::PendingConnections(platform::SocketHandle listener, size_t lineLimit, ReadyHandler ready)
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), answeredSet_(::epoll_create1(EPOLL_CLOEXEC)), lineLimit_(lineLimit),
      peekBuffer_(lineLimit), ready_(std::move(ready))
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerId;
    if (!epoll_.valid() || ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener, &event) != 0)
        epoll_.reset();
}

void PendingConnections::Add(platform::Socket socket, const sockaddr_in& peer,
                             std::chrono::steady_clock::time_point deadline)
{
    // A line that came with the connection goes on at once, without a round through the set.
    switch (Look(socket.get(), false)) {
    case LineState::Ready:
        ready_(std::move(socket), peer);
        return;
    case LineState::Closed:
        return;
    case LineState::Pending:
        Watch(Waiting{std::move(socket), peer, false}, deadline);
        return;
    }
}

void PendingConnections::Linger(platform::Socket socket, const sockaddr_in& peer,
                                std::chrono::steady_clock::time_point deadline)
{
    const std::lock_guard lock(handedLock_);
    handed_.push_back(Handed{std::move(socket), peer, deadline});
}

void PendingConnections::TakeHanded()
{
    std::vector<Handed> handed;
    {
        const std::lock_guard lock(handedLock_);
        handed.swap(handed_);
    }
    for (Handed& connection : handed) {
        // Mostly its peer has closed by now: it is closed without a round through the set.
        if (Drain(connection.socket.get()) != LineState::Pending)
            continue;
        const uint64_t id = nextId_++;
        if (!Register(answeredSet_, connection.socket.get(), id))
            continue;
        // Later hand-overs may have earlier deadlines than connections still waiting for their
        // line; the deadlines stay in order all the same, a little late at worst.
        Keep(id, Waiting{std::move(connection.socket), connection.peer, true},
             std::max(connection.deadline, deadlines_.empty() ? connection.deadline : deadlines_.back().first));
    }
}

void PendingConnections::Watch(Waiting waiting, std::chrono::steady_clock::time_point deadline)
{
    const uint64_t id = nextId_++;
    if (Register(epoll_, waiting.socket.get(), id))
        Keep(id, std::move(waiting), deadline);
}

bool PendingConnections::Register(const platform::UniqueFd& set, platform::SocketHandle socket, uint64_t id)
{
    epoll_event event{};
    // Edge-triggered: a half line that stays unread must not wake the loop again and again;
    // every new arrival does.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.u64 = id;
    return ::epoll_ctl(set.get(), EPOLL_CTL_ADD, socket, &event) == 0;
}

void PendingConnections::Keep(uint64_t id, Waiting waiting, std::chrono::steady_clock::time_point deadline)
{
    ++perAddress_[waiting.peer.sin_addr.s_addr];
    answered_ += waiting.answered ? 1 : 0;
    waiting_.emplace(id, std::move(waiting));
    deadlines_.emplace_back(deadline, id);
}

bool PendingConnections::Wait(std::chrono::milliseconds limit)
{
    TakeHanded();
    const auto now = std::chrono::steady_clock::now();
    CloseExpired(now);
    if (!deadlines_.empty()) {
        const auto untilFirst = std::chrono::ceil<std::chrono::milliseconds>(deadlines_.front().first - now);
        limit = std::clamp(untilFirst, std::chrono::milliseconds(0), limit);
    }
    std::array<epoll_event, kEventBatch> events{};
    const int count = ::epoll_wait(epoll_.get(), events.data(), kEventBatch, static_cast<int>(limit.count()));
    bool listenerReady = false;
    TakeEvents(events.data(), count, listenerReady);
    TakeAnswered();
    CloseExpired(std::chrono::steady_clock::now());
    return listenerReady;
}

void PendingConnections::TakeAnswered()
{
    if (answered_ == 0)
        return;
    std::array<epoll_event, kEventBatch> events{};
    int count = kEventBatch;
    // A full batch may leave more behind.
    for (int batch = 0; count == kEventBatch && batch < kAnsweredBatches; ++batch) {
        count = ::epoll_wait(answeredSet_.get(), events.data(), kEventBatch, 0);
        bool listenerReady = false;
        TakeEvents(events.data(), count, listenerReady);
    }
}

void PendingConnections::TakeEvents(const epoll_event* events, int count, bool& listenerReady)
{
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = events[static_cast<size_t>(i)];
        if (event.data.u64 == kListenerId) {
            listenerReady = true;
            continue;
        }
        const auto found = waiting_.find(event.data.u64);
        if (found == waiting_.end())
            continue;
        const bool peerClosed = (event.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
        const LineState state = found->second.answered ? Drain(found->second.socket.get())
                                                       : Look(found->second.socket.get(), peerClosed);
        if (state != LineState::Pending)
            Remove(found->first, state);
    }
}

PendingConnections::LineState PendingConnections::Look(platform::SocketHandle socket, bool peerClosed)
{
    std::vector<char>& bytes = peekBuffer_;
    const ptrdiff_t count =
        platform::ReceiveBytes(socket, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
    if (count < 0) {
        const uint32_t error = platform::GetLastError();
        return (error == EAGAIN || error == EWOULDBLOCK) && !peerClosed ? LineState::Pending
                                                                        : LineState::Closed;
    }
    if (count == 0)
        return LineState::Closed;
    const size_t size = static_cast<size_t>(count);
    if (std::memchr(bytes.data(), '\n', size) || std::memchr(bytes.data(), '\r', size) || size >= lineLimit_)
        return LineState::Ready;
    // A peer that closed after half a line sends no more of it.
    return peerClosed ? LineState::Closed : LineState::Pending;
}

int PendingConnections::Count(const in_addr& address) const
{
    const auto found = perAddress_.find(address.s_addr);
    return found == perAddress_.end() ? 0 : found->second;
}

PendingConnections::LineState PendingConnections::Drain(platform::SocketHandle socket)
{
    std::array<char, 16384> bytes; // only ever written by the receive
    for (size_t taken = 0; taken < kDrainLimit;) {
        const ptrdiff_t count = platform::ReceiveBytes(socket, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (count == 0)
            return LineState::Closed;
        if (count < 0) {
            const uint32_t error = platform::GetLastError();
            return error == EAGAIN || error == EWOULDBLOCK ? LineState::Pending : LineState::Closed;
        }
        taken += static_cast<size_t>(count);
    }
    return LineState::Pending;
}

void PendingConnections::Remove(uint64_t id, LineState state)
{
    const auto found = waiting_.find(id);
    if (found == waiting_.end())
        return;
    Waiting waiting = std::move(found->second);
    waiting_.erase(found);
    if (const auto count = perAddress_.find(waiting.peer.sin_addr.s_addr);
        count != perAddress_.end() && --count->second <= 0)
        perAddress_.erase(count);
    answered_ -= waiting.answered ? 1 : 0;
    // A connection that is closed leaves its set with its descriptor.
    if (state == LineState::Ready) {
        (void)::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, waiting.socket.get(), nullptr);
        ready_(std::move(waiting.socket), waiting.peer);
    }
}

void PendingConnections::CloseExpired(std::chrono::steady_clock::time_point now)
{
    while (!deadlines_.empty() && deadlines_.front().first <= now) {
        const uint64_t id = deadlines_.front().second;
        deadlines_.pop_front();
        Remove(id, LineState::Closed);
    }
    // Entries of connections handed on or closed before their time are dropped as they come up.
    while (!deadlines_.empty() && !waiting_.contains(deadlines_.front().second))
        deadlines_.pop_front();
}
