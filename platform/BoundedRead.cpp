#include "platform/BoundedRead.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::optional<std::string> ReadFileBounded(const std::string& path, size_t limit)
{
    // A NUL inside the name would open the file named by the text before it.
    if (path.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        SetLastError(EFBIG);
        return std::nullopt;
    }
    // /proc files report size 0: read in chunks until the end, one byte beyond the limit at most.
    std::string content;
    size_t chunk = std::clamp<size_t>(static_cast<size_t>(info.st_size) + 1, 4096, limit + 1);
    for (;;) {
        const size_t done = content.size();
        content.resize(std::min(done + chunk, limit + 1));
        const ssize_t got = ::read(fd.get(), content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) {
            content.resize(done);
            continue;
        }
        if (got < 0) {
            SetLastErrorFromErrno();
            return std::nullopt;
        }
        content.resize(done + static_cast<size_t>(got));
        if (got == 0)
            return content;
        if (content.size() > limit) {
            SetLastError(EFBIG);
            return std::nullopt;
        }
        chunk = std::min(chunk * 2, limit + 1);
    }
}

} // namespace platform
