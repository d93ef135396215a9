#pragma once
// The accept loop's wait: the listener and the accepted connections whose first request line
// has not arrived yet in one epoll set. The answered ones are looked at when the loop next
// wakes; those whose peer has not closed by then wait for it in a second set, looked at
// whenever the loop wakes, whose events never wake it. None of them holds a worker: a new
// connection goes to the pool only once its line is there (or fills the line buffer), and is
// closed when its peer closes first or its time runs out; an answered one is closed at its
// peer's close or its time. A stranger's silent, half-sent or never-closed connections thus
// cost a descriptor each, never a worker.
#include <netinet/in.h>
#include <sys/epoll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Socket.h"
#include "platform/UniqueFd.h"

class PendingConnections {
public:
    // A connection whose line arrived, for the worker pool.
    using ReadyHandler = std::function<void(platform::Socket socket, const sockaddr_in& peer)>;

    // lineLimit: a first line this long without its end goes on as it is (to be refused there).
    PendingConnections(platform::SocketHandle listener, size_t lineLimit, ReadyHandler ready);
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    [[nodiscard]] bool Valid() const { return epoll_.valid() && answeredSet_.valid(); }
    // With the accept loop: the connections of the address that wait here.
    [[nodiscard]] int Count(const in_addr& address) const;
    // Adds an accepted connection that may wait until the deadline; one whose line is there
    // already goes on at once.
    void Add(platform::Socket socket, const sockaddr_in& peer,
             std::chrono::steady_clock::time_point deadline);
    // Waits up to the time (less when a deadline comes first) and hands on or closes the
    // connections that are due; true when the listener is readable.
    [[nodiscard]] bool Wait(std::chrono::milliseconds limit);
    // From any thread: the connection, its answer sent and its sending side shut, waits until
    // the deadline for its peer's close (the bytes the peer still sends are dropped), so that
    // the answer is not cut off by a reset. Neither the hand-over nor the peer's close wakes the
    // loop: it closes the connection at its next wake (the next connection, a deadline or the
    // end of its wait step), which keeps a wake-up per request off the loop.
    void Linger(platform::Socket socket, const sockaddr_in& peer,
                std::chrono::steady_clock::time_point deadline);

private:
    struct Waiting {
        platform::Socket socket;
        sockaddr_in peer{};
        bool answered = false;
    };
    struct Handed {
        platform::Socket socket;
        sockaddr_in peer{};
        std::chrono::steady_clock::time_point deadline;
    };
    enum class LineState { Pending, Ready, Closed };

    void Watch(Waiting waiting, std::chrono::steady_clock::time_point deadline);
    [[nodiscard]] static bool Register(const platform::UniqueFd& set, platform::SocketHandle socket, uint64_t id);
    void TakeEvents(const epoll_event* events, int count, bool& listenerReady);
    // The answered connections whose peer closed or sent bytes meanwhile.
    void TakeAnswered();
    void Keep(uint64_t id, Waiting waiting, std::chrono::steady_clock::time_point deadline);
    void TakeHanded();
    [[nodiscard]] LineState Look(platform::SocketHandle socket, bool peerClosed);
    [[nodiscard]] static LineState Drain(platform::SocketHandle socket);
    void Remove(uint64_t id, LineState state);
    void CloseExpired(std::chrono::steady_clock::time_point now);

    platform::UniqueFd epoll_;
    platform::UniqueFd answeredSet_;
    size_t answered_ = 0;            // the answered connections among the waiting ones
    // Handed over by Linger and not yet taken over by the loop.
    std::mutex handedLock_;
    std::vector<Handed> handed_;
    size_t lineLimit_;
    std::vector<char> peekBuffer_; // Look's, of the line limit's size
    ReadyHandler ready_;
    std::unordered_map<in_addr_t, int> perAddress_;
    uint64_t nextId_ = 1; // 0 is the listener
    std::unordered_map<uint64_t, Waiting> waiting_;
    // In the order of their deadlines, which is the order of the accepts.
    std::deque<std::pair<std::chrono::steady_clock::time_point, uint64_t>> deadlines_;
};
