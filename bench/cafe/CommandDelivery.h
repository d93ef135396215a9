#pragma once
// The delay from queueing a command for a PC (the console's request leaves) to the pushed line's
// arrival on that PC's channel, one command waiting per PC at a time.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CommandDelivery {
public:
    using Clock = std::chrono::steady_clock;

    explicit CommandDelivery(std::string command) : command_(std::move(command)) {}

    // The PC waits for the command from now on; false when it already waits for one.
    [[nodiscard]] bool Mark(const std::string& address);
    // The request was not acknowledged: nothing will come.
    void Unmark(const std::string& address);
    // A hub's observer: every pushed command of every channel.
    void Observe(const std::string& address, const std::string& command, Clock::time_point arrived);

    [[nodiscard]] size_t Waiting() const;
    [[nodiscard]] std::vector<double> DelaysMs() const;
    // Arrivals of the command at a PC that waited for none.
    [[nodiscard]] long Unexpected() const;

private:
    const std::string command_;
    mutable std::mutex mutex_;
    std::map<std::string, Clock::time_point> waiting_;
    std::vector<double> delaysMs_;
    long unexpected_ = 0;
};
