#pragma once
// A program of the café run by the test: started in a place of the café (its network and host
// name), in a process group of its own, its output in a log file beside the test's output (or,
// for a piped program, its standard output read line by line by the test). Stopped with SIGTERM,
// then SIGKILL, and always reaped within bounded time; killed if the test itself dies.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/support/LineReader.h"

// Where a process runs: the network, host-name and mount namespaces of one machine of the café,
// given as open descriptors; invalid ones mean the test's own.
struct CafePlace {
    int network = -1;
    int hostName = -1;
    int mounts = -1;
};

struct CafeCommand {
    std::vector<std::string> arguments;   // the program first
    std::vector<std::string> environment; // NAME=value, added to the test's
    std::string logFile;                  // standard error (and output unless piped)
    bool piped = false;                   // standard input and output belong to the test
    int passedFd = -1;                    // given to the program as descriptor 3
};

class CafeProcess {
public:
    CafeProcess(std::string name, CafePlace place, CafeCommand command);
    ~CafeProcess();
    CafeProcess(const CafeProcess&) = delete;
    CafeProcess& operator=(const CafeProcess&) = delete;

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] pid_t Pid() const { return pid_; }
    [[nodiscard]] bool Start();
    [[nodiscard]] bool Running();
    // The exit code once the process ended (a killed one has none).
    [[nodiscard]] std::optional<int> ExitCode() const { return exitCode_; }
    // SIGTERM to its group; the exit code, or nothing when it had to be killed after the time.
    std::optional<int> Stop(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // For a piped program: one line to its standard input.
    bool WriteLine(const std::string& line);
    // The next line of its standard output, or nothing within the time.
    [[nodiscard]] std::optional<std::string> ReadLine(std::chrono::milliseconds limit);

private:
    std::string name_;
    CafePlace place_;
    CafeCommand command_;
    pid_t pid_ = 0;
    std::optional<int> exitCode_;
    platform::UniqueFd input_;
    platform::UniqueFd output_;
    LineReader reader_;
};

// Runs the command in the place to its end; its exit code, or nothing when it did not end in time.
[[nodiscard]] std::optional<int> RunInPlace(const CafePlace& place, CafeCommand command,
                                            std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the command (piped) to its end; its standard output's lines when it ended with 0 in time.
[[nodiscard]] std::optional<std::vector<std::string>>
OutputInPlace(const CafePlace& place, CafeCommand command,
              std::chrono::milliseconds limit = std::chrono::seconds(20));
