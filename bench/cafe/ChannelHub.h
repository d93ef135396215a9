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
    [[nodiscard]] int Registered() const { return registered_.load(); }
    // Channels the service closed or broke.
    [[nodiscard]] int Lost() const { return lost_.load(); }
    // Lines that did not begin with "servercmd ".
    [[nodiscard]] long TornLines() const { return tornLines_.load(); }
    [[nodiscard]] long KeepAlives() const { return keepAlives_.load(); }
    [[nodiscard]] long Commands() const { return commands_.load(); }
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

    CommandObserver observer_;
    std::vector<std::unique_ptr<Poller>> pollers_;
    std::mutex mutex_; // guards channels_
    std::vector<std::unique_ptr<Channel>> channels_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> registered_{0};
    std::atomic<int> lost_{0};
    std::atomic<long> tornLines_{0};
    std::atomic<long> keepAlives_{0};
    std::atomic<long> commands_{0};
};
