#include "platform/PortOwner.h"

#include "platform/Socket.h"
#include "platform/support/Loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using loopback::Address;
using loopback::PortOf;

TEST(PortOwner, FindsTheListenerOfThisProcess)
{
    platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
    ASSERT_TRUE(listener.valid());
    const uint16_t port = PortOf(listener.get());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), ::getpid());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Udp), 0);

    // The client end of a connection holds a local port too, but it is not a listener.
    loopback::Pair pair = loopback::Connect();
    EXPECT_EQ(platform::FindPortOwner(PortOf(pair.client.get()), platform::PortProtocol::Tcp), 0);

    listener.reset();
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), 0);
}

TEST(PortOwner, FindsAUdpSocket)
{
    const platform::Socket socket = platform::CreateUdpSocket();
    ASSERT_TRUE(platform::BindSocket(socket.get(), Address("127.0.0.1")));
    const uint16_t port = PortOf(socket.get());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Udp), ::getpid());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), 0);
}

TEST(PortOwner, FindsTheListenerOfAnotherProcess)
{
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe2(toParent, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        const platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
        const uint16_t port = listener.valid() ? PortOf(listener.get()) : 0;
        if (::write(toParent[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        char done = 0;
        ::_exit(::read(toChild[0], &done, 1) >= 0 ? 0 : 1); // holds the port until told
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    uint16_t port = 0;
    const bool gotPort = ::read(toParent[0], &port, sizeof port) == sizeof port;
    const pid_t owner = gotPort ? platform::FindPortOwner(port, platform::PortProtocol::Tcp) : -1;
    ::close(toChild[1]);
    ::close(toParent[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(gotPort && port != 0);
    EXPECT_EQ(owner, child);
}

TEST(PortOwner, ReadsSocketTables)
{
    using namespace std::string_literals;
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:07D0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 1 0 100 0 0 10 0\n"
        "   1: 0100007F:07D0 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2222 1 0\n"
        "   2: 00000000000000000000000000000000:07D0 00000000000000000000000000000000:0000 0A 0:0 00:0 0 0 0 3333\n"
        "   3: 0100007F:07D0 0100007F:C351 06 00000000:00000000 00:00000000 00000000     0        0 0\n"
        "   4: 0100007F:1F41 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4444\n"
        "   5: 0100007F:FFFFF 00000000:0000 0A 0:0 00:0 0 0 0 5555\n"
        "   6: garbage\n"
        "   7: 0100007F:07D0 00000000:0000 0A 0:0 00:0 0 0 0 99999999999999999999999\n"
        "\n\0\xff"s;
    EXPECT_EQ(platform::SocketInodesOnPort(table, 2000, true), (std::vector<uint64_t>{1111, 3333}));
    EXPECT_EQ(platform::SocketInodesOnPort(table, 2000, false), (std::vector<uint64_t>{1111, 2222, 3333}));
    EXPECT_EQ(platform::SocketInodesOnPort(table, 8001, true), (std::vector<uint64_t>{4444}));
    EXPECT_TRUE(platform::SocketInodesOnPort("", 2000, true).empty());
}

} // namespace
