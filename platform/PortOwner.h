#pragma once
// Which process holds a local port or connection, from the kernel's socket tables or socket
// diagnostics and the processes' descriptors in /proc. Other users' processes are visible to a
// privileged program only.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <netinet/in.h>
#include <sys/types.h>

#include "platform/CurrentInstance.h"

namespace platform {

enum class PortProtocol { Tcp, Udp };

// The process whose socket is bound to the local port: a TCP listener, or any UDP socket, over
// IPv4 or IPv6 (a dual-stack listener blocks the IPv4 port as well). 0 when there is none.
[[nodiscard]] pid_t FindPortOwner(uint16_t port, PortProtocol protocol);

// One IPv4 TCP socket as the kernel knows it: the user who opened it and its inode, by which
// the process holding it is found among the processes' descriptors.
struct ConnectionSocket {
    uid_t user = 0;
    uint64_t inode = 0;
    bool operator==(const ConnectionSocket&) const = default;
};

// Where a connection's socket is looked up: the kernel's socket diagnostics (netlink), asked
// for the one socket, or the whole connection table (/proc/net/tcp).
enum class SocketLookup { Diagnostics, Table };

// Who holds the sockets of this machine's connections. Tests replace it to see what is asked.
class ConnectionLookup {
public:
    virtual ~ConnectionLookup() = default;
    // The socket of the IPv4 loopback TCP connection whose own end is local and whose peer is
    // remote (as that socket sees them); this process holds the peer's end. Nothing when there
    // is none, also when it is closed and only lingers in the kernel.
    virtual std::optional<ConnectionSocket> FindSocket(const sockaddr_in& local, const sockaddr_in& remote) = 0;
    // The first process of the user that holds the socket; 0 when none is visible. The
    // descriptors of other users' processes are not looked at.
    virtual pid_t FindSocketHolder(uint64_t inode, uid_t user) = 0;
};

// The socket diagnostics, and the connection table (read once) where the kernel offers none.
class KernelConnectionLookup final : public ConnectionLookup {
public:
    std::optional<ConnectionSocket> FindSocket(const sockaddr_in& local, const sockaddr_in& remote) override;
    pid_t FindSocketHolder(uint64_t inode, uid_t user) override;
};

// The lookup the program uses; KernelConnectionLookup unless replaced.
CurrentInstance<ConnectionLookup>& CurrentConnectionLookup();

// The socket from one source alone; nothing also when that source cannot answer.
[[nodiscard]] std::optional<ConnectionSocket> FindConnectionSocket(const sockaddr_in& local, const sockaddr_in& remote,
                                                                   SocketLookup lookup);
// The socket of the connection in a /proc/net/tcp table text; lines that do not parse are skipped.
[[nodiscard]] std::optional<ConnectionSocket> ConnectionSocketInTable(std::string_view table, const sockaddr_in& local,
                                                                      const sockaddr_in& remote);

// The user owning the IPv4 TCP listener on the port; nothing when none listens. Known also for
// another user's listener, whose process an unprivileged program cannot find.
[[nodiscard]] std::optional<uid_t> FindListenerUser(uint16_t port);

// The socket inodes of a /proc/net/{tcp,tcp6,udp,udp6} table text whose local port is the port;
// with listeningOnly, TCP listeners only. Lines that do not parse are skipped.
[[nodiscard]] std::vector<uint64_t> SocketInodesOnPort(std::string_view table, uint16_t port, bool listeningOnly);

} // namespace platform
