#pragma once
// The PCs' and consoles' side of their push channels, many channels served by a few epoll
// threads: each pushed line is answered as the client program (or the console) answers it, and
// every pushed command is shown to an observer with the time it arrived.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

enum class PeerRole { Pc, Console };

class ChannelHub {
public:
    using Clock = std::chrono::steady_clock;
    // Called on a hub thread for every pushed command, keep-alives included.
    using CommandObserver =
        std::function<void(const std::string& address, const std::string& command, Clock::time_point arrived)>;

    ChannelHub(int threads, CommandObserver observer);
    ~ChannelHub();
    ChannelHub(const ChannelHub&) = delete;
    ChannelHub& operator=(const ChannelHub&) = delete;

    // Connects from the address, sends the channel request ("getservercmd \r\n" or
    // "getlog \r\n") and serves the channel from then on; false when no connection was made.
    [[nodiscard]] bool Open(const std::string& address, const std::string& hostname, PeerRole role,
                            std::string_view request);
    // PC channels that answered "systeminfo" at least once.
    [[nodiscard]] int Registered() const { return m_registered.load(); }
    // Channels the service closed or broke.
    [[nodiscard]] int Lost() const { return m_lost.load(); }
    // Lines that did not begin with "servercmd ".
    [[nodiscard]] long TornLines() const { return m_tornLines.load(); }
    [[nodiscard]] long KeepAlives() const { return m_keepAlives.load(); }
    [[nodiscard]] long Commands() const { return m_commands.load(); }
    // Stops serving and closes every channel.
    void CloseAll();

private:
    struct Channel;
    struct Poller {
        platform::UniqueFd epoll;
        std::thread thread;
    };
    void Serve(const Poller& poller);
    void Read(Channel& channel);
    void Answer(Channel& channel, const std::string& command);

    CommandObserver m_observer;
    std::vector<std::unique_ptr<Poller>> m_pollers;
    std::mutex m_mutex; // guards m_channels
    std::vector<std::unique_ptr<Channel>> m_channels;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_registered{0};
    std::atomic<int> m_lost{0};
    std::atomic<long> m_tornLines{0};
    std::atomic<long> m_keepAlives{0};
    std::atomic<long> m_commands{0};
};
