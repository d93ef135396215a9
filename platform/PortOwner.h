#pragma once
// Which process holds a local port, from the kernel's socket tables and the processes'
// descriptors in /proc. Other users' processes are visible to a privileged program only.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <netinet/in.h>
#include <sys/types.h>

namespace platform {

enum class PortProtocol { Tcp, Udp };

// The process whose socket is bound to the local port: a TCP listener, or any UDP socket, over
// IPv4 or IPv6 (a dual-stack listener blocks the IPv4 port as well). 0 when there is none.
[[nodiscard]] pid_t FindPortOwner(uint16_t port, PortProtocol protocol);

// The process holding the IPv4 TCP socket whose own end is local and whose peer is remote (as
// that socket sees them); 0 when there is none or its process cannot be seen.
[[nodiscard]] pid_t FindConnectionOwner(const sockaddr_in& local, const sockaddr_in& remote);
// The user owning that socket; nothing when there is none. Known also for another user's
// socket, whose process an unprivileged program cannot find.
[[nodiscard]] std::optional<uid_t> FindConnectionUser(const sockaddr_in& local, const sockaddr_in& remote);
// The user owning the IPv4 TCP listener on the port; nothing when none listens. Known also for
// another user's listener, whose process an unprivileged program cannot find.
[[nodiscard]] std::optional<uid_t> FindListenerUser(uint16_t port);

// The socket inodes of a /proc/net/{tcp,tcp6,udp,udp6} table text whose local port is the port;
// with listeningOnly, TCP listeners only. Lines that do not parse are skipped.
[[nodiscard]] std::vector<uint64_t> SocketInodesOnPort(std::string_view table, uint16_t port, bool listeningOnly);

} // namespace platform
