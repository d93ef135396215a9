#pragma once
// One running process, held by a pidfd: waiting for it and ending it reach that process even
// when its pid is given to another one after it ended.
#include <chrono>
#include <optional>

#include <sys/types.h>

#include "platform/UniqueFd.h"

namespace platform {

class ProcessHandle {
public:
    // Nothing for pids below 2 (init, process groups), this program's own pid, or a process that
    // does not exist.
    [[nodiscard]] static std::optional<ProcessHandle> Open(pid_t pid);

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Readable (POLLIN) once the process has ended, for a poll over several handles.
    [[nodiscard]] int PollFd() const { return fd_.get(); }
    // True once the process has ended; waits at most the time given.
    [[nodiscard]] bool WaitForEnd(std::chrono::milliseconds timeout) const;
    // SIGKILL; true when the signal was delivered (or the process had already ended).
    bool Kill() const;

private:
    ProcessHandle(pid_t pid, UniqueFd fd) : pid_(pid), fd_(std::move(fd)) {}

    pid_t pid_;
    UniqueFd fd_;
};

} // namespace platform
