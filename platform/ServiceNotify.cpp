/*
 * Sends a state text as one Unix datagram to the socket named in the environment, and returns
 * false at the first step that cannot go on.
 */
#include "platform/ServiceNotify.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/UniqueFd.h"

namespace platform {

bool NotifyServiceManager(std::string_view state)
{
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || (path[0] != '/' && path[0] != '@'))
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    // A path that would fill sun_path is refused, so the zeroed array keeps a NUL behind it.
    if (length >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path, length);
    // "@name" is an abstract socket: its first byte is NUL.
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return false;
    // Only the used bytes count: for "@ab" that is offset 2 + 3 = 5, as trailing NULs would belong
    // to an abstract name.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    return ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                    size) == static_cast<ssize_t>(state.size());
}

} // namespace platform
