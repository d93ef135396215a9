#pragma once
// Who is at the other end of a control connection. The channel serves only the processes of
// this program's own executable, in both directions: a greeting or an address proves nothing,
// since any local process can connect to loopback or listen on a free port.
#include <sys/types.h>

#include <optional>

#include "framework/FolderModes.h"
#include "platform/PortOwner.h"
#include "platform/Socket.h"

// The socket at the other end of the connected IPv4 loopback socket: its user and inode;
// nothing when it cannot be seen (gone).
[[nodiscard]] std::optional<platform::ConnectionSocket> FindPeerSocket(platform::SocketHandle socket);
// Whether the user may control this program's services: root, this process's own user, or a
// member of kProgramGroup.
[[nodiscard]] bool IsControlUser(uid_t user);
// The process that holds the peer's socket, looked for among its user's processes only; 0 when
// it cannot be seen (gone, or another user's process seen by an unprivileged program).
[[nodiscard]] pid_t FindPeerProcess(const platform::ConnectionSocket& peer);

// True when the process runs the same executable as this one. That alone proves nothing of its
// user, since any local user can run it: see IsControlUser.
[[nodiscard]] bool RunsOwnExecutable(pid_t pid);

// The server a window connected to: its process runs this program's executable. An
// unprivileged window cannot see a root service's process; it then trusts the server only when
// root owns the listener on the port, which no other user's process can fake.
[[nodiscard]] bool IsOwnProgramServer(platform::SocketHandle socket, int port);
