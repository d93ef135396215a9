#pragma once
// A program a test starts and owns: its standard output read line by line, its end waited for
// (bounded), and killed when the test leaves it running.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess {
public:
    // Starts the program (looked up in PATH) with the variables added to this environment. The
    // descriptor given stays open in the child; the others are closed on exec.
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                 int inheritedFd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // One line of its output without the line end; none at its end or after the time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True while it has not ended.
    [[nodiscard]] bool Running();
    // Its wait status once it ended within the time.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t pid_ = 0;
    int output_ = -1;
    std::string pending_;
    std::optional<int> status_;
};
