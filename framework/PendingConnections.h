#pragma once
// The accept loop's one wait: the listener and the accepted connections whose first request
// line has not arrived yet, in one epoll set. Such a connection holds no worker: it goes to
// the pool only once its line is there (or fills the line buffer), and is closed when its
// peer closes first or its time runs out. A stranger's silent or half-sent connections thus
// cost a descriptor each, never a worker.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/Socket.h"
#include "platform/UniqueFd.h"

class PendingConnections {
public:
    // A connection whose line arrived, for the worker pool.
    using ReadyHandler = std::function<void(platform::Socket socket, const sockaddr_in& peer)>;
    // A connection closed by the wait (its peer closed first, or its time ran out).
    using ClosedHandler = std::function<void(const sockaddr_in& peer)>;

    // lineLimit: a first line this long without its end goes on as it is (to be refused there).
    PendingConnections(platform::SocketHandle listener, size_t lineLimit, ReadyHandler ready, ClosedHandler closed);
    // Closes the connections still waiting, each reported closed.
    ~PendingConnections();
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    [[nodiscard]] bool Valid() const { return epoll_.valid(); }
    // Adds an accepted connection that may wait until the deadline.
    void Add(platform::Socket socket, const sockaddr_in& peer, std::chrono::steady_clock::time_point deadline);
    // Waits up to the time (less when a deadline comes first) and hands on or closes the
    // connections that are due; true when the listener is readable.
    [[nodiscard]] bool Wait(std::chrono::milliseconds limit);
    [[nodiscard]] size_t Count() const { return waiting_.size(); }

private:
    struct Waiting {
        platform::Socket socket;
        sockaddr_in peer{};
    };
    enum class LineState { Pending, Ready, Closed };

    [[nodiscard]] LineState Look(platform::SocketHandle socket, bool peerClosed) const;
    void Remove(uint64_t id, LineState state);
    void CloseExpired(std::chrono::steady_clock::time_point now);

    platform::UniqueFd epoll_;
    size_t lineLimit_;
    ReadyHandler ready_;
    ClosedHandler closed_;
    uint64_t nextId_ = 1; // 0 is the listener
    std::unordered_map<uint64_t, Waiting> waiting_;
    // In the order of their deadlines, which is the order of the accepts.
    std::deque<std::pair<std::chrono::steady_clock::time_point, uint64_t>> deadlines_;
};
