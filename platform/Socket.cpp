/*
 * Turns the POSIX socket calls into functions that return values and keep errno as the thread's
 * last error. The creating functions hand out an owning Socket; the others borrow a plain handle
 * and leave closing it to the owner. A server goes from ListenTcp to AcceptConnection, a client
 * from ResolveIpv4 to ConnectWithTimeout, and both then use SendBytes and ReceiveBytes. Because
 * later calls may change errno, it is stored or copied right after the call that failed.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/LastError.h"

namespace platform {

namespace {

constexpr int kKeepAliveSeconds = 5;
// Longest single poll while connecting, so that the stop flag is looked at in between: a 2500 ms
// time-out is waited as about 1000, 1000 and 500 ms.
constexpr std::chrono::milliseconds kConnectStep{1000};

bool SetIntOption(SocketHandle handle, int level, int name, int value)
{
    if (setsockopt(handle, level, name, &value, sizeof value) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

Socket CreateSocket(int type)
{
    // SOCK_CLOEXEC goes in with the creation; set by a later fcntl, it would leave a moment in
    // which another thread's fork and exec could inherit the descriptor.
    Socket result(socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!result)
        SetLastErrorFromErrno();
    return result;
}

bool SetBlocking(SocketHandle handle, bool blocking)
{
    const int flags = fcntl(handle, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
    // O_NONBLOCK is changed.
    if (flags < 0 || fcntl(handle, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Errors of one pending connection (Linux hands network errors of the new connection to
// accept); the next connection may well be fine.
bool IsAbortedAccept(int error)
{
    switch (error) {
    // A signal costs no connection, but the answer for the caller is the same: call accept again.
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM: // a firewall rule refused this connection
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

// Repeats a call that a signal interrupted; -1 (with the last error set) on any other failure.
template <typename Call> ptrdiff_t RepeatInterrupted(Call call)
{
    for (;;) {
        const ssize_t result = call();
        // Zero is a result too: for a stream recv it means end of file, so it must not be taken
        // for an error.
        if (result >= 0)
            return result;
        if (errno != EINTR) {
            SetLastErrorFromErrno();
            return -1;
        }
    }
}

} // namespace

Socket& Socket::operator=(Socket&& other) noexcept
{
    // The source gives up its descriptor before this object takes it, so two Sockets never own the
    // same one.
    if (this != &other)
        reset(other.release());
    return *this;
}

SocketHandle Socket::release() noexcept
{
    const SocketHandle handle = handle_;
    handle_ = kInvalidSocket;
    return handle;
}

void Socket::reset(SocketHandle handle) noexcept
{
    // Given the descriptor it already holds, reset leaves it open; closing it would keep a dead
    // number that the system may hand to another file.
    if (handle_ != kInvalidSocket && handle_ != handle)
        close(handle_); // Linux frees the descriptor even when close reports EINTR
    handle_ = handle;
}

Socket CreateTcpSocket()
{
    return CreateSocket(SOCK_STREAM);
}

Socket CreateUdpSocket()
{
    return CreateSocket(SOCK_DGRAM);
}

void ShutdownSocket(SocketHandle handle)
{
    // The descriptor stays open and its number stays taken, so a thread blocked on it wakes up
    // without the risk of using a number that has been given to something else.
    if (handle != kInvalidSocket)
        shutdown(handle, SHUT_RDWR);
}

void ShutdownSend(SocketHandle handle)
{
    if (handle != kInvalidSocket)
        shutdown(handle, SHUT_WR);
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        SetLastErrorFromErrno();
        return;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        // A process may raise its soft limit up to the hard one without privileges. If that fails,
        // the old limit stays and the program can go on with it.
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            SetLastErrorFromErrno();
    }
}

std::optional<sockaddr_in> ParseIpv4(std::string_view dotted, uint16_t port)
{
    // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string text(dotted);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton reads up to a NUL: a text with one inside is not an address.
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    return address;
}

std::optional<sockaddr_in> ResolveIpv4(const std::string& host, uint16_t port)
{
    // A failed parse leaves EINVAL as the last error even when the lookup below succeeds, so the
    // last error means something only when the result is empty.
    if (auto dotted = ParseIpv4(host, port))
        return dotted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo lists an address once per type. The address found serves
    // UDP just as well.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // c_str() would end at an inner NUL, and the lookup would then be for a different, shorter
    // name.
    if (host.empty() || host.find('\0') != std::string::npos ||
        getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
        SetLastError(EHOSTUNREACH);
        return std::nullopt;
    }
    sockaddr_in address{};
    std::memcpy(&address, list->ai_addr, std::min<size_t>(sizeof address, list->ai_addrlen));
    freeaddrinfo(list);
    // The lookup was made without a service name, so the port has to be filled in here.
    address.sin_port = htons(port);
    return address;
}

std::string AddressText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

uint16_t AddressPort(const sockaddr_in& address)
{
    return ntohs(address.sin_port);
}

bool SetReuseAddress(SocketHandle handle)
{
    return SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool SetBroadcast(SocketHandle handle)
{
    return SetIntOption(handle, SOL_SOCKET, SO_BROADCAST, 1);
}

bool SetReceiveBuffer(SocketHandle handle, int bytes)
{
    // True does not prove that the full size was granted: Linux silently caps the request at its
    // system-wide limit.
    return SetIntOption(handle, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool SetConnectionOptions(SocketHandle handle)
{
    // Stops at the first option that fails; those set before it remain set.
    return SetIntOption(handle, IPPROTO_TCP, TCP_NODELAY, 1) &&
           SetIntOption(handle, SOL_SOCKET, SO_KEEPALIVE, 1) &&
           SetIntOption(handle, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveSeconds) &&
           SetIntOption(handle, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveSeconds);
}

bool BindSocket(SocketHandle handle, const sockaddr_in& address)
{
    if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

std::optional<sockaddr_in> LocalAddress(SocketHandle handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    return address;
}

Socket ListenTcp(const sockaddr_in& address, bool reuseAddress, int backlog, bool blockingAccept)
{
    Socket listener = CreateTcpSocket();
    if (!listener)
        return listener;
    // SO_REUSEADDR has an effect only if set before bind, and the blocking mode is settled before
    // listen lets connections in. On failure the listener's destructor closes the descriptor.
    if ((reuseAddress && !SetReuseAddress(listener.get())) || !BindSocket(listener.get(), address) ||
        !SetBlocking(listener.get(), blockingAccept))
        return Socket();
    if (listen(listener.get(), backlog) != 0) {
        SetLastErrorFromErrno();
        return Socket();
    }
    return listener;
}

Accepted AcceptConnection(SocketHandle listener)
{
    Accepted accepted;
    socklen_t length = sizeof accepted.peer;
    // accept4 does not hand the listener's O_NONBLOCK on: the connection blocks.
    accepted.socket.reset(
        accept4(listener, reinterpret_cast<sockaddr*>(&accepted.peer), &length, SOCK_CLOEXEC));
    if (accepted.socket) {
        accepted.result = AcceptResult::Accepted;
        return accepted;
    }
    // Copied at once, since the calls that follow may overwrite errno and the choice below depends
    // on it.
    const int error = errno;
    // Set for NoConnection as well, so a last error after an accept does not by itself mean
    // trouble.
    SetLastError(static_cast<uint32_t>(error));
    if (error == EAGAIN || error == EWOULDBLOCK)
        accepted.result = AcceptResult::NoConnection;
    else if (IsAbortedAccept(error))
        accepted.result = AcceptResult::Aborted;
    else
        accepted.result = AcceptResult::Failed;
    return accepted;
}

bool PeerHasClosed(SocketHandle handle)
{
    pollfd entry{handle, POLLRDHUP, 0};
    // POLLRDHUP also reports a peer that only shut down its sending side. The other three flags
    // are reported without being asked for, and a handle that is not open counts as closed. If
    // poll itself fails, the answer is false.
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int WaitReadable(SocketHandle handle, std::chrono::milliseconds timeout)
{
    pollfd entry{handle, POLLIN, 0};
    // A negative time-out makes poll wait without limit.
    const int ready = poll(&entry, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        if (errno == EINTR)
            return 0;
        SetLastErrorFromErrno();
        return -1;
    }
    if (ready == 0)
        return 0;
    // Checked before the error flags: bytes that arrived ahead of an error can still be read, and
    // the next recv reports the error itself.
    if (entry.revents & (POLLIN | POLLHUP))
        return 1;
    SetLastError(entry.revents & POLLNVAL ? EBADF : EIO);
    return -1;
}

bool ConnectWithTimeout(SocketHandle handle, const sockaddr_in& address, std::chrono::milliseconds timeout,
                        const std::atomic<bool>* keepGoing)
{
    // In non-blocking mode connect returns at once and the waiting is done by poll, which can be
    // limited. On failure the handle stays open for its owner to close.
    if (!SetBlocking(handle, false))
        return false;
    int error = 0;
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    // After EINTR the connection attempt goes on in the background, so it is waited for like
    // EINPROGRESS; a second connect would only report EALREADY.
    if (error == EINPROGRESS || error == EINTR) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Stands as the outcome if the loop ends at the deadline; the other exits replace it.
        error = ETIMEDOUT;
        for (;;) {
            if (keepGoing && !keepGoing->load(std::memory_order_acquire)) {
                error = ECANCELED;
                break;
            }
            // Rounded down to whole milliseconds, so with less than 1 ms left the wait is over.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd entry{handle, POLLOUT, 0};
            const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kConnectStep).count()));
            if (ready < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            if (ready > 0) {
                // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, otherwise the reason, such as ECONNREFUSED.
                socklen_t length = sizeof error;
                if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
                break;
            }
        }
    }
    // Blocking mode comes back on success and failure alike, and before the last error is set, so
    // a failure here cannot hide why the connection failed. After a good connect, failing to
    // restore it makes the whole call false.
    const bool blocking = SetBlocking(handle, true);
    if (error != 0) {
        SetLastError(static_cast<uint32_t>(error));
        return false;
    }
    return blocking;
}

ptrdiff_t SendBytes(SocketHandle handle, const void* bytes, size_t length)
{
    // The count can be below length, for example when a signal arrives after part of the block
    // went out; the caller has to send the rest.
    return RepeatInterrupted([&] { return send(handle, bytes, length, MSG_NOSIGNAL); });
}

ptrdiff_t ReceiveBytes(SocketHandle handle, void* buffer, size_t length, int flags)
{
    return RepeatInterrupted([&] { return recv(handle, buffer, length, flags); });
}

bool SendDatagram(SocketHandle handle, const void* bytes, size_t length, const sockaddr_in& to)
{
    const ssize_t sent =
        sendto(handle, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0 || static_cast<size_t>(sent) != length) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

ptrdiff_t ReceiveDatagram(SocketHandle handle, void* buffer, size_t length, sockaddr_in& from)
{
    return RepeatInterrupted([&] {
        // recvfrom overwrites this length, so each repeat starts again from the full size. A
        // datagram longer than the buffer is cut to fit and its remainder is lost.
        socklen_t fromLength = sizeof from;
        return recvfrom(handle, buffer, length, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    });
}

} // namespace platform
