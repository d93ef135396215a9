/*
 * Turns a pid into a pidfd once, in Open, and from then on waits and signals through that
 * descriptor alone, so the number is not looked up again after the handle exists.
 */
#include "platform/ProcessHandle.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace platform {

std::optional<ProcessHandle> ProcessHandle::Open(pid_t pid)
{
    if (pid < 2 || pid == ::getpid()) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!fd.valid()) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    return ProcessHandle(pid, std::move(fd));
}

bool ProcessHandle::WaitForEnd(std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The time left is worked out anew on each round, so a poll broken off by a signal (EINTR)
        // goes on with the remainder and not with the full time-out. It is held at 0 or above,
        // since a negative value would make poll wait without end.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd entry{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool ProcessHandle::Kill() const
{
    if (::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0) == 0 || errno == ESRCH) {
        return true;
    }
    SetLastErrorFromErrno();
    return false;
}

} // namespace platform
