/*
 * Loops over write(2), moving past the bytes each call took, until the buffer is out or an error
 * ends it.
 */
#include "platform/WriteAll.h"

#include "platform/LastError.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

bool WriteAll(int fd, const void* bytes, size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A zero return sets no errno, so one is chosen before the last error is recorded.
            if (written == 0)
                errno = ENOSPC;
            SetLastErrorFromErrno();
            return false;
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace platform
