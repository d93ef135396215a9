#pragma once
// IPv4 TCP and UDP sockets over POSIX: every socket is close-on-exec, every wait is a poll
// (descriptors above 1024 are normal with a large worker pool), every send is MSG_NOSIGNAL.
// Failures set the calling thread's last error (platform/LastError.h).
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Owns one socket descriptor and closes it when it goes.
class Socket {
public:
    Socket() noexcept = default;
    explicit Socket(SocketHandle handle) noexcept : handle_(handle) {}
    ~Socket() { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : handle_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;

    [[nodiscard]] SocketHandle get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept { return handle_ != kInvalidSocket; }
    explicit operator bool() const noexcept { return valid(); }
    // Gives up ownership without closing.
    [[nodiscard]] SocketHandle release() noexcept;
    // Closes the current descriptor (if any) and takes the given one.
    void reset(SocketHandle handle = kInvalidSocket) noexcept;

private:
    SocketHandle handle_ = kInvalidSocket;
};

[[nodiscard]] Socket CreateTcpSocket();
[[nodiscard]] Socket CreateUdpSocket();

// Shuts both directions down; harmless on a socket that is not connected.
void ShutdownSocket(SocketHandle handle);
// Shuts the sending direction down (the peer reads end of file).
void ShutdownSend(SocketHandle handle);

// Raises the soft limit of open descriptors to the hard limit (once per process is enough).
void RaiseDescriptorLimit();

// Addresses: "a.b.c.d" and the port in host order.
[[nodiscard]] std::optional<sockaddr_in> ParseIpv4(std::string_view dotted, uint16_t port);
// A dotted address as it is, otherwise the first IPv4 address the name resolves to.
[[nodiscard]] std::optional<sockaddr_in> ResolveIpv4(const std::string& host, uint16_t port);
[[nodiscard]] std::string AddressText(const in_addr& address);
[[nodiscard]] uint16_t AddressPort(const sockaddr_in& address);

// Socket options.
bool SetReuseAddress(SocketHandle handle);
bool SetBroadcast(SocketHandle handle);
bool SetReceiveBuffer(SocketHandle handle, int bytes);
// TCP_NODELAY and keep-alive probes after 5 s of silence, then every 5 s.
bool SetConnectionOptions(SocketHandle handle);

bool BindSocket(SocketHandle handle, const sockaddr_in& address);
// The address the socket is bound to (its port is the one the system chose for port 0).
[[nodiscard]] std::optional<sockaddr_in> LocalAddress(SocketHandle handle);

// A listening TCP socket on the address. Its accept does not block unless blockingAccept is
// set; a blocked accept ends (as Failed) when the listener is shut down.
[[nodiscard]] Socket ListenTcp(const sockaddr_in& address, bool reuseAddress, int backlog,
                               bool blockingAccept = false);

enum class AcceptResult { Accepted, NoConnection, Aborted, Failed };
struct Accepted {
    AcceptResult result = AcceptResult::Failed;
    Socket socket;
    sockaddr_in peer{};
};
// One accept on a listener from ListenTcp. NoConnection: nothing was waiting; Aborted: this one
// connection failed (reset before accept, interrupted, refused by a rule, a network error),
// try the next at once; Failed: the listener cannot accept now (out of descriptors or memory)
// or at all (closed or shut down).
[[nodiscard]] Accepted AcceptConnection(SocketHandle listener);

// Waits up to the time-out for the socket to become readable (end of file counts as readable).
// 1 readable, 0 time-out (or an interrupted wait), -1 an error condition only.
[[nodiscard]] int WaitReadable(SocketHandle handle, std::chrono::milliseconds timeout);

// Whether the peer has closed or reset the connection (bytes it sent before still count as
// closed); looks without waiting.
[[nodiscard]] bool PeerHasClosed(SocketHandle handle);

// Connects a blocking TCP socket; gives up after the time-out or, checked at least every
// second, as soon as keepGoing (when given) turns false. The socket is blocking again after.
[[nodiscard]] bool ConnectWithTimeout(SocketHandle handle, const sockaddr_in& address,
                                      std::chrono::milliseconds timeout,
                                      const std::atomic<bool>* keepGoing = nullptr);

// One send of the whole block (repeated only when a signal interrupted it before any byte
// went out). The number of bytes sent, or -1.
[[nodiscard]] ptrdiff_t SendBytes(SocketHandle handle, const void* bytes, size_t length);
// One recv with the flags (0, MSG_PEEK, MSG_WAITALL); an interrupted call is repeated.
// The number of bytes, 0 at end of file, -1 on error.
[[nodiscard]] ptrdiff_t ReceiveBytes(SocketHandle handle, void* buffer, size_t length, int flags);

// UDP datagrams.
[[nodiscard]] bool SendDatagram(SocketHandle handle, const void* bytes, size_t length, const sockaddr_in& to);
// One datagram; its size (0 for an empty one) and the sender, or -1.
[[nodiscard]] ptrdiff_t ReceiveDatagram(SocketHandle handle, void* buffer, size_t length, sockaddr_in& from);

} // namespace platform
