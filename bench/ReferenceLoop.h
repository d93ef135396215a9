#pragma once
// The reference a benchmark measures against: one thread that serves its socket, one step each
// time the socket is readable, until the loop is destroyed.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "platform/Socket.h"

class ReferenceLoop {
public:
    ReferenceLoop(platform::Socket socket, std::function<void(int socket)> serveOne)
        : socket_(std::move(socket)), serveOne_(std::move(serveOne))
    {
        if (const auto bound = platform::LocalAddress(socket_.get()))
            port_ = platform::AddressPort(*bound);
        thread_ = std::thread([this] { Run(); });
    }
    ReferenceLoop(const ReferenceLoop&) = delete;
    ReferenceLoop& operator=(const ReferenceLoop&) = delete;
    ~ReferenceLoop()
    {
        running_ = false;
        thread_.join();
    }

    [[nodiscard]] uint16_t Port() const { return port_; }
    // The CPU time its thread used so far.
    [[nodiscard]] double CpuSeconds()
    {
        clockid_t clock{};
        timespec used{};
        if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0)
            return 0;
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }

private:
    void Run()
    {
        using namespace std::chrono_literals;
        while (running_) {
            if (platform::WaitReadable(socket_.get(), 100ms) == 1)
                serveOne_(socket_.get());
        }
    }

    platform::Socket socket_;
    std::function<void(int)> serveOne_;
    uint16_t port_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};
