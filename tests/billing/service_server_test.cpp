/*
 * Runs the line-based TCP service on a loopback port and checks what a client sees: the reply, and
 * that the server then ends the connection. Request connects, sends one text and hands the socket
 * to ReadToEnd, whose Exchange carries both results back to the test. The fixture starts the
 * worker pool once for the suite, then a new server for each test. Tests with silent or broken
 * peers also wait for the pool to empty or send a plain checkconnect afterwards, to show that the
 * server still works.
 */
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "billing/ServiceServer.h"
#include "billing/RequestContext.h"
#include "framework/WorkerPool.h"
#include "platform/Socket.h"
#include "platform/support/Loopback.h"

using namespace std::chrono_literals;
using namespace std::string_view_literals;

namespace {

// Far above the fixture's 400 ms limits, so an Exchange that comes back with closed still false
// means the server kept the connection open, not that the client gave up early.
constexpr auto kClientPatience = 5s;

// Gives back an empty Socket on failure, so callers test it before use. The checks run left to
// right: the address is dereferenced only after it is known to have parsed.
platform::Socket ConnectLoopback(int port)
{
    platform::Socket socket = platform::CreateTcpSocket();
    const auto address = platform::ParseIpv4("127.0.0.1", static_cast<uint16_t>(port));
    if (!socket || !address || !platform::ConnectWithTimeout(socket.get(), *address, 2000ms))
        return {};
    return socket;
}

// A default Exchange also stands for a failed connect or send: its closed is false, so a test that
// expects the close fails instead of mistaking it for an empty reply.
struct Exchange {
    std::string reply;
    bool closed = false; // the server ended the connection
};

// Everything the server sends until it closes, or until the client's patience runs out.
Exchange ReadToEnd(platform::SocketHandle socket)
{
    Exchange exchange;
    const auto deadline = std::chrono::steady_clock::now() + kClientPatience;
    char buffer[8192];
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 100 ms brings the loop back to its deadline. Only a timeout skips
        // the read; an error result falls through, and the receive below reports it.
        if (platform::WaitReadable(socket, 100ms) == 0)
            continue;
        const ptrdiff_t count = platform::ReceiveBytes(socket, buffer, sizeof(buffer), 0);
        // Zero is an orderly close and a negative count an error such as a reset; both end the
        // exchange as closed.
        if (count <= 0) {
            exchange.closed = true;
            break;
        }
        exchange.reply.append(buffer, static_cast<size_t>(count));
    }
    return exchange;
}

Exchange Request(int port, std::string_view request)
{
    platform::Socket socket = ConnectLoopback(port);
    if (!socket)
        return {};
    // A partial send counts as a failure too, since the server would then be answering a different
    // request.
    if (platform::SendBytes(socket.get(), request.data(), request.size()) != static_cast<ptrdiff_t>(request.size()))
        return {};
    return ReadToEnd(socket.get());
}

// The length leaves out the line end: Line("checkconnect ", 4092) is 13 characters and 4079
// fillers, 4094 bytes with CR and LF.
std::string Line(std::string_view start, size_t length)
{
    std::string line(start);
    line.resize(length, 'x');
    return line + "\r\n";
}

class ServiceServerTest : public ::testing::Test {
protected:
    // The pool has to run before a server hands it jobs; one start serves the whole suite.
    static void SetUpTestSuite() { ASSERT_TRUE(StartWorkerPool()); }

    void SetUp() override
    {
        // Short limits so that the silent peers of these tests are given up on quickly.
        server_ = std::make_unique<CServiceServer>(RequestLimits{400ms, 400ms});
        port_ = loopback::StartOnFreePort(*server_);
        ASSERT_NE(port_, 0);
    }

    // GoogleTest calls this even when an ASSERT in SetUp failed. The server is created before the
    // first ASSERT there, so the pointer is set.
    void TearDown() override { server_->Stop(); }

    // True once no job of the server is left in the pool.
    bool ServerIdle() const
    {
        // Up to 300 rounds of 10 ms, about 3 s. A client can see the close before the job has left
        // the pool, so a single look could fail by chance.
        for (int i = 0; i < 300; ++i) {
            if (CountServiceTasks(server_.get(), false) == 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    void ExpectStillServing() const
    {
        const Exchange check = Request(port_, "checkconnect \r\n");
        EXPECT_EQ(check.reply, "+OK \r\n");
        EXPECT_TRUE(check.closed);
    }

    std::unique_ptr<CServiceServer> server_;
    int port_ = 0;
};

TEST_F(ServiceServerTest, AnswersOneRequestAndCloses)
{
    struct Case {
        std::string request;
        std::string_view reply;
    };
    // The word is matched in either letter case but needs the space after it, and CR, LF or both
    // end the line. What follows the first line is ignored. The sv literals keep the embedded NUL
    // bytes, which a plain C string would cut off.
    const Case cases[] = {
        {"checkconnect \r\n", "+OK \r\n"},
        {"CHECKCONNECT \r\n", "+OK \r\n"},
        {"checkconnect \n", "+OK \r\n"},
        {"checkconnect \r", "+OK \r\n"},
        {"checkconnect \r\nhello world\r\n", "+OK \r\n"},
        {"checkconnect\r\n", "-ERR VERSION_ERROR\r\n"},
        {"hello world\r\n", "-ERR VERSION_ERROR\r\n"},
        {"\r\n", "-ERR VERSION_ERROR\r\n"},
        // NUL bytes and invalid UTF-8.
        {std::string("checkconnect \0\xff\xfe\r\n"sv), "+OK \r\n"},
        {std::string("\0checkconnect \r\n"sv), "-ERR VERSION_ERROR\r\n"},
        {"\xff\xfe\xc3\r\n", "-ERR VERSION_ERROR\r\n"},
        // The longest line that fits the 4096-byte buffer with its line end, and the shortest
        // that does not.
        {Line("checkconnect ", 4092), "+OK \r\n"},
        {Line("checkconnect ", 4093), "-ERR Request line too long.\r\n"},
        {Line("priceupdate 1\t", 5000), "-ERR Request line too long.\r\n"},
    };
    for (const Case& c : cases) {
        const Exchange exchange = Request(port_, c.request);
        // The long lines are cut to 40 characters to keep a failure message readable.
        EXPECT_EQ(exchange.reply, c.reply) << c.request.substr(0, 40);
        EXPECT_TRUE(exchange.closed) << c.request.substr(0, 40);
    }
    EXPECT_TRUE(ServerIdle());
}

TEST_F(ServiceServerTest, EveryWordWithoutItsArgumentsEndsWithoutHarm)
{
    for (const CommandEntry& entry : kCommandCatalogue) {
        const std::string word(entry.text);
        // The push channels stay open by design once they have handlers; they are not part of
        // this sweep.
        if (entry.word == CommandWord::GetServerCmd || entry.word == CommandWord::GetLog)
            continue;
        // No argument, one argument, and a lone tab, which splits into empty fields.
        for (const std::string& request : {word + " \r\n", word + " 1\r\n", word + " \t\r\n"}) {
            const Exchange exchange = Request(port_, request);
            EXPECT_TRUE(exchange.closed) << request;
            // rfind with position 0 matches only at the start, so this is a prefix test: either
            // kind of answer will do, but silence or other text will not.
            EXPECT_TRUE(exchange.reply.rfind("+OK", 0) == 0 || exchange.reply.rfind("-ERR ", 0) == 0) << request;
        }
    }
    ExpectStillServing();
}

TEST_F(ServiceServerTest, SilentPeerIsClosedAfterTheLimit)
{
    platform::Socket silent = ConnectLoopback(port_);
    ASSERT_TRUE(silent);
    const Exchange exchange = ReadToEnd(silent.get());
    EXPECT_TRUE(exchange.closed);
    EXPECT_EQ(exchange.reply, "");
    EXPECT_TRUE(ServerIdle());

    // Half a line and then silence: nothing is carried out.
    platform::Socket halfLine = ConnectLoopback(port_);
    ASSERT_TRUE(halfLine);
    ASSERT_EQ(platform::SendBytes(halfLine.get(), "checkconn", 9), 9);
    const Exchange partial = ReadToEnd(halfLine.get());
    EXPECT_TRUE(partial.closed);
    EXPECT_EQ(partial.reply, "");
    ExpectStillServing();
}

TEST_F(ServiceServerTest, PeerThatClosesMidLineGetsNoReply)
{
    platform::Socket peer = ConnectLoopback(port_);
    ASSERT_TRUE(peer);
    ASSERT_EQ(platform::SendBytes(peer.get(), "checkconnect", 12), 12);
    // Only the sending side is closed; the peer can still read, so a reply to the unfinished line
    // would be noticed.
    platform::ShutdownSend(peer.get());
    const Exchange exchange = ReadToEnd(peer.get());
    EXPECT_TRUE(exchange.closed);
    EXPECT_EQ(exchange.reply, "");

    // A peer that resets the connection before sending a line end.
    {
        platform::Socket reset = ConnectLoopback(port_);
        ASSERT_TRUE(reset);
        ASSERT_EQ(platform::SendBytes(reset.get(), "checkconnect", 12), 12);
        // Linger switched on with zero seconds makes the close at the end of this block send a
        // reset instead of the normal shutdown.
        const linger abort{1, 0};
        ASSERT_EQ(setsockopt(reset.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    }
    EXPECT_TRUE(ServerIdle());
    ExpectStillServing();
}

// A connection still waiting for its request line holds no worker; a command channel holds one.
// A stop ends both at once.
TEST_F(ServiceServerTest, StopEndsAWaitingConnection)
{
    // The fixture's 400 ms could close the silent peer before Stop does, and the test would then
    // prove nothing about Stop.
    CServiceServer patient; // default limits: 5 s for the request line
    const int port = loopback::StartOnFreePort(patient);
    ASSERT_NE(port, 0);
    platform::Socket silent = ConnectLoopback(port);
    ASSERT_TRUE(silent);
    ASSERT_EQ(platform::SendBytes(silent.get(), "checkcon", 8), 8);
    platform::Socket channel = ConnectLoopback(port);
    ASSERT_TRUE(channel);
    ASSERT_EQ(platform::SendBytes(channel.get(), "getservercmd \r\n", 15), 15);
    for (int i = 0; i < 300 && CountServiceTasks(&patient, false) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // Exactly one: the channel's job. A second would mean that the connection with its half line
    // occupies a worker too.
    ASSERT_EQ(CountServiceTasks(&patient, false), 1);
    patient.Stop();
    for (const platform::Socket* peer : {&silent, &channel})
        EXPECT_TRUE(ReadToEnd(peer->get()).closed);
    for (int i = 0; i < 300 && CountServiceTasks(&patient, false) != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(CountServiceTasks(&patient, false), 0);
}

// Two fields are sent. Asking for four fails and writes the error reply; asking for two succeeds,
// and an index past the sent fields reads as empty text. The reply is compared whole, so the
// successful call must have written nothing.
TEST(RequestContext, TooFewFieldsAreRefused)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    platform::Socket server(pair[0]);
    platform::Socket peer(pair[1]);
    CServiceServer service;

    RequestContext context(service, server.get(), sockaddr_in{}, CommandWord::StartSession, L"admin\t3");
    EXPECT_FALSE(context.RequireFields(4));
    const auto two = context.RequireFields(2);
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[1], L"3");
    EXPECT_EQ((*two)[3], L"");
    // Without this the peer would see no end of data while the server's socket is open, and
    // ReadToEnd would wait out its 5 s.
    platform::ShutdownSend(server.get());
    EXPECT_EQ(ReadToEnd(peer.get()).reply, "-ERR Invalid parameter.\r\n");
}

} // namespace
