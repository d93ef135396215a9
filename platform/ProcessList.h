#pragma once
// The processes of this machine, read from /proc.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct ProcessEntry {
    pid_t pid = 0;
    uid_t owner = 0;
    // The executable's file name; the kernel's short command name when the executable cannot
    // be read (another user's process seen by an unprivileged program).
    std::wstring name;
    std::wstring exePath; // empty when it cannot be read
};

// In the order of /proc (ascending process ids).
[[nodiscard]] std::vector<ProcessEntry> ListProcesses();
[[nodiscard]] std::optional<ProcessEntry> ReadProcess(pid_t pid);
// A thread of the kernel (kthreadd and its children): no program of any user.
[[nodiscard]] bool IsKernelThread(pid_t pid);
// The executable of a process; empty when none or not readable.
[[nodiscard]] std::wstring ProcessExePath(pid_t pid);

// Sends the signal to one process. Refuses (false, nothing sent) pids below 2, which would
// address init or whole process groups, and this program's own pid.
[[nodiscard]] bool EndProcess(pid_t pid, int signal);

// Ends every process whose executable is the file (also one deleted since it started), by
// SIGTERM and, for those still there after the grace, SIGKILL; never this program. Processes of
// other programs are never touched, whatever their names. The number of processes found.
int EndProcessesOfExecutable(const std::wstring& executable, std::chrono::milliseconds grace);

} // namespace platform
