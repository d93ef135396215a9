#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "billing/ServerQueues.h"
#include "billing/ServiceServer.h"
#include "framework/WorkerPool.h"
#include "platform/LastError.h"
#include "platform/Socket.h"
#include "support/ChangingAddresses.h"

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// Generous: sanitized builds on a loaded machine are slow.
constexpr auto kAnswerPatience = 5s;
// An address change is followed within about a second.
constexpr auto kRebindBound = 1500ms;
constexpr int kPortAttempts = 20;
// Short, so that a stop takes effect quickly.
constexpr auto kJobWaitStep = 100ms;

in_addr_t Ip(const char* dotted)
{
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address), 1) << dotted;
    return address.s_addr;
}

sockaddr_in Endpoint(const char* dotted, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = Ip(dotted);
    address.sin_port = htons(port);
    return address;
}

std::string AnswerOf(const char* dotted, uint16_t port)
{
    return "vantrel server "s + dotted + ":" + std::to_string(port) + "\r\n";
}

// A UDP socket of the test, bound to the address and port (0: any free one); with SO_REUSEADDR
// it may share the port of one of the service's own sockets.
platform::Socket UdpSocket(const char* dotted = "127.0.0.1", uint16_t port = 0)
{
    platform::Socket socket = platform::CreateUdpSocket();
    if (!socket || !platform::SetReuseAddress(socket.get()) ||
        !platform::BindSocket(socket.get(), Endpoint(dotted, port)))
        return {};
    return socket;
}

// The next datagram the socket receives within the time, if any.
std::optional<std::string> NextDatagram(platform::SocketHandle socket, std::chrono::milliseconds patience)
{
    if (platform::WaitReadable(socket, patience) != 1)
        return std::nullopt;
    std::string buffer(70000, '\0');
    sockaddr_in from{};
    const ptrdiff_t size = platform::ReceiveDatagram(socket, buffer.data(), buffer.size(), from);
    if (size < 0)
        return std::nullopt;
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

bool Send(platform::SocketHandle socket, std::string_view datagram, const sockaddr_in& to)
{
    return platform::SendDatagram(socket, datagram.data(), datagram.size(), to);
}

enum class Outcome { Answered, Refused, Silent };
struct ProbeResult {
    Outcome outcome = Outcome::Silent;
    std::string answer;
};

// One probe from a socket connected to the target: an answer, the port closed (the kernel's
// port-unreachable reaches a connected socket), or nothing within the time.
ProbeResult ProbeConnected(const char* dotted, uint16_t port, std::chrono::milliseconds patience)
{
    // No SO_REUSEADDR here: the kernel could then hand this socket the target's own port, and the
    // probe would come back to itself.
    platform::Socket socket = platform::CreateUdpSocket();
    const sockaddr_in target = Endpoint(dotted, port);
    if (!socket || !platform::BindSocket(socket.get(), Endpoint("127.0.0.1", 0)) ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return {};
    const std::string_view probe = "who is vantrel server\r\n";
    if (platform::SendBytes(socket.get(), probe.data(), probe.size()) < 0)
        return {};
    // A pending error (the port-unreachable) alone makes the wait report an error condition.
    if (platform::WaitReadable(socket.get(), patience) == 0)
        return {};
    std::string buffer(512, '\0');
    const ptrdiff_t size = platform::ReceiveBytes(socket.get(), buffer.data(), buffer.size(), 0);
    if (size < 0)
        return {errno == ECONNREFUSED ? Outcome::Refused : Outcome::Silent, {}};
    buffer.resize(static_cast<size_t>(size));
    return {Outcome::Answered, buffer};
}

// Probes until the outcome is the wanted one, up to the bound; the outcome last seen.
ProbeResult ProbeUntil(const char* dotted, uint16_t port, Outcome wanted, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    ProbeResult result;
    do {
        result = ProbeConnected(dotted, port, 100ms);
        if (result.outcome == wanted)
            break;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return result;
}

// Sends the datagram from the sender to the service socket, then probes from a second socket
// to the same service socket until answered. The service reads one socket's datagrams in
// order, so once a later probe is answered, an answer to the first has already arrived: what
// the sender holds then is all it will ever get. (A datagram larger than the socket's buffer
// may make the kernel drop the probes right after it, hence the repeats.)
std::optional<std::string> AnswerBeforeControl(platform::SocketHandle sender, std::string_view datagram,
                                               const sockaddr_in& service)
{
    constexpr int kControlProbes = 16;
    platform::Socket control = UdpSocket();
    EXPECT_TRUE(Send(sender, datagram, service));
    bool answered = false;
    for (int i = 0; i < kControlProbes && !answered; ++i) {
        EXPECT_TRUE(Send(control.get(), "who is vantrel server\r\n", service));
        answered = NextDatagram(control.get(), 300ms).has_value();
    }
    EXPECT_TRUE(answered) << "the service stopped answering";
    return NextDatagram(sender, 0ms);
}

// The reply to "checkconnect" on one connection.
std::string CheckConnect(uint16_t port)
{
    platform::Socket client = platform::CreateTcpSocket();
    if (!client || !platform::ConnectWithTimeout(client.get(), Endpoint("127.0.0.1", port), 2000ms))
        return "no connection";
    const std::string_view request = "checkconnect \r\n";
    if (platform::SendBytes(client.get(), request.data(), request.size()) !=
            static_cast<ptrdiff_t>(request.size()) ||
        platform::WaitReadable(client.get(), kAnswerPatience) != 1)
        return "no reply";
    char reply[64] = {};
    const ptrdiff_t size = platform::ReceiveBytes(client.get(), reply, sizeof reply, 0);
    return size > 0 ? std::string(reply, static_cast<size_t>(size)) : "no reply";
}

// Sockets of the test that hold a port, so that the service finds it taken.
enum class Holder { Tcp, Udp };
platform::Socket HoldPort(Holder holder, uint16_t port)
{
    if (holder == Holder::Tcp)
        return platform::ListenTcp(Endpoint("127.0.0.1", port), false, 4);
    platform::Socket socket = platform::CreateUdpSocket();
    if (!socket || !platform::BindSocket(socket.get(), Endpoint("127.0.0.1", port)))
        return {};
    return socket;
}

// A port free for TCP and UDP at the time of the call.
uint16_t FreePort()
{
    platform::Socket udp = UdpSocket();
    const auto bound = udp ? platform::LocalAddress(udp.get()) : std::nullopt;
    return bound ? platform::AddressPort(*bound) : 0;
}

class BillingServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWorkerPool()); }

    // Starts a service on a free port whose machine has the given addresses.
    void StartServer(std::vector<in_addr_t> addresses)
    {
        machine_ = std::make_shared<ChangingAddresses>(std::move(addresses));
        for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
            port_ = FreePort();
            server_ = std::make_unique<CServiceServer>(ServerOptions{.limits = {2000ms, 400ms},
                                                                     .port = port_,
                                                                     .addresses = machine_,
                                                                     .addressChanges = machine_,
                                                                     .jobWaitStep = kJobWaitStep});
            if (port_ != 0 && server_->Start(L"127.0.0.1") == 1) {
                WaitUntilAnswering();
                return;
            }
        }
        FAIL() << "no free port";
    }

    // The responder binds its sockets after the start has returned.
    void WaitUntilAnswering() const
    {
        ASSERT_EQ(ProbeUntil("127.0.0.1", port_, Outcome::Answered, kAnswerPatience).answer,
                  AnswerOf("127.0.0.1", port_));
    }

    void TearDown() override
    {
        if (server_)
            server_->Stop();
    }

    std::shared_ptr<ChangingAddresses> machine_;
    std::unique_ptr<CServiceServer> server_;
    uint16_t port_ = 0;
};

struct DatagramCase {
    const char* name;
    std::string datagram;
    bool answered;
};

void PrintTo(const DatagramCase& c, std::ostream* out)
{
    *out << c.name;
}

class DiscoveryDatagramTest : public BillingServerTest, public ::testing::WithParamInterface<DatagramCase> {};

// On a machine with no address but loopback the service still answers on 127.0.0.1.
TEST_P(DiscoveryDatagramTest, OnlyProbesAreAnswered)
{
    StartServer({});
    platform::Socket sender = UdpSocket();
    ASSERT_TRUE(sender);
    const std::optional<std::string> answer =
        AnswerBeforeControl(sender.get(), GetParam().datagram, Endpoint("127.0.0.1", port_));
    if (GetParam().answered)
        EXPECT_EQ(answer, AnswerOf("127.0.0.1", port_));
    else
        EXPECT_EQ(answer, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, DiscoveryDatagramTest,
    ::testing::Values(DatagramCase{"Probe", "who is vantrel server\r\n", true},
                      DatagramCase{"Capitals", "WHO IS Vantrel SERVER\r\n", true},
                      DatagramCase{"ProbeWithTail", "who is vantrel server\r\nand more", true},
                      DatagramCase{"ProbeWithZero", "who is vantrel server\r\n\0"s, true},
                      DatagramCase{"NoLineEnd", "who is vantrel server", false},
                      DatagramCase{"OnlyCarriageReturn", "who is vantrel server\r", false},
                      DatagramCase{"Empty", "", false},
                      DatagramCase{"ZeroInside", "who is vantrel\0server\r\n"s, false},
                      DatagramCase{"Answer", "vantrel server 127.0.0.1:2000\r\n", false},
                      DatagramCase{"Garbage", std::string(300, '\xff'), false},
                      DatagramCase{"BufferSized", std::string(4096, 'w'), false},
                      DatagramCase{"Huge", std::string(65000, '\x01'), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillingServerTest, EveryOwnAddressAnswersWithItsOwnAddress)
{
    StartServer({Ip("127.0.0.2"), Ip("127.0.0.3")});
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        const ProbeResult result = ProbeConnected(address, port_, kAnswerPatience);
        EXPECT_EQ(result.outcome, Outcome::Answered) << address;
        EXPECT_EQ(result.answer, AnswerOf(address, port_));
    }
    EXPECT_EQ(ProbeConnected("127.0.0.4", port_, kAnswerPatience).outcome, Outcome::Refused);
}

TEST_F(BillingServerTest, ProbeFromTheServicePortOfAnOwnAddressIsIgnored)
{
    StartServer({Ip("127.0.0.2")});
    const sockaddr_in service = Endpoint("127.0.0.1", port_);

    // Connected, the test's socket gets what is sent to 127.0.0.2 at the port before the
    // service's own socket there does.
    platform::Socket own = UdpSocket("127.0.0.2", port_);
    ASSERT_TRUE(own);
    ASSERT_EQ(::connect(own.get(), reinterpret_cast<const sockaddr*>(&service), sizeof service), 0);
    EXPECT_EQ(AnswerBeforeControl(own.get(), "who is vantrel server\r\n", service), std::nullopt);

    // The same address from another port is a peer like any other.
    platform::Socket other = UdpSocket("127.0.0.2");
    EXPECT_EQ(AnswerBeforeControl(other.get(), "who is vantrel server\r\n", service),
              AnswerOf("127.0.0.1", port_));
}

TEST_F(BillingServerTest, SocketsFollowAnAddressChange)
{
    StartServer({Ip("127.0.0.2")});
    ASSERT_EQ(ProbeConnected("127.0.0.2", port_, kAnswerPatience).answer, AnswerOf("127.0.0.2", port_));
    ASSERT_EQ(ProbeConnected("127.0.0.3", port_, kAnswerPatience).outcome, Outcome::Refused);

    machine_->Set({Ip("127.0.0.2"), Ip("127.0.0.3")});
    EXPECT_EQ(ProbeUntil("127.0.0.3", port_, Outcome::Answered, kRebindBound).answer,
              AnswerOf("127.0.0.3", port_));

    machine_->Set({Ip("127.0.0.3")});
    EXPECT_EQ(ProbeUntil("127.0.0.2", port_, Outcome::Refused, kRebindBound).outcome, Outcome::Refused);
    for (const char* address : {"127.0.0.1", "127.0.0.3"})
        EXPECT_EQ(ProbeConnected(address, port_, kAnswerPatience).answer, AnswerOf(address, port_))
            << address;
}

TEST_F(BillingServerTest, AnAddressGoneBeforeItsBindIsPassedOver)
{
    // 192.0.2.1 is on no interface of the test machine.
    StartServer({Ip("192.0.2.1"), Ip("127.0.0.2")});
    EXPECT_EQ(ProbeConnected("127.0.0.2", port_, kAnswerPatience).answer, AnswerOf("127.0.0.2", port_));
}

TEST_F(BillingServerTest, APortTakenOnANewAddressEndsDiscoveryButNotRequests)
{
    StartServer({});
    platform::Socket holder = platform::CreateUdpSocket();
    ASSERT_TRUE(holder && platform::BindSocket(holder.get(), Endpoint("127.0.0.3", port_)));

    machine_->Set({Ip("127.0.0.3")});
    EXPECT_EQ(ProbeUntil("127.0.0.1", port_, Outcome::Refused, kRebindBound).outcome, Outcome::Refused);
    EXPECT_EQ(CheckConnect(port_), "+OK \r\n");
}

TEST_F(BillingServerTest, StopThenStartServesAgainWithOneSetOfJobs)
{
    StartServer({});
    for (int run = 0; run < 3; ++run) {
        // A served connection leaves the port in TIME_WAIT on the service's side.
        EXPECT_EQ(CheckConnect(port_), "+OK \r\n");

        server_->Stop();
        ASSERT_EQ(server_->Start(L"127.0.0.1"), 1) << "run " << run;
        // The previous run's jobs are gone before the new ones start.
        EXPECT_LE(CountServiceTasks(server_.get(), false), 3);
        WaitUntilAnswering();
    }
}

class PortTakenTest : public ::testing::TestWithParam<Holder> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWorkerPool()); }
};

TEST_P(PortTakenTest, StartRefusesAndPostsNoJob)
{
    uint16_t port = 0;
    platform::Socket holder;
    for (int attempt = 0; attempt < kPortAttempts && !holder; ++attempt) {
        port = FreePort();
        holder = HoldPort(GetParam(), port);
    }
    ASSERT_TRUE(holder);
    auto machine = std::make_shared<ChangingAddresses>(std::vector<in_addr_t>{});
    CServiceServer server(ServerOptions{
        .port = port, .addresses = machine, .addressChanges = machine, .jobWaitStep = kJobWaitStep});
    EXPECT_EQ(server.Start(L"127.0.0.1"), 0);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(CountServiceTasks(&server, false), 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, PortTakenTest, ::testing::Values(Holder::Tcp, Holder::Udp),
                         [](const auto& info) { return info.param == Holder::Tcp ? "Tcp"s : "Udp"s; });

// A peer's connections count while workers serve them: its command channels, not the
// connections whose request line has not come yet.
TEST_F(BillingServerTest, ConnectionsOfAPeerAreCountedAndMayCloseMidLine)
{
    StartServer({});
    in_addr loopback{};
    loopback.s_addr = Ip("127.0.0.1");
    std::vector<platform::Socket> clients;
    for (const std::string_view part : {"getservercmd \r\n", "getservercmd \r\n", "checkcon"}) {
        clients.push_back(platform::CreateTcpSocket());
        ASSERT_TRUE(platform::ConnectWithTimeout(clients.back().get(), Endpoint("127.0.0.1", port_), 2000ms));
        ASSERT_GT(platform::SendBytes(clients.back().get(), part.data(), part.size()), 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerPatience;
    while (CountServerConnections(loopback) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(CountServerConnections(loopback), 2);
    in_addr other{};
    other.s_addr = Ip("127.0.0.9");
    EXPECT_EQ(CountServerConnections(other), 0);

    clients.clear();
    while (CountServerConnections(loopback) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(CountServerConnections(loopback), 0);
    EXPECT_EQ(CheckConnect(port_), "+OK \r\n");
}

TEST(AddressChangesTest, TheKernelSourceSubscribes)
{
    NetlinkAddressChanges kernel;
    const std::unique_ptr<AddressChangeSubscription> changes = kernel.Subscribe();
    ASSERT_NE(changes, nullptr) << platform::GetLastError();
    EXPECT_NE(changes->Wait(0ms), AddressChange::Failed);
}

// The queues.

const in_addr_t kPc = 0x1401a8c0; // 192.168.1.20

TEST(ServerQueuesTest, CommandIdsQueueTheirTexts)
{
    struct Case {
        int kind;
        int id;
        const wchar_t* text; // null: nothing queued
    };
    const Case cases[] = {
        {1, ID_SERVER_POWER, L"shutdown"},
        {2, ID_SERVER_POWER, L"reboot"},
        {0, ID_SERVER_POWER, L"logoff"},
        {-1, ID_SERVER_POWER, L"sleep"},
        {5, ID_SERVER_POWER, nullptr},
        {7, ID_SERVER_VNC_STOP, L"vnc stop"},
        {0, ID_SERVER_LOCKUI, L"lockui"},
        {0, ID_SERVER_SYSTEMINFO, L"systeminfo"},
        {0, ID_SERVER_VNC_START, L"vnc start admin"},
        {0, ID_SERVER_VNC_MONITOR, L"vnc monitor admin"},
        {0, ID_SERVER_EXITCLIENT, L"exitclient"},
        {0, ID_SERVER_UPDATECLIENT, L"updateclient"},
        {0, ID_SERVER_PROCESSINFO, L"processinfo"},
        {0, 32834, nullptr},
    };
    for (const Case& c : cases) {
        ServerQueues queues;
        EXPECT_EQ(queues.QueueServerCmd(kPc, c.kind, c.id), 1) << c.id << "/" << c.kind;
        const std::vector<std::wstring> expected =
            c.text ? std::vector<std::wstring>{c.text} : std::vector<std::wstring>{};
        EXPECT_EQ(queues.TakeServerCmds(kPc), expected) << c.id << "/" << c.kind;
    }
}

TEST(ServerQueuesTest, TwelfthCommandIsRefusedButChannelStartIsAdded)
{
    ServerQueues queues;
    for (size_t i = 0; i < kQueuedCommandLimit; ++i)
        ASSERT_EQ(queues.QueueServerCmd(kPc, kPowerShutdown, ID_SERVER_POWER), 1) << i;
    EXPECT_EQ(queues.QueueServerCmd(kPc, kPowerReboot, ID_SERVER_POWER), 0);
    // A full list refuses before the id is looked at.
    EXPECT_EQ(queues.QueueServerCmd(kPc, 5, ID_SERVER_POWER), 0);
    // Another PC has its own list.
    EXPECT_EQ(queues.QueueServerCmd(kPc + 1, kPowerReboot, ID_SERVER_POWER), 1);
    // Pushes outside the limit are still added.
    EXPECT_TRUE(queues.AppendServerCmd(kPc, L"unlockui"));

    std::vector<std::wstring> waiting = queues.TakeServerCmds(kPc);
    ASSERT_EQ(waiting.size(), kQueuedCommandLimit + 1);
    EXPECT_EQ(waiting.front(), L"shutdown");
    EXPECT_EQ(waiting.back(), L"unlockui");

    for (size_t i = 0; i < kQueuedCommandLimit; ++i)
        ASSERT_EQ(queues.QueueServerCmd(kPc, kPowerShutdown, ID_SERVER_POWER), 1);
    // The PC's channel opens: what waited is dropped and its start commands come first.
    queues.ResetServerCmds(kPc, {L"systeminfo", L"hidegamedisk 0"});
    EXPECT_EQ(queues.TakeServerCmds(kPc), (std::vector<std::wstring>{L"systeminfo", L"hidegamedisk 0"}));
    EXPECT_EQ(queues.TakeServerCmds(kPc), std::vector<std::wstring>{});
}

TEST(ServerQueuesTest, PushesAndAddressesAreBounded)
{
    ServerQueues queues;
    size_t accepted = 0;
    for (size_t i = 0; i < kPushedCommandLimit + 10; ++i)
        accepted += queues.AppendServerCmd(kPc, L"endprocess 1") ? 1 : 0;
    EXPECT_EQ(accepted, kPushedCommandLimit);

    ServerQueues spread;
    for (in_addr_t address = 1; address <= kQueuedAddressLimit; ++address)
        ASSERT_EQ(spread.QueueServerCmd(address, 0, ID_SERVER_LOCKUI), 1) << address;
    const in_addr_t newcomer = kQueuedAddressLimit + 1;
    EXPECT_EQ(spread.QueueServerCmd(newcomer, 0, ID_SERVER_LOCKUI), 0);
    EXPECT_FALSE(spread.AppendServerCmd(newcomer, L"lockui"));
    // An emptied list makes room.
    EXPECT_EQ(spread.TakeServerCmds(7).size(), 1u);
    EXPECT_EQ(spread.QueueServerCmd(newcomer, 0, ID_SERVER_LOCKUI), 1);
}

TEST(ServerQueuesTest, PushedTextsCannotEndTheirLine)
{
    ServerQueues queues;
    queues.AddConsole(L"10.0.0.5");
    queues.AddConsole(L"10.0.0.5");
    queues.AddConsole(L"not an address");
    queues.AppendToConsoles(L"orderupdate x\r\nservercmd shutdown\tnow");
    EXPECT_EQ(queues.TakeServerCmds(Ip("10.0.0.5")),
              std::vector<std::wstring>{L"orderupdate x  servercmd shutdown now"});
    // The invalid text is no address: nothing went to 255.255.255.255.
    EXPECT_EQ(queues.TakeServerCmds(INADDR_NONE), std::vector<std::wstring>{});
    EXPECT_TRUE(queues.IsConsole(L"10.0.0.5"));
    queues.RemoveConsole(L"10.0.0.5");
    EXPECT_FALSE(queues.IsConsole(L"10.0.0.5"));
}

TEST(ServerQueuesTest, TwelfthLogLineIsRefusedAndLinesAreTrimmed)
{
    ServerQueues queues;
    EXPECT_EQ(queues.QueueLogInfo(L"\r\nfirst\r\n"), 1);
    EXPECT_EQ(queues.QueueLogInfo(L"PC \rname\n with breaks\t!\n"), 1);
    for (size_t i = 2; i < kLogLineLimit; ++i)
        ASSERT_EQ(queues.QueueLogInfo(L"line " + std::to_wstring(i)), 1);
    EXPECT_EQ(queues.QueueLogInfo(L"twelfth"), 0);

    const std::vector<std::wstring> lines = queues.TakeLogLines();
    ASSERT_EQ(lines.size(), kLogLineLimit);
    EXPECT_EQ(lines[0], L"first");
    EXPECT_EQ(lines[1], L"PC  name  with breaks !");
    EXPECT_EQ(lines.back(), L"line 10");
    EXPECT_TRUE(queues.TakeLogLines().empty());
    EXPECT_EQ(queues.QueueLogInfo(L"after"), 1);
}

TEST(ServerQueuesTest, EachPcKeepsItsOwnProcessList)
{
    ServerQueues queues;
    queues.SetProcessList(kPc, L"1;init;root|");
    queues.SetProcessList(kPc + 1, L"2;sshd;root|\r\n");
    queues.SetProcessList(kPc, L"3;bash;user|");
    EXPECT_EQ(queues.GetProcessList(kPc), L"3;bash;user|");
    EXPECT_EQ(queues.GetProcessList(kPc + 1), L"2;sshd;root|");
    EXPECT_EQ(queues.GetProcessList(kPc + 2), L"");
}

} // namespace
