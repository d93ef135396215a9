/*
 * Reads processes from /proc and ends them by signal. ListProcesses takes the numeric folder names
 * and passes each pid to ReadProcess, which gets the owner from the folder and the name from the
 * executable link or, without one, from comm. EndProcessesOfExecutable builds on that listing: it
 * compares executable paths, sends SIGTERM through EndProcess, looks again until the processes are
 * gone or the grace is over, and sends SIGKILL to the rest.
 */
#include "platform/ProcessList.h"

#include "platform/BoundedRead.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// pid_max cannot exceed 2^22: no listing grows beyond that.
constexpr size_t kMaxProcesses = size_t{1} << 22;

// Accepts the text only when all of it is a positive decimal number: "123" gives 123, while
// "self", "12a" and "0" give nothing. This is how the other entries of /proc drop out of a
// listing.
std::optional<pid_t> ParsePid(const char* text)
{
    pid_t pid = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, pid);
    if (error != std::errc() || last != end || pid <= 0)
        return std::nullopt;
    return pid;
}

std::string ReadLink(const std::string& path)
{
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length; a
    // failure (-1) gives an empty string.
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string ExeLink(pid_t pid)
{
    std::string exe = ReadLink("/proc/" + std::to_string(pid) + "/exe");
    // An executable replaced or removed while it runs (an update) reads as "<path> (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
        exe.resize(exe.size() - kDeleted.size());
    return exe;
}

} // namespace

std::wstring ProcessExePath(pid_t pid)
{
    if (pid <= 0)
        return {};
    return FromUtf8(ExeLink(pid));
}

std::optional<ProcessEntry> ReadProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    ProcessEntry entry;
    entry.pid = pid;
    entry.owner = info.st_uid;
    const std::string exe = ExeLink(pid);
    entry.exePath = FromUtf8(exe);
    if (!exe.empty()) {
        // "/usr/bin/cat" gives "cat". Without a slash rfind returns npos, and npos + 1 wraps to 0,
        // so the whole text becomes the name.
        entry.name = FromUtf8(exe.substr(exe.rfind('/') + 1));
    } else {
        std::string comm = ReadFileBounded(folder + "/comm", 256).value_or("");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        entry.name = FromUtf8(comm);
    }
    return entry;
}

std::vector<ProcessEntry> ListProcesses()
{
    std::vector<ProcessEntry> processes;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc"), ::closedir);
    if (!folder) {
        SetLastErrorFromErrno();
        return processes;
    }
    while (processes.size() < kMaxProcesses) {
        const dirent* item = ::readdir(folder.get());
        if (!item)
            break;
        const std::optional<pid_t> pid = ParsePid(item->d_name);
        if (!pid)
            continue;
        // A process that ended since the listing began is simply left out.
        if (std::optional<ProcessEntry> entry = ReadProcess(*pid))
            processes.push_back(std::move(*entry));
    }
    return processes;
}

bool IsKernelThread(pid_t pid)
{
    constexpr unsigned long kKernelThreadFlag = 0x00200000; // PF_KTHREAD
    const std::string stat = ReadFileBounded("/proc/" + std::to_string(pid) + "/stat", 4096).value_or("");
    // The fields after the command name, which may itself hold blanks and parentheses:
    // state ppid pgrp session tty_nr tpgid flags.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    char state = 0;
    long parent = 0;
    unsigned long flags = 0;
    // The starred fields are read but not counted, so 3 is full success. For "7 (x) S 2 0 0 0 -1
    // 2097152" the state is S, the parent 2 and the flags 0x200000, which makes it a kernel thread
    // by either test.
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %*d %*d %*d %*d %lu", &state, &parent, &flags) != 3)
        return false;
    return (flags & kKernelThreadFlag) != 0 || pid == 2 || parent == 2;
}

bool EndProcess(pid_t pid, int signal)
{
    if (pid < 2 || pid == ::getpid()) {
        SetLastError(EINVAL);
        return false;
    }
    if (::kill(pid, signal) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

int EndProcessesOfExecutable(const std::wstring& executable, std::chrono::milliseconds grace)
{
    std::error_code error;
    // The exe link holds a resolved path, so the given one has its symbolic links and dots
    // resolved before the comparison. The weak form also accepts a file that no longer exists.
    const std::wstring file =
        std::filesystem::weakly_canonical(std::filesystem::path(executable), error).wstring();
    if (error || file.empty())
        return 0;
    const auto runs = [&](pid_t pid) {
        const std::wstring exe = ProcessExePath(pid);
        return exe == file || exe == file + L" (deleted)";
    };
    std::vector<pid_t> found;
    for (const ProcessEntry& entry : ListProcesses()) {
        // Only a process that took the SIGTERM is counted and followed; one that has just ended or
        // that may not be signalled is left out.
        if (entry.pid != ::getpid() && runs(entry.pid) && EndProcess(entry.pid, SIGTERM))
            found.push_back(entry.pid);
    }
    // Taken before the loop below shrinks the list.
    const int count = static_cast<int>(found.size());
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        // The executable is read again on each round, so a pid that has ended, or has since been
        // given to another program, leaves the list before the SIGKILL. The check comes before the
        // deadline test and thus runs once even with a grace of 0.
        std::erase_if(found, [&](pid_t pid) { return !runs(pid); });
        if (found.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const pid_t pid : found)
        (void)EndProcess(pid, SIGKILL);
    return count;
}

} // namespace platform
