/*
 * Finds out who holds the other end of a loopback connection. FindPeerSocket yields the user and
 * inode of the peer's socket, FindPeerProcess turns them into a process id, and RunsOwnExecutable
 * compares that process's executable path with our own. IsOwnProgramServer chains the three and
 * falls back to the listener's owner, while IsControlUser judges the user alone.
 */
#include "framework/ControlPeer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <grp.h>
#include <pwd.h>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/ProcessList.h"
#include "platform/ProgramPath.h"

namespace {

// An executable replaced while it runs (an update) reads as "<path> (deleted)".
std::wstring_view WithoutDeletedMark(std::wstring_view path)
{
    // The mark is taken off both paths in RunsOwnExecutable, so a process started before an update
    // still matches one started after it.
    constexpr std::wstring_view deleted = L" (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.remove_suffix(deleted.size());
    return path;
}

struct Ends {
    sockaddr_in local{};
    sockaddr_in remote{};
};

std::optional<Ends> ConnectionEnds(platform::SocketHandle socket)
{
    const auto local = platform::LocalAddress(socket);
    Ends ends;
    socklen_t length = sizeof ends.remote;
    if (!local || ::getpeername(socket, reinterpret_cast<sockaddr*>(&ends.remote), &length) != 0 ||
        ends.remote.sin_family != AF_INET)
        return std::nullopt;
    ends.local = *local;
    return ends;
}

bool IsGroupMember(uid_t user, gid_t group)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result for an unknown user, so both are tested. The strings
    // in entry point into buffer, which must live until the last getgrouplist call.
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == group)
        return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // With more than 64 groups the call fails but puts the needed number in count, which sizes the
    // second try.
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

std::optional<platform::ConnectionSocket> FindPeerSocket(platform::SocketHandle socket)
{
    const std::optional<Ends> ends = ConnectionEnds(socket);
    // The peer's socket sees the two ends the other way round.
    return ends ? platform::CurrentConnectionLookup().get()->FindSocket(ends->remote, ends->local) : std::nullopt;
}

pid_t FindPeerProcess(const platform::ConnectionSocket& peer)
{
    return platform::CurrentConnectionLookup().get()->FindSocketHolder(peer.inode, peer.user);
}

bool IsControlUser(uid_t user)
{
    if (user == 0 || user == ::geteuid())
        return true;
    const std::optional<gid_t> group = ProgramGroupId();
    return group && IsGroupMember(user, *group);
}

bool RunsOwnExecutable(pid_t pid)
{
    if (pid <= 0)
        return false;
    const std::wstring own = platform::ExecutablePath();
    const std::wstring other = platform::ProcessExePath(pid);
    // Without the test for an empty own path, two empty paths would count as a match.
    return !own.empty() && WithoutDeletedMark(other) == WithoutDeletedMark(own);
}

bool IsOwnProgramServer(platform::SocketHandle socket, int port)
{
    const std::optional<platform::ConnectionSocket> peer = FindPeerSocket(socket);
    const pid_t server = peer ? FindPeerProcess(*peer) : 0;
    // A process that can be seen decides alone; the listener's owner is asked only when none is
    // found.
    if (server != 0)
        return RunsOwnExecutable(server);
    // The range test also guards the cast below, which would turn 65536 into port 0.
    if (::geteuid() == 0 || port <= 0 || port > 65535)
        return false;
    const auto owner = platform::FindListenerUser(static_cast<uint16_t>(port));
    return owner && *owner == 0;
}
