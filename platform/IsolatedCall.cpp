#include "platform/IsolatedCall.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace platform {
namespace {

int WaitForChild(pid_t pid, int& status)
{
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

} // namespace

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

IsolatedResult RunIsolated(const std::function<int(int outputFd)>& work, std::chrono::milliseconds timeout,
                           size_t maxBytes)
{
    IsolatedResult result;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return result;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        readEnd.reset();
        ::signal(SIGPIPE, SIG_DFL);
        ::_exit(work(writeEnd.get()));
    }
    writeEnd.reset();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    result.end = IsolatedResult::End::Exited;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.end = IsolatedResult::End::TimedOut;
            break;
        }
        pollfd entry{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            result.end = IsolatedResult::End::Crashed;
            break;
        }
        if (ready == 0)
            continue;
        std::array<char, 65536> chunk;
        const ssize_t got = ::read(readEnd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (result.output.size() + static_cast<size_t>(got) > maxBytes) {
            result.end = IsolatedResult::End::TooLarge;
            break;
        }
        result.output.append(chunk.data(), static_cast<size_t>(got));
    }
    // Its output closed: the child ends now, or is ended at the deadline.
    if (result.end == IsolatedResult::End::Exited) {
        const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        const auto left = std::max<std::chrono::milliseconds::rep>(
            0,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        pollfd entry{process.get(), POLLIN, 0};
        int ready = 0;
        do {
            ready = process.valid() ? ::poll(&entry, 1, static_cast<int>(left)) : 1;
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            result.end = IsolatedResult::End::TimedOut;
    }
    if (result.end != IsolatedResult::End::Exited)
        ::kill(pid, SIGKILL);
    int status = 0;
    if (WaitForChild(pid, status) != pid) {
        result.end = IsolatedResult::End::Crashed;
    } else if (result.end == IsolatedResult::End::Exited) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else
            result.end = IsolatedResult::End::Crashed;
    }
    if (result.end != IsolatedResult::End::Exited)
        result.output.clear();
    return result;
}

} // namespace platform
