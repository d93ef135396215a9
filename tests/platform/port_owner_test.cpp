#include "platform/PortOwner.h"

#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A socket of the type bound to 127.0.0.1 on a free port; TCP sockets listen.
platform::UniqueFd BoundSocket(int type, uint16_t& port)
{
    platform::UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && ::listen(fd.get(), 4) != 0) ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return platform::UniqueFd();
    port = ntohs(address.sin_port);
    return fd;
}

TEST(PortOwner, FindsTheListenerOfThisProcess)
{
    uint16_t port = 0;
    platform::UniqueFd listener = BoundSocket(SOCK_STREAM, port);
    ASSERT_TRUE(listener.valid());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), ::getpid());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Udp), 0);

    // The client end of a connection holds a local port too, but it is not a listener.
    platform::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(platform::FindPortOwner(ntohs(address.sin_port), platform::PortProtocol::Tcp), 0);

    listener.reset();
    client.reset();
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), 0);
}

TEST(PortOwner, FindsAUdpSocket)
{
    uint16_t port = 0;
    const platform::UniqueFd socket = BoundSocket(SOCK_DGRAM, port);
    ASSERT_TRUE(socket.valid());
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
        uint16_t port = 0;
        const platform::UniqueFd listener = BoundSocket(SOCK_STREAM, port);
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
