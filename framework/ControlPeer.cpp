#include "framework/ControlPeer.h"

#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/PortOwner.h"
#include "platform/ProcessList.h"
#include "platform/ProgramPath.h"

namespace {

// An executable replaced while it runs (an update) reads as "<path> (deleted)".
std::wstring_view WithoutDeletedMark(std::wstring_view path)
{
    constexpr std::wstring_view deleted = L" (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.remove_suffix(deleted.size());
    return path;
}

} // namespace

pid_t FindPeerProcess(platform::SocketHandle socket)
{
    const auto local = platform::LocalAddress(socket);
    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    if (!local || ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &length) != 0 ||
        remote.sin_family != AF_INET)
        return 0;
    // The peer's socket sees the two ends the other way round.
    return platform::FindConnectionOwner(remote, *local);
}

bool RunsOwnExecutable(pid_t pid)
{
    if (pid <= 0)
        return false;
    const std::wstring own = platform::ExecutablePath();
    const std::wstring other = platform::ProcessExePath(pid);
    return !own.empty() && WithoutDeletedMark(other) == WithoutDeletedMark(own);
}

bool IsOwnProgramClient(platform::SocketHandle socket)
{
    return RunsOwnExecutable(FindPeerProcess(socket));
}

bool IsOwnProgramServer(platform::SocketHandle socket, int port)
{
    const pid_t server = FindPeerProcess(socket);
    if (server != 0)
        return RunsOwnExecutable(server);
    if (::geteuid() == 0 || port <= 0 || port > 65535)
        return false;
    const auto owner = platform::FindListenerUser(static_cast<uint16_t>(port));
    return owner && *owner == 0;
}
