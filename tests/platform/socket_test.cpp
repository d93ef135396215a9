/*
 * Checks the socket layer against real loopback sockets: ownership of descriptors, address
 * parsing, TCP accept and connect, sending, UDP and the descriptor limit. Tests bind to port 0 and
 * ask the system which port it chose, so they need no fixed one. Failures are checked through the
 * result and then the thread's last error, which must be read on the thread that made the call.
 * Blocking calls run in a std::async task and are ended from the test's thread by a shutdown or a
 * stop flag.
 */
#include "platform/Socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <future>
#include <thread>

#include "platform/LastError.h"
#include "platform/support/Loopback.h"

namespace {

using namespace std::chrono_literals;
using loopback::Address;
using loopback::PortOf;

// The value starts at -1, so a failed query cannot pass for one of the expected settings.
int IntOption(platform::SocketHandle socket, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(getsockopt(socket, level, name, &value, &length), 0);
    return value;
}

// Reading the descriptor flags changes nothing and fails once the number is closed.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST(SocketHandle, ClosesOnceAndHandsOwnershipOn)
{
    platform::Socket first = platform::CreateTcpSocket();
    ASSERT_TRUE(first.valid());
    const int fd = first.get();
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

    // A move must leave the source empty, or both objects would close the same descriptor.
    platform::Socket second = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);

    // release gives up the descriptor without closing it, and reset takes it back. Assigning an
    // empty Socket must then close it, as the last check shows.
    const int released = second.release();
    EXPECT_FALSE(second.valid());
    EXPECT_TRUE(IsOpen(released));
    second.reset(released);
    second = platform::Socket();
    EXPECT_FALSE(IsOpen(fd));
}

TEST(SocketAddress, ParsesOnlyDottedIpv4)
{
    // Some of these pass in laxer parsers: inet_aton, for example, reads 1.2.3 as 1.2.0.3.
    struct Case {
        const char* text;
        bool valid;
    } const cases[] = {
        {"127.0.0.1", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"256.1.1.1", false},
        {"1.2.3", false},    {"", false},       {" 1.2.3.4", false},       {"1.2.3.4 ", false},
        {"a.b.c.d", false},  {"::1", false},
    };
    for (const auto& c : cases) {
        const auto address = platform::ParseIpv4(c.text, 2000);
        EXPECT_EQ(address.has_value(), c.valid) << c.text;
        if (address) {
            EXPECT_EQ(platform::AddressText(address->sin_addr), c.text);
            EXPECT_EQ(platform::AddressPort(*address), 2000);
        }
    }
    // A NUL inside the text does not cut it into something valid.
    EXPECT_FALSE(platform::ParseIpv4(std::string_view("1.2.3.4\0x", 9), 1));
}

TEST(SocketAddress, ResolvesNamesAndKeepsDottedAddresses)
{
    const auto dotted = platform::ResolveIpv4("127.0.0.9", 80);
    ASSERT_TRUE(dotted);
    EXPECT_EQ(platform::AddressText(dotted->sin_addr), "127.0.0.9");
    const auto named = platform::ResolveIpv4("localhost", 81);
    ASSERT_TRUE(named);
    // rfind with position 0 tests only the start of the text, so another 127.x address for
    // localhost passes too.
    EXPECT_EQ(platform::AddressText(named->sin_addr).rfind("127.", 0), 0u);
    EXPECT_EQ(platform::AddressPort(*named), 81);
    EXPECT_FALSE(platform::ResolveIpv4("", 80));
    // The length of 11 covers localhost, the NUL and the x. A resolver given the C string would
    // see plain localhost and succeed.
    EXPECT_FALSE(platform::ResolveIpv4(std::string("localhost\0x", 11), 80));
}

TEST(SocketTcp, AcceptedConnectionCarriesPeerAndOptions)
{
    loopback::Pair pair = loopback::Connect("127.0.0.5");
    const auto peer = platform::LocalAddress(pair.client.get());
    ASSERT_TRUE(peer);
    EXPECT_EQ(platform::AddressText(peer->sin_addr), "127.0.0.5");
    EXPECT_TRUE(fcntl(pair.server.get(), F_GETFD) & FD_CLOEXEC);
    // The accepted socket blocks even though the listener does not.
    EXPECT_FALSE(fcntl(pair.server.get(), F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(pair.client.get(), F_GETFL) & O_NONBLOCK);

    ASSERT_TRUE(platform::SetConnectionOptions(pair.server.get()));
    EXPECT_EQ(IntOption(pair.server.get(), IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(IntOption(pair.server.get(), SOL_SOCKET, SO_KEEPALIVE), 1);
    // The first keep-alive probe goes out after 5 idle seconds, and unanswered ones are repeated 5
    // seconds apart.
    EXPECT_EQ(IntOption(pair.server.get(), IPPROTO_TCP, TCP_KEEPIDLE), 5);
    EXPECT_EQ(IntOption(pair.server.get(), IPPROTO_TCP, TCP_KEEPINTVL), 5);

    loopback::Send(pair.client.get(), "ping");
    char bytes[8] = {};
    EXPECT_EQ(platform::WaitReadable(pair.server.get(), 5s), 1);
    // MSG_PEEK leaves the bytes in the queue, so the plain read after it gets the same four.
    EXPECT_EQ(platform::ReceiveBytes(pair.server.get(), bytes, sizeof bytes, MSG_PEEK), 4);
    EXPECT_EQ(platform::ReceiveBytes(pair.server.get(), bytes, sizeof bytes, 0), 4);
    EXPECT_EQ(std::string(bytes), "ping");

    // Nothing waiting: a time-out; the peer gone: readable, and the read gives end of file.
    EXPECT_EQ(platform::WaitReadable(pair.server.get(), 0ms), 0);
    pair.client.reset();
    EXPECT_EQ(platform::WaitReadable(pair.server.get(), 5s), 1);
    EXPECT_EQ(platform::ReceiveBytes(pair.server.get(), bytes, sizeof bytes, 0), 0);
}

TEST(SocketTcp, AcceptReportsAnEmptyQueueAndAClosedListener)
{
    platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
    ASSERT_TRUE(listener);
    // This listener does not block, so an empty queue is reported at once, as a result distinct
    // from a failure.
    EXPECT_EQ(platform::AcceptConnection(listener.get()).result, platform::AcceptResult::NoConnection);
    // Shutting down keeps the descriptor open but wakes waiters: the listener turns readable, and
    // the accept then fails instead of finding an empty queue.
    platform::ShutdownSocket(listener.get());
    EXPECT_EQ(platform::WaitReadable(listener.get(), 5s), 1);
    EXPECT_EQ(platform::AcceptConnection(listener.get()).result, platform::AcceptResult::Failed);
}

TEST(SocketTcp, BlockedAcceptTakesAConnectionAndEndsWhenTheListenerIsShutDown)
{
    // The last argument makes the listener blocking, so the accept below waits inside the call.
    platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4, true);
    ASSERT_TRUE(listener);
    // The task gets the bare handle while listener keeps ownership and must outlive it.
    const platform::SocketHandle handle = listener.get();
    auto accepting = std::async(std::launch::async, [handle] { return platform::AcceptConnection(handle).result; });
    platform::Socket client = platform::CreateTcpSocket();
    ASSERT_TRUE(platform::ConnectWithTimeout(client.get(), Address("127.0.0.1", PortOf(handle)), 5s));
    ASSERT_EQ(accepting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(accepting.get(), platform::AcceptResult::Accepted);

    accepting = std::async(std::launch::async, [handle] { return platform::AcceptConnection(handle).result; });
    // The shutdown may come before or after the task enters accept; both orders must end in
    // Failed.
    platform::ShutdownSocket(handle);
    ASSERT_EQ(accepting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(accepting.get(), platform::AcceptResult::Failed);
}

TEST(SocketTcp, ListenerOnAHeldPortFailsEvenWithReuse)
{
    platform::Socket holder = platform::ListenTcp(Address("127.0.0.1"), true, 4);
    const uint16_t port = PortOf(holder.get());
    // Address reuse on Linux helps with leftovers of old connections, but does not let a second
    // socket listen on a port that already has a listener. Both settings must therefore fail.
    EXPECT_FALSE(platform::ListenTcp(Address("127.0.0.1", port), false, 4));
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(EADDRINUSE));
    EXPECT_FALSE(platform::ListenTcp(Address("127.0.0.1", port), true, 4));
}

TEST(SocketConnect, RefusedPortFailsAtOnce)
{
    platform::Socket socket = platform::CreateTcpSocket();
    // FreePort has closed its probe again, so the system answers the connect with a reset, long
    // before the 5 s are up.
    EXPECT_FALSE(platform::ConnectWithTimeout(socket.get(), Address("127.0.0.1", loopback::FreePort()), 5s));
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(ECONNREFUSED));
}

TEST(SocketConnect, HangingHandshakeEndsAtTheTimeOutOrTheStop)
{
    // Its queue is already full, so further handshakes get no answer and the connect can only
    // wait.
    loopback::FullListener full;
    {
        platform::Socket socket = platform::CreateTcpSocket();
        EXPECT_FALSE(platform::ConnectWithTimeout(socket.get(), full.address(), 300ms));
        EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(ETIMEDOUT));
        EXPECT_FALSE(fcntl(socket.get(), F_GETFL) & O_NONBLOCK) << "blocking again after a failed connect";
    }
    // Declared before the future, so it outlives the task that reads it through the pointer.
    std::atomic<bool> keepGoing{true};
    auto connecting = std::async(std::launch::async, [&] {
        platform::Socket socket = platform::CreateTcpSocket();
        const bool connected = platform::ConnectWithTimeout(socket.get(), full.address(), 60s, &keepGoing);
        // The last error belongs to the task's thread, so it has to be returned along with the
        // result.
        return std::make_pair(connected, platform::GetLastError());
    });
    keepGoing = false;
    // The stop is seen within a connect step of one second, far before the 60 s time-out.
    ASSERT_EQ(connecting.wait_for(10s), std::future_status::ready);
    const auto [connected, error] = connecting.get();
    EXPECT_FALSE(connected);
    EXPECT_EQ(error, static_cast<uint32_t>(ECANCELED));
}

TEST(SocketSend, ToAClosedPeerFailsWithoutKillingTheProcess)
{
    loopback::Pair pair = loopback::Connect();
    pair.server.reset();
    const std::string block(4096, 'x');
    ptrdiff_t sent = 0;
    // The first sends may still be buffered; the reset from the peer makes a later one fail.
    for (int i = 0; i < 100 && sent >= 0; ++i) {
        // Writing to a closed connection raises SIGPIPE by default, which would end the test
        // program. Getting -1 back shows that the signal is held off.
        sent = platform::SendBytes(pair.client.get(), block.data(), block.size());
        if (sent >= 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(sent, -1);
    // Which error appears depends on how far the close had been processed when the send ran.
    EXPECT_TRUE(platform::GetLastError() == EPIPE || platform::GetLastError() == ECONNRESET);
}

TEST(SocketUdp, DatagramCarriesItsSourceAddress)
{
    platform::Socket receiver = platform::CreateUdpSocket();
    ASSERT_TRUE(platform::BindSocket(receiver.get(), Address("127.0.0.1")));
    platform::Socket sender = platform::CreateUdpSocket();
    // A sender address of its own lets the check below tell the source from the receiver's
    // 127.0.0.1.
    ASSERT_TRUE(platform::BindSocket(sender.get(), Address("127.0.0.7")));
    EXPECT_TRUE(platform::SetBroadcast(sender.get()));

    const std::string probe = "who\r\n";
    ASSERT_TRUE(platform::SendDatagram(sender.get(), probe.data(), probe.size(),
                                       Address("127.0.0.1", PortOf(receiver.get()))));
    ASSERT_EQ(platform::WaitReadable(receiver.get(), 5s), 1);
    char bytes[64] = {};
    sockaddr_in from{};
    EXPECT_EQ(platform::ReceiveDatagram(receiver.get(), bytes, sizeof bytes, from), 5);
    // The zeroed buffer is longer than the five bytes received, so the text is terminated.
    EXPECT_EQ(std::string(bytes), probe);
    EXPECT_EQ(platform::AddressText(from.sin_addr), "127.0.0.7");
    EXPECT_EQ(platform::AddressPort(from), PortOf(sender.get()));
}

TEST(SocketLimits, DescriptorLimitIsRaisedToTheHardLimit)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // Only the soft limit is lowered. An unprivileged process may raise that up to the hard limit,
    // but cannot raise a lowered hard limit again.
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    platform::RaiseDescriptorLimit();
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
}

} // namespace
