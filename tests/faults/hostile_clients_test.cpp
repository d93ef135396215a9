// Hostile connections to the billing service: some connect and send nothing, some send half a
// request line, some send 1 MiB without a line end. While they hold their workers real clients
// are answered, and the service closes each of them within its limits.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "billing/ServiceServer.h"
#include "faults/support/BillingClient.h"
#include "faults/support/ServiceProcess.h"
#include "framework/WorkerPool.h"
#include "platform/support/Loopback.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kIdlePerKind = 150;
constexpr int kFlooders = 4;
constexpr size_t kFloodBytes = 1 << 20;
constexpr int kRealClients = 4;
constexpr int kRequestsPerClient = 25;
constexpr auto kAnswerBound = 2s;
// The service's wait for the peer's close after its reply, and slack for a loaded machine.
constexpr auto kFinalReceive = 5s;
constexpr auto kSlack = 2s;

std::string HostileSource(int index)
{
    return LoopbackAddress(150 + index % 50);
}

// Connections that hold a worker each without a request line: silent, or half a line.
std::vector<platform::Socket> OpenIdleConnections(int port)
{
    std::vector<platform::Socket> idle;
    for (int i = 0; i < 2 * kIdlePerKind; ++i) {
        platform::Socket socket = ConnectFrom(HostileSource(i), port);
        EXPECT_TRUE(socket) << "connection " << i << " not made";
        if (i % 2 == 1) {
            EXPECT_EQ(platform::SendBytes(socket.get(), "memberget 1", 11), 11);
        }
        idle.push_back(std::move(socket));
    }
    return idle;
}

// Requests from clients of their own addresses, each answered "+OK" within the bound; the
// longest answer time.
Clock::duration ExpectRealClientsServed(int port, const std::vector<std::string>& requests)
{
    std::vector<Clock::duration> longest(kRealClients, Clock::duration::zero());
    std::vector<std::thread> clients;
    for (int c = 0; c < kRealClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < kRequestsPerClient; ++i) {
                const std::string& request = requests[static_cast<size_t>(i) % requests.size()];
                const auto start = Clock::now();
                const Reply reply = Ask(LoopbackAddress(2 + c), request, port, kAnswerBound);
                longest[static_cast<size_t>(c)] =
                    std::max(longest[static_cast<size_t>(c)], Clock::now() - start);
                EXPECT_TRUE(Acknowledged(reply) && reply.closed) << request << ": " << reply.text;
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    return *std::max_element(longest.begin(), longest.end());
}

// One flooder: 1 MiB without a line end; the service answers or resets, and the connection
// ends within the bound.
struct Flood {
    Reply reply;
    Clock::duration closedAfter{};
};

Flood SendFlood(int index, int port)
{
    Flood flood;
    const auto start = Clock::now();
    const platform::Socket socket = ConnectFrom(HostileSource(index), port);
    if (!socket)
        return flood;
    // A service that stops reading must not hold this sender longer than the test.
    const timeval sendLimit{static_cast<time_t>((kFinalReceive + kSlack) / 1s), 0};
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    const std::string block(64 * 1024, 'x');
    for (size_t sent = 0; sent < kFloodBytes;) {
        const ptrdiff_t count = platform::SendBytes(socket.get(), block.data(), block.size());
        if (count <= 0)
            break;
        sent += static_cast<size_t>(count);
    }
    flood.reply = ReadToClose(socket.get(), kFinalReceive + kSlack);
    flood.closedAfter = Clock::now() - start;
    return flood;
}

using HostileClients = BillingPortTest;

TEST_F(HostileClients, RealClientsAreAnsweredWhileHostileConnectionsHoldWorkers)
{
    LoopbackService run;
    ServiceProcess& service = run.service;
    ASSERT_TRUE(service.Start());

    std::vector<Flood> floods(kFlooders);
    std::vector<std::thread> flooders;
    for (int i = 0; i < kFlooders; ++i)
        flooders.emplace_back([&floods, i] { floods[static_cast<size_t>(i)] = SendFlood(i, kBillingPort); });
    const std::vector<platform::Socket> idle = OpenIdleConnections(kBillingPort);
    const Clock::duration longest =
        ExpectRealClientsServed(kBillingPort, {"checkconnect ", "productgetlistall ", "productget 1"});
    EXPECT_LT(longest, kAnswerBound);
    for (std::thread& flooder : flooders)
        flooder.join();
    for (const Flood& flood : floods) {
        EXPECT_TRUE(flood.reply.closed);
        EXPECT_LT(flood.closedAfter, kFinalReceive + kSlack);
        // The refusal may be lost in the reset that the unread rest of the flood causes.
        EXPECT_TRUE(flood.reply.text.empty() || flood.reply.text == "-ERR Request line too long.\r\n")
            << flood.reply.text;
    }
    EXPECT_TRUE(service.Running());
    EXPECT_EQ(service.Stop(), 0);
}

// The request-line limit of the service is 5 s; this server's is short, so that the closing of
// silent and half-line connections is seen in the test.
TEST(HostileClientsInProcess, IdleConnectionsAreClosedAtTheRequestLineLimit)
{
    constexpr auto kLineLimit = 1s;
    ASSERT_TRUE(StartWorkerPool());
    CServiceServer server(RequestLimits{kLineLimit, kLineLimit});
    const int port = loopback::StartOnFreePort(server);
    ASSERT_NE(port, 0);

    const auto opened = Clock::now();
    const std::vector<platform::Socket> idle = OpenIdleConnections(port);
    EXPECT_LT(ExpectRealClientsServed(port, {"checkconnect "}), kAnswerBound);
    for (const platform::Socket& socket : idle) {
        const Reply reply = ReadToClose(socket.get(), kLineLimit + kSlack);
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.text, "");
    }
    EXPECT_LT(Clock::now() - opened, kLineLimit + kSlack);
    for (int i = 0; i < 300 && CountServiceTasks(&server, false) > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(CountServiceTasks(&server, false), 0);
    server.Stop();
}

// One address holds at most 16 connections: the rest are closed at once, and other addresses
// are served meanwhile. Channels the peer drops give their places back within a second or two,
// and "getlog" from an address without an operator session is refused at once.
TEST_F(HostileClients, OneAddressHoldsFewConnectionsAndDroppedChannelsGiveThemBack)
{
    constexpr int kPerAddress = 16;
    LoopbackService run;
    ServiceProcess& service = run.service;
    ASSERT_TRUE(service.Start());
    const std::string hostile = HostileSource(0);

    const Reply log = Ask(HostileSource(1), "getlog ", kBillingPort, kAnswerBound);
    EXPECT_EQ(log.text, "-ERR You have no permission to do this.\r\n");
    EXPECT_TRUE(log.closed);

    // The channels of one address share its command queue, so only one of them is sure to get
    // a push: that each one is held shows in the refusal of the next connection.
    std::vector<platform::Socket> channels;
    for (int i = 0; i < kPerAddress; ++i) {
        channels.push_back(ConnectFrom(hostile));
        ASSERT_TRUE(channels.back());
        ASSERT_EQ(platform::SendBytes(channels.back().get(), "getservercmd \r\n", 15), 15);
    }
    const Reply refused = Ask(hostile, "checkconnect ", kBillingPort, kAnswerBound);
    EXPECT_TRUE(refused.closed);
    EXPECT_EQ(refused.text, "");
    EXPECT_EQ(Ask(LoopbackAddress(2), "checkconnect ", kBillingPort, kAnswerBound).text, "+OK \r\n");

    channels.clear();
    Reply again;
    for (int attempt = 0; attempt < 40 && again.text.empty(); ++attempt) {
        again = Ask(hostile, "checkconnect ", kBillingPort, kAnswerBound);
        if (again.text.empty())
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(again.text, "+OK \r\n") << "the dropped channels still hold their places";
    EXPECT_NE(run.folder.Log().find("refused: it holds 16 connections"), std::string::npos);
    EXPECT_EQ(service.Stop(), 0);
}

} // namespace
