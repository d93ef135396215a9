#include "platform/BoundedRead.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <vector>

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
    return ReadOpenFileBounded(fd.get(), limit);
}

std::optional<std::string> ReadOpenFileBounded(int fd, size_t limit)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        SetLastError(EFBIG);
        return std::nullopt;
    }
    // /proc files report size 0: read in chunks until the end, one byte beyond the limit at most.
    // The buffer grows (doubling) only when full: /proc tables come a page per read.
    std::string content(std::min(std::max<size_t>(static_cast<size_t>(info.st_size) + 1, 4096), limit + 1), '\0');
    size_t used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(std::min(content.size() * 2, limit + 1));
        const ssize_t got = ::read(fd, content.data() + used, content.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetLastErrorFromErrno();
            return std::nullopt;
        }
        used += static_cast<size_t>(got);
        if (got == 0) {
            content.resize(used);
            return content;
        }
        if (used > limit) {
            SetLastError(EFBIG);
            return std::nullopt;
        }
    }
}

bool ReadPieces(int fd, size_t pieceBytes, const std::function<bool(const char*, size_t)>& piece)
{
    std::vector<char> buffer(pieceBytes);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetLastErrorFromErrno();
            return false;
        }
        if (got == 0)
            return true;
        if (!piece(buffer.data(), static_cast<size_t>(got)))
            return false;
    }
}

} // namespace platform
