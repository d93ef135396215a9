#include "platform/InstanceLock.h"

#include "platform/LastError.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>

namespace platform {

std::string InstanceLock::FileName(const std::wstring& name)
{
    std::string file;
    for (const char c : ToUtf8(name)) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                           c == '-' || c == '_';
        file += plain ? c : '_';
    }
    // "." and ".." would name folders.
    if (file.find_first_not_of('.') == std::string::npos)
        file.insert(0, "_");
    return file + ".lock";
}

std::optional<InstanceLock> InstanceLock::AcquireIn(const std::string& folder, const std::wstring& name)
{
    const std::string path = folder + "/" + FileName(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    // A mark file made by another user may be read-only for us: flock works on any open mode.
    if (!fd.valid() && (errno == EACCES || errno == EPERM))
        fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    // A non-blocking flock only fails with EINTR when a signal arrives at that very moment.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return InstanceLock(std::move(fd));
        if (errno != EINTR)
            break;
    }
    SetLastErrorFromErrno();
    return std::nullopt;
}

std::optional<InstanceLock> InstanceLock::Acquire(const std::wstring& name)
{
    std::optional<InstanceLock> lock = AcquireIn("/run/lock", name);
    if (lock || GetLastError() == EWOULDBLOCK)
        return lock;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return AcquireIn(runtime, name);
    return lock;
}

} // namespace platform
