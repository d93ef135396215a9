/*
 * Opens or creates the file, tries for the lock without waiting, and writes the pid only once the
 * lock is held. The lock lives as long as the open descriptor, which the returned object owns.
 */
#include "platform/PidFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"

namespace platform {

std::optional<PidFile> PidFile::Acquire(const std::string& path, pid_t* holder)
{
    if (holder)
        *holder = -1;
    // Opened without O_TRUNC: emptying the file before the lock is held would erase the pid of the
    // running holder.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    int locked = -1;
    for (int attempt = 0; attempt < 8 && locked != 0; ++attempt) {
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        if (locked != 0 && errno != EINTR)
            break;
    }
    if (locked != 0) {
        // Saved first, since pread may overwrite errno.
        SetLastErrorFromErrno();
        // One byte less is read than the buffer holds, so strtol finds a terminating zero.
        char text[32] = {};
        const ssize_t count = ::pread(fd.get(), text, sizeof text - 1, 0);
        if (holder)
            *holder = count > 0 ? static_cast<pid_t>(std::strtol(text, nullptr, 10)) : 0;
        return std::nullopt;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    return PidFile(std::move(fd));
}

} // namespace platform
