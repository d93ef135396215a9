/*
 * Finds which process holds a port and which socket is at the far end of a connection. Live tests
 * open loopback sockets in this process or in a forked child and compare the answers with process
 * ids and with inodes from fstat. Two further tests parse canned socket tables, including broken
 * rows. The last test puts one connection through socket diagnostics, the table and the lookup
 * object, which must all agree.
 */
#include "platform/PortOwner.h"

#include "platform/Socket.h"
#include "platform/support/Loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <ostream>

namespace platform {

// Lets the test library print the struct in failure messages. It is found through the argument's
// namespace, so it has to stay in platform.
void PrintTo(const ConnectionSocket& socket, std::ostream* out)
{
    *out << "{user " << socket.user << ", inode " << socket.inode << "}";
}

} // namespace platform

namespace {

using loopback::Address;
using loopback::PortOf;
using platform::ConnectionSocket;

// Used as both the user and the group id.
constexpr uid_t kNobody = 65534;

// For a socket, st_ino is the same number that the kernel's socket tables list as its inode. 0
// means failure.
uint64_t InodeOf(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 ? info.st_ino : 0;
}

// The ends of a connection as the socket at the far end of this one sees them.
struct FarEnds {
    sockaddr_in local{};
    sockaddr_in remote{};
};

// Swaps the two sides: the own address of this socket is remote for the other one. For a server on
// port 2000 with a client on port 50000, local has port 50000 and remote has 2000.
FarEnds FarEndsOf(platform::SocketHandle socket)
{
    FarEnds ends;
    ends.remote = platform::LocalAddress(socket).value();
    socklen_t length = sizeof ends.local;
    EXPECT_EQ(::getpeername(socket, reinterpret_cast<sockaddr*>(&ends.local), &length), 0);
    return ends;
}

// A child process that reports one number and holds what it made (a socket) until the object
// goes. The report runs after the fork: async-signal-safe calls only.
class HoldingChild {
public:
    // Returns only after the child has reported or failed, so whatever the child opens already
    // exists when the constructor is done.
    template <typename Report> explicit HoldingChild(Report report)
    {
        int toParent[2], toChild[2];
        if (::pipe2(toParent, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            // A socket opened here belongs to the child alone, because it is created after the
            // fork.
            const uint64_t value = report();
            if (::write(toParent[1], &value, sizeof value) != sizeof value)
                ::_exit(1);
            // The parent never writes; closing its end makes this read return 0. That works only
            // because the child closed its own copy of the write end, which would otherwise keep
            // the pipe open.
            char done = 0;
            ::_exit(::read(toChild[0], &done, 1) >= 0 ? 0 : 1); // holds until told
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        toChild_ = toChild[1];
        // A child that dies early gives a short read and thus the value 0. The parent has closed
        // its write end by now, as this read could otherwise wait forever.
        if (child_ < 0 || ::read(toParent[0], &value_, sizeof value_) != sizeof value_)
            value_ = 0;
        ::close(toParent[0]);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;
    // The pipe must be closed before the wait, since the child ends only once its read returns.
    ~HoldingChild()
    {
        ::close(toChild_);
        // The check matters because waitpid with -1 would wait for any child of this process.
        if (child_ > 0)
            (void)::waitpid(child_, nullptr, 0);
    }

    [[nodiscard]] pid_t Pid() const { return child_; }
    [[nodiscard]] uint64_t Value() const { return value_; }

private:
    pid_t child_ = -1;
    int toChild_ = -1;
    uint64_t value_ = 0;
};

// The inode of a connection to the port from a socket of nobody's.
uint64_t ConnectAsNobody(uint16_t port)
{
    // Groups and the group id go first, because the process loses the right to change them once
    // setuid has given up root.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return 0;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in server = Address("127.0.0.1", port);
    if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return 0;
    // The socket is left open, so the inode stays in use until the child ends.
    return InodeOf(socket);
}

TEST(PortOwner, FindsTheListenerOfThisProcess)
{
    platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
    ASSERT_TRUE(listener.valid());
    const uint16_t port = PortOf(listener.get());
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), ::getpid());
    // TCP and UDP ports are separate, so a TCP listener does not occupy the UDP port of the same
    // number.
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
    // The listener is opened in the child. Opened before the fork, it would be held by both
    // processes and the owner would be ambiguous.
    const HoldingChild child([] {
        platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
        const uint16_t port = listener.valid() ? PortOf(listener.get()) : 0;
        (void)listener.release(); // the child's until it ends
        return uint64_t{port};
    });
    const auto port = static_cast<uint16_t>(child.Value());
    ASSERT_NE(port, 0);
    EXPECT_EQ(platform::FindPortOwner(port, platform::PortProtocol::Tcp), child.Pid());
}

TEST(PortOwner, ReadsSocketTables)
{
    using namespace std::string_literals;
    // Ports are in hex: 07D0 is 2000 and 1F41 is 8001. State 0A is listening, 01 connected and 06
    // a lingering connection without an inode. Row 2 has the longer IPv6 addresses and still
    // counts. Row 5 has a port above 16 bits and row 7 an inode too large for 64 bits, so both are
    // passed over. The s suffix keeps the bytes behind the zero byte in the string.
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
    // With true only listening rows count, which drops the connected 2222; with false it is
    // included, but the row with inode 0 still is not.
    EXPECT_EQ(platform::SocketInodesOnPort(table, 2000, true), (std::vector<uint64_t>{1111, 3333}));
    EXPECT_EQ(platform::SocketInodesOnPort(table, 2000, false), (std::vector<uint64_t>{1111, 2222, 3333}));
    EXPECT_EQ(platform::SocketInodesOnPort(table, 8001, true), (std::vector<uint64_t>{4444}));
    EXPECT_TRUE(platform::SocketInodesOnPort("", 2000, true).empty());
}

TEST(PortOwner, FindsTheConnectionInTheTable)
{
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:07D0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111\n"
        "   1: 0100007F:C350 0100007F:07D0 06 00000000:00000000 00:00000000 00000000     0        0 0\n"
        "   2: 0100007F:C350 0100007F:07D0 01 00000000:00000000 00:00000000 00000000  1000        0 2222\n"
        "   3: 0100007F:C351 0200007F:07D0 01 00000000:00000000 00:00000000 00000000  1001        0 3333\n"
        "   4: 0100007F:C352 0100007F:07D0 01 garbage\n";
    const auto find = [&](const char* local, uint16_t localPort, const char* remote, uint16_t remotePort) {
        return platform::ConnectionSocketInTable(table, Address(local, localPort), Address(remote, remotePort));
    };
    // The lingering row without an inode is passed over.
    EXPECT_EQ(find("127.0.0.1", 50000, "127.0.0.1", 2000), (ConnectionSocket{1000, 2222}));
    EXPECT_EQ(find("127.0.0.1", 50001, "127.0.0.2", 2000), (ConnectionSocket{1001, 3333}));
    // Port 50001 is in the table, but with another remote address; both ends have to match.
    EXPECT_EQ(find("127.0.0.1", 50001, "127.0.0.1", 2000), std::nullopt);
    EXPECT_EQ(find("127.0.0.1", 50002, "127.0.0.1", 2000), std::nullopt);
    // A listener is no connection.
    EXPECT_EQ(find("127.0.0.1", 2000, "0.0.0.0", 0), std::nullopt);
    EXPECT_EQ(platform::ConnectionSocketInTable("", Address("127.0.0.1", 50000), Address("127.0.0.1", 2000)),
              std::nullopt);
}

// The socket at the far end of a connection, as the socket diagnostics, the connection table and
// the program's lookup see it, and the process holding it among its user's processes only.
TEST(PortOwner, SocketDiagnosticsAndTheTableAgreeOnAConnection)
{
    enum class Far { ThisProcess, OtherUsersProcess, Closed, Reset };
    const struct {
        const char* name;
        Far far;
    } cases[] = {
        {"this process", Far::ThisProcess},
        {"another user's process", Far::OtherUsersProcess},
        {"closed", Far::Closed},
        {"reset", Far::Reset},
    };
    platform::KernelConnectionLookup lookup;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Only root can switch to another user, so this case is left out with a note and the
        // others still run.
        if (test.far == Far::OtherUsersProcess && ::geteuid() != 0) {
            std::printf("[ NOTE ] %s: running as another user needs root\n", test.name);
            continue;
        }
        const platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
        ASSERT_TRUE(listener.valid());
        // Stays empty, or is emptied again, where no socket may be found.
        std::optional<ConnectionSocket> expected;
        pid_t holder = ::getpid();
        platform::Socket client;
        std::optional<HoldingChild> nobody;
        if (test.far == Far::OtherUsersProcess) {
            // The port is worked out in the capture, before the fork, which leaves only simple
            // system calls to the child. Its connect succeeds before anything is accepted, because
            // the kernel completes the handshake for a listening socket. The constructor therefore
            // does not deadlock here.
            nobody.emplace([port = PortOf(listener.get())] { return ConnectAsNobody(port); });
            ASSERT_NE(nobody->Value(), 0u);
            expected = ConnectionSocket{kNobody, nobody->Value()};
            holder = nobody->Pid();
        } else {
            client = platform::CreateTcpSocket();
            ASSERT_TRUE(platform::ConnectWithTimeout(client.get(), Address("127.0.0.1", PortOf(listener.get())),
                                                     std::chrono::seconds(10)));
            expected = ConnectionSocket{::geteuid(), InodeOf(client.get())};
        }
        // Waiting with a limit first keeps the accept from hanging if no connection arrives.
        ASSERT_EQ(platform::WaitReadable(listener.get(), std::chrono::seconds(10)), 1);
        const platform::Socket server = std::move(platform::AcceptConnection(listener.get()).socket);
        ASSERT_TRUE(server.valid());
        // Both ends are read while the connection still stands; after a reset the peer address is
        // no longer available.
        const FarEnds ends = FarEndsOf(server.get());
        if (test.far == Far::Reset) {
            // Lingering switched on with a time of zero makes the close send a reset instead of an
            // orderly end. It must be set before the client is closed below.
            const linger abort{1, 0};
            ASSERT_EQ(::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
        }
        if (test.far == Far::Closed || test.far == Far::Reset) {
            client.reset();
            // With its descriptor closed, the far socket has no inode and no holder, even if the
            // kernel still keeps the connection for a while.
            expected.reset();
        }

        EXPECT_EQ(platform::FindConnectionSocket(ends.local, ends.remote, platform::SocketLookup::Diagnostics), expected);
        EXPECT_EQ(platform::FindConnectionSocket(ends.local, ends.remote, platform::SocketLookup::Table), expected);
        EXPECT_EQ(lookup.FindSocket(ends.local, ends.remote), expected);
        // The inode is looked up twice, under its own user and under a different one: user 1 if
        // the owner is root, otherwise root.
        if (expected) {
            EXPECT_EQ(lookup.FindSocketHolder(expected->inode, expected->user), holder);
            // Not among another user's processes, even where this process could see it there.
            EXPECT_EQ(lookup.FindSocketHolder(expected->inode, expected->user == 0 ? 1 : 0), 0);
        }
    }
}

} // namespace
