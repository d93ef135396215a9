/*
 * Checks both ends of a line-based control protocol over loopback TCP: a server that greets only
 * its own executable, and a client that looks for it in a port range. After the greeting the
 * caller names its channel, one for requests and their answers, the other for events. Requests and
 * events are lines of four numbers, item and message first, and some are followed by a text that a
 * lone dot ends. The base fixture owns the server and a recording request hook; the derived one
 * adds a client and a recording window, and stops the client before the server.
 */
#include "framework/ServiceControl.h"
#include "framework/ServiceControlClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <utility>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "framework/WorkerPool.h"
#include "platform/CurrentInstance.h"
#include "platform/PortOwner.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "platform/ServiceManager.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "platform/WindowMessages.h"
#include "support/TestServices.h"

namespace {

using namespace std::chrono_literals;

// A listener on 127.0.0.1 at a port the system chose.
platform::Socket Listen(int& port, int wantedPort = 0)
{
    const auto address = platform::ParseIpv4("127.0.0.1", static_cast<uint16_t>(wantedPort));
    platform::Socket socket = platform::ListenTcp(*address, false, 8);
    const auto bound = socket ? platform::LocalAddress(socket.get()) : std::nullopt;
    // Port 0 tells the caller that listening failed, for example because wantedPort is taken.
    port = bound ? platform::AddressPort(*bound) : 0;
    return socket;
}

// The first of count consecutive ports that are free now.
int FreePortRange(int count)
{
    // The system picks the base, and the following ports are then tried one by one. For count 2
    // and base 40000 only 40001 is probed. All sockets close on return, so the range was free a
    // moment ago but is not reserved.
    for (int attempt = 0; attempt < 50; ++attempt) {
        int base = 0;
        platform::Socket first = Listen(base);
        // Keeps the whole range inside the 16-bit port numbers.
        if (base == 0 || base + count > 65535)
            continue;
        // Holds the probed ports open until the attempt ends.
        std::vector<platform::Socket> held;
        bool free = true;
        for (int port = base + 1; port < base + count && free; ++port) {
            int got = 0;
            held.push_back(Listen(got, port));
            // Listen sets got to 0 when the port is taken, which ends the loop and leads to a new
            // base.
            free = got == port;
        }
        if (free)
            return base;
    }
    return 0;
}

// A given source address is bound with port 0, so the system still picks the source port. The
// returned socket is empty when the connection fails.
platform::Socket Connect(int port, const char* from = nullptr)
{
    platform::Socket socket = platform::CreateTcpSocket();
    if (from)
        (void)platform::BindSocket(socket.get(), *platform::ParseIpv4(from, 0));
    if (!ConnectSocket(L"127.0.0.1", socket.get(), port))
        socket.reset();
    return socket;
}

// The returned line keeps its "\r\n", so expected values must include it. No value means that no
// line came by the deadline or that the connection ended.
std::optional<std::string> ReadLineFrom(platform::SocketHandle socket, std::chrono::milliseconds wait = 5s)
{
    char line[kControlLineBuffer];
    if (!CServiceBasic::ReadLine(nullptr, socket, line, sizeof line, std::chrono::steady_clock::now() + wait))
        return std::nullopt;
    return std::string(line);
}

bool Send(platform::SocketHandle socket, const std::string& bytes)
{
    return SendData(socket, static_cast<int>(bytes.size()), bytes.data());
}

// Server and test run in one process, so both derive the same path here.
std::string Greeting()
{
    return platform::ToUtf8(platform::ExecutablePath()) + "\r\n";
}

// The request hook runs outside the test's own flow, so requests_ is guarded by lock_. Tests
// change answer_ and result_ only while no request is being served.
class ServiceControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWorkerPool());
        port_ = FreePortRange(1);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp or in a test that never started a server, and
        // then server_ is empty.
        if (server_)
            server_->StopServiceControl();
    }

    void StartServer(std::chrono::milliseconds dispatchInterval = 100ms)
    {
        // First and last port are the same, so the server has one port to try and the tests know
        // where to connect.
        server_ = std::make_unique<CServiceControl>(ServiceControlOptions{port_, port_, dispatchInterval});
        server_->SetHooks({[this] {
                                started_ = true;
                                return 1;
                            },
                            [] { return true; },
                            [this](ControlRequest& request) {
                                const std::lock_guard lock(lock_);
                                // The copy is taken before the answer is filled in, so requests_
                                // shows each request as it arrived.
                                requests_.push_back(request);
                                if (answer_)
                                    request.answer = *answer_;
                                return result_;
                            }});
        ASSERT_TRUE(server_->StartServiceControl());
        ASSERT_EQ(server_->GetPort(), port_);
        // The start hook may run after StartServiceControl has returned, hence the wait. A failed
        // ASSERT in this helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(WaitUntil([this] { return started_.load(); }));
    }

    // A connection that passed the greeting and chose its channel.
    platform::Socket OpenChannel(const char* choice)
    {
        platform::Socket socket = Connect(port_);
        EXPECT_TRUE(socket);
        // The greeting has to be read first, or it would be taken for the reply to the first
        // request.
        EXPECT_EQ(ReadLineFrom(socket.get()), Greeting());
        EXPECT_TRUE(Send(socket.get(), choice));
        return socket;
    }

    std::vector<ControlRequest> Requests()
    {
        const std::lock_guard lock(lock_);
        return requests_;
    }

    int port_ = 0;
    std::unique_ptr<CServiceControl> server_;
    std::atomic<bool> started_{false};
    std::mutex lock_;
    std::vector<ControlRequest> requests_;
    std::optional<std::wstring> answer_;
    // Negative by default, so that a served request can't be confused with the 0 of a refused or
    // lost one.
    long result_ = -5;
};

TEST_F(ServiceControlTest, GreetsAndAnswersPlainAndTextRequests)
{
    // Longer than the 64-character buffer requested below, so the answer has to be cut.
    answer_ = std::wstring(100, L'x');
    StartServer();
    const platform::Socket channel = OpenChannel("client2SERVER\r\n");

    // A negative result travels as "%ld"; missing numbers count 0.
    ASSERT_TRUE(Send(channel.get(), "0,32808\r\n"));
    EXPECT_EQ(ReadLineFrom(channel.get()), "-5\r\n");

    // An answer buffer of 64 characters brings at most 63 back.
    ASSERT_TRUE(Send(channel.get(), "4294967294,7,64,0\r\n"));
    EXPECT_EQ(ReadLineFrom(channel.get()), "-5\r\n");
    // The text comes after the result line and must be read even if its content doesn't matter, or
    // it would stay in the stream before the next result.
    EXPECT_EQ(ReadControlText(nullptr, channel.get(), kMaxControlTextBytes, std::chrono::steady_clock::now() + 5s),
              std::string(63, 'x'));

    const std::vector<ControlRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].info, (ControlMessageInfo{0, 32808, 0, 0}));
    // 4294967294 is -2 in signed 32 bits, the item that asks for a text answer. The third number
    // is the size of the answer buffer.
    EXPECT_EQ(requests[1].info, (ControlMessageInfo{kItemTextAnswer, 7, 64, 0}));
}

TEST_F(ServiceControlTest, RefusesAnswerBuffersOfNoOrHugeSize)
{
    StartServer();
    const platform::Socket channel = OpenChannel("Client2Server\r\n");
    // Sizes 0, 4294967295 and 65537 must be refused. The last case uses an item that also sends a
    // text.
    for (const char* request : {"4294967294,1,0,0\r\n", "4294967294,1,4294967295,0\r\n", "4294967293,1,65537,0\r\n"}) {
        SCOPED_TRACE(request);
        const bool withText = std::string(request).starts_with("4294967293");
        // The server has to consume this text although it refuses the request; otherwise "abc"
        // would be read as the next request line.
        ASSERT_TRUE(Send(channel.get(), request + (withText ? EncodeControlText("abc") : std::string())));
        EXPECT_EQ(ReadLineFrom(channel.get()), "0\r\n");
        // A refusal still brings an empty text, sent as a blank line and the closing dot, because
        // the caller of such an item expects a text after the result.
        EXPECT_EQ(ReadLineFrom(channel.get()), "\r\n");
        EXPECT_EQ(ReadLineFrom(channel.get()), ".\r\n");
    }
    // The refusal happens before the request hook is called.
    EXPECT_TRUE(Requests().empty());
    // The channel is still in step.
    ASSERT_TRUE(Send(channel.get(), "0,1,0,0\r\n"));
    EXPECT_EQ(ReadLineFrom(channel.get()), "-5\r\n");
}

TEST_F(ServiceControlTest, ServesOnlyThisExecutableFromLoopback)
{
    StartServer();
    // Another source address than 127.0.0.1.
    const platform::Socket other = Connect(port_, "127.0.0.2");
    ASSERT_TRUE(other);
    EXPECT_EQ(ReadLineFrom(other.get()), std::nullopt);

    // Another program: a python client reports what it was sent.
    const auto output = platform::RunForOutput(
        {L"python3", L"-c",
         L"import socket,sys\ns=socket.create_connection(('127.0.0.1',int(sys.argv[1])))\ns.settimeout(5)\n"
         L"print(repr(s.recv(100)))",
         std::to_wstring(port_)},
        20s);
    // Without output from the client this check is skipped. An empty recv result means that the
    // server closed the connection without sending a byte; a timeout would raise an exception
    // instead.
    if (output) {
        EXPECT_EQ(*output, "b''\n");
    }

    // This process, while the server takes itself for another executable.
    platform::OverrideExecutablePath(L"/opt/Other/Vantrel");
    // Connecting and reading both take place while the other path is in force, and the path is put
    // back before the result is checked.
    const platform::Socket refused = Connect(port_);
    const auto greeting = refused ? ReadLineFrom(refused.get()) : std::nullopt;
    platform::OverrideExecutablePath(L"");
    EXPECT_EQ(greeting, std::nullopt);
}

// The kernel's answers, with the peer's user replaced when one is set; counts the look-ups.
class RecordingConnectionLookup final : public platform::ConnectionLookup {
public:
    // No value leaves the kernel's answer as it is.
    explicit RecordingConnectionLookup(std::optional<uid_t> reportedUser) : reportedUser_(reportedUser) {}
    std::optional<platform::ConnectionSocket> FindSocket(const sockaddr_in& local, const sockaddr_in& remote) override
    {
        ++socketLookups;
        // Only the user is replaced. The rest of the record stays real, so a search for the holder
        // would still work on the true socket.
        std::optional<platform::ConnectionSocket> found = kernel_.FindSocket(local, remote);
        if (found && reportedUser_)
            found->user = *reportedUser_;
        return found;
    }
    pid_t FindSocketHolder(uint64_t inode, uid_t user) override
    {
        ++holderLookups;
        return kernel_.FindSocketHolder(inode, user);
    }

    // Atomic because the server does the look-ups while the test reads the counts.
    std::atomic<int> socketLookups{0};
    std::atomic<int> holderLookups{0};

private:
    platform::KernelConnectionLookup kernel_;
    std::optional<uid_t> reportedUser_;
};

TEST_F(ServiceControlTest, RefusesAUserOutsideTheControlUsersWithoutLookingAtTheProcesses)
{
    StartServer();
    // The zero in the second case fixes the order of the checks: the user is judged first, and the
    // holder is searched for only if the user passes.
    const struct {
        const char* name;
        std::optional<uid_t> user;
        bool served;
        int holderLookups;
    } cases[] = {
        {"this process's user", std::nullopt, true, 1},
        {"nobody", 65534, false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new object for each case starts both counts at 0, and it is in place before the
        // connection is made.
        const auto lookup = std::make_shared<RecordingConnectionLookup>(test.user);
        const platform::ScopedReplacement<platform::ConnectionLookup> replaced(platform::CurrentConnectionLookup(),
                                                                               lookup);
        const platform::Socket socket = Connect(port_);
        ASSERT_TRUE(socket);
        // Served: the greeting; refused: the connection closed.
        EXPECT_EQ(ReadLineFrom(socket.get(), 10s), test.served ? std::optional(Greeting()) : std::nullopt);
        // The greeting or the close has been seen by now, so the look-ups for this connection are
        // done.
        EXPECT_EQ(lookup->socketLookups, 1);
        EXPECT_EQ(lookup->holderLookups, test.holderLookups);
    }
}

TEST_F(ServiceControlTest, NewWindowTakesOverTheEventsAndGetsTheBacklog)
{
    int heldPort = 0;
    // Must stay open through the test: the conflict text names the process that holds this port,
    // which is this one.
    const platform::Socket holder = Listen(heldPort);
    StartServer();
    // Reported before a window is connected, so the text has to wait in the backlog.
    server_->ReportPortConflict(heldPort, L"Client Communication Service Startup Error");

    const platform::Socket first = OpenChannel("Server2Client\r\n");
    // Four zeros announce a bare text, which follows on the same channel.
    EXPECT_EQ(ReadLineFrom(first.get()), "0,0,0,0\r\n");
    // The caption is the first line of the text, and the message with path, PID and port comes
    // after it.
    const std::string expected = "Client Communication Service Startup Error\r\n" +
                                 platform::ToUtf8(platform::ExecutablePath()) + "[PID " + std::to_string(::getpid()) +
                                 "] is using port " + std::to_string(heldPort) + ".";
    EXPECT_EQ(ReadControlText(nullptr, first.get(), kMaxControlTextBytes, std::chrono::steady_clock::now() + 5s),
              expected);
    const auto state = ReadLineFrom(first.get());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->starts_with("0,33767,0,"));
    // The last number carries the state, and it must not be 0 once the server runs.
    EXPECT_NE(*state, "0,33767,0,0\r\n");

    const platform::Socket second = OpenChannel("Server2Client\r\n");
    // The start job's own state event may reach the first window before the close, when the
    // start is slow to queue it; the close must follow.
    std::optional<std::string> line = ReadLineFrom(first.get());
    for (int skipped = 0; line && line->starts_with("0,33767,0,") && skipped < 3; ++skipped)
        line = ReadLineFrom(first.get());
    // 274 is WM_SYSCOMMAND and 61536 is 0xF060, its close command: the window that was replaced is
    // told to close.
    EXPECT_EQ(line, "0,274,61536,0\r\n");
    // The backlog was taken by the first: the second gets the state, not the conflict text.
    const auto secondState = ReadLineFrom(second.get());
    ASSERT_TRUE(secondState);
    EXPECT_TRUE(secondState->starts_with("0,33767,0,"));
    EXPECT_NE(*secondState, "0,33767,0,0\r\n");
}

TEST_F(ServiceControlTest, EventQueueHoldsTenAndSaysWhenItDrops)
{
    StartServer(1h); // the test runs the dispatcher's cycle itself
    const platform::Socket window = OpenChannel("Server2Client\r\n");
    ASSERT_TRUE(ReadLineFrom(window.get())); // the state of the registration

    // The start job queued its state event already.
    int queued = 1;
    // With one place taken, messages 1101 to 1109 fit and 1110 is refused, which leaves queued at
    // 10. The bound of 20 ends the loop if the queue never fills.
    while (queued < 20 && server_->PostEvent(1100 + static_cast<uint32_t>(queued), 0, static_cast<uint32_t>(queued)))
        ++queued;
    EXPECT_EQ(queued, 10);
    EXPECT_FALSE(server_->PostEvent(1200, 0, 0));

    server_->DispatchEvents();
    // The stop ends the connection, so the loop below finishes once the delivered lines are read.
    // TearDown stops the same server again, so a second stop must do no harm.
    server_->StopServiceControl();
    std::vector<std::string> lines;
    while (auto line = ReadLineFrom(window.get(), 2s))
        lines.push_back(*line);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_TRUE(lines[0].starts_with("0,33767,0,"));
    // The last event accepted was posted with queued at 9, giving message 1100 + 9. The order of
    // posting is kept.
    EXPECT_EQ(lines[9], "0,1109,0,9\r\n");
}

TEST_F(ServiceControlTest, NoFreePortStartsNothing)
{
    const int base = FreePortRange(2);
    ASSERT_NE(base, 0);
    int a = 0, b = 0;
    // Both ports of the range are held until the test ends, so the server has none left to fall
    // back on.
    const platform::Socket holdA = Listen(a, base), holdB = Listen(b, base + 1);
    CServiceControl server(ServiceControlOptions{base, base + 1, 100ms});
    bool started = false;
    server.SetHooks({[&] {
                         started = true;
                         return 1;
                     },
                     {},
                     {}});
    EXPECT_FALSE(server.StartServiceControl());
    EXPECT_FALSE(server.IsRunning());
    // The start hook belongs to a successful start and must not run when no port could be opened.
    EXPECT_FALSE(started);
}

TEST(ControlText, RoundTripsEveryTextThatNeedsStuffing)
{
    // Lines made of dots could be taken for the end of the text, and what follows them, such as
    // "0,32771,0,0", for a control line.
    const std::string texts[] = {"", ".", "a\r\n.\r\nb", "..\r\n.", ".\r\n0,32771,0,0\r\n.", "Ärger 日本\r\n\r\n",
                                 std::string(5000, '.') + "\r\n."};
    for (const std::string& text : texts) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        const platform::Socket writer(fds[0]), reader(fds[1]);
        // The extra line shows that the reader stops right after the closing dot and swallows
        // nothing more. One thread can write it all before reading because these texts fit in the
        // socket's buffer.
        ASSERT_TRUE(Send(writer.get(), EncodeControlText(text) + "next\r\n"));
        EXPECT_EQ(ReadControlText(nullptr, reader.get(), kMaxControlTextBytes, std::chrono::steady_clock::now() + 5s),
                  text);
        EXPECT_EQ(ReadLineFrom(reader.get()), "next\r\n");
    }
}

TEST(ControlText, RefusesATextPastTheLimit)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const platform::Socket writer(fds[0]), reader(fds[1]);
    ASSERT_TRUE(Send(writer.get(), EncodeControlText(std::string(100, 'a'))));
    // One character over the limit fails the whole read; the text is not cut to 99.
    EXPECT_EQ(ReadControlText(nullptr, reader.get(), 99, std::chrono::steady_clock::now() + 5s), std::nullopt);
}

TEST(ControlLine, ReadsLikeScanf)
{
    // Missing numbers become 0, and parsing stops at the first field that isn't a number, so
    // "7,x,3,4" loses the 3 and 4 too. 4294967295 wraps to -1. 99999999999 also gives -1, not its
    // low 32 bits, which would be 1215752191, and the numbers after it are still read.
    const std::pair<const char*, ControlMessageInfo> cases[] = {
        {"1,2,3,4\r\n", {1, 2, 3, 4}},
        {"4294967295,12,0,7", {-1, 12, 0, 7}},
        {"-3,5", {-3, 5, 0, 0}},
        {"7,x,3,4", {7, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"99999999999,1,2,3", {-1, 1, 2, 3}},
    };
    for (const auto& [line, info] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ParseControlLine(line), info);
    }
    // Items go out unsigned: -2 becomes 4294967296 - 2.
    EXPECT_EQ(FormatControlLine({-2, 32770, 64, 0}), "4294967294,32770,64,0\r\n");
}

// A main window that records what it was given.
class RecordingTarget final : public ControlEventTarget {
public:
    struct Event {
        int32_t item;
        unsigned message;
        std::wstring text;
    };
    intptr_t DeliverEvent(int32_t item, unsigned message, uintptr_t, intptr_t, const std::wstring* text) override
    {
        const std::lock_guard lock(lock_);
        events_.push_back({item, message, text ? *text : L"<none>"});
        return 1;
    }
    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override
    {
        const std::lock_guard lock(lock_);
        // Stored caption first, the reverse of the parameter order.
        boxes_.emplace_back(caption, text);
    }
    std::vector<Event> Events()
    {
        const std::lock_guard lock(lock_);
        return events_;
    }
    std::vector<std::pair<std::wstring, std::wstring>> Boxes()
    {
        const std::lock_guard lock(lock_);
        return boxes_;
    }

private:
    // The client delivers events while the test polls, so the getters lock and return copies.
    std::mutex lock_;
    std::vector<Event> events_;
    std::vector<std::pair<std::wstring, std::wstring>> boxes_;
};

class ServiceControlClientTest : public ServiceControlTest {
protected:
    void TearDown() override
    {
        // The client goes first, so it can't notice a vanished server and begin to look for it
        // again during the teardown.
        if (client_)
            client_->StopClient();
        ServiceControlTest::TearDown();
    }
    void StartClient(int firstPort)
    {
        // The client looks for its server from firstPort up to port_, so a lower firstPort places
        // other listeners in its way.
        client_ = std::make_unique<CServiceControlClient>(ServiceControlClientOptions{firstPort, port_, 100ms});
        // Set before the start, so that the first event already has a receiver.
        client_->SetEventTarget(target_);
        ASSERT_TRUE(client_->Start());
    }

    // No test may start a real service when it finds no server.
    platform::ScopedReplacement<platform::ServiceManager> manager_{platform::CurrentServiceManager(),
                                                                    std::make_shared<platform::RecordingServiceManager>()};
    std::shared_ptr<RecordingTarget> target_ = std::make_shared<RecordingTarget>();
    // Declared last and therefore destroyed first, while the target and the replaced service
    // manager still exist.
    std::unique_ptr<CServiceControlClient> client_;
};

TEST_F(ServiceControlClientTest, SkipsAServerOfAnotherExecutable)
{
    // The lower port greets with another program's path.
    const int base = FreePortRange(2);
    ASSERT_NE(base, 0);
    int otherPort = 0;
    const platform::Socket other = Listen(otherPort, base);
    ASSERT_EQ(otherPort, base);
    std::atomic<bool> stop{false};
    std::thread impostor([&] {
        while (!stop) {
            // The short wait lets the thread see stop within about 50 ms instead of blocking in
            // accept.
            if (platform::WaitReadable(other.get(), 50ms) != 1)
                continue;
            platform::Accepted accepted = platform::AcceptConnection(other.get());
            if (accepted.result == platform::AcceptResult::Accepted)
                (void)Send(accepted.socket.get(), "/opt/Other/Vantrel\r\n");
        }
    });
    // Moves the fixture to the second port before the server is created, since StartServer reads
    // port_.
    port_ = base + 1;
    StartServer();
    StartClient(base);
    // EXPECT rather than ASSERT: leaving the test here would destroy a thread that is still
    // joinable, which ends the program.
    EXPECT_TRUE(WaitUntil([this] { return client_->HasRequestChannel(); }));
    EXPECT_EQ(client_->SendControlRequest(32808), -5);
    stop = true;
    impostor.join();
    // Only the real server has the recording hook, so one entry shows that the request reached it
    // once.
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ServiceControlClientTest, TextRequestsRoundTripAndLongAnswersKeepTheChannelInStep)
{
    StartServer();
    StartClient(port_);
    ASSERT_TRUE(WaitUntil([this] { return client_->HasRequestChannel(); }));

    const std::wstring text = L".\r\n0,32771,0,0\r\n..\r\nÄrger 日本";
    ControlRequest both{{kItemTextBoth, 5, 1000, 0}, text, {}};
    result_ = 3;
    EXPECT_EQ(client_->SendControlRequest(both), 3);
    // answer_ is not set, so the hook leaves the answer alone. For this item the sent text is also
    // the initial content of the answer buffer, and it comes back unchanged.
    EXPECT_EQ(both.answer, text);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].text, text);

    // 2000 CJK characters for a buffer of 1000: 999 arrive, and the next answer is in place.
    answer_ = std::wstring(2000, L'日');
    ControlRequest answer{{kItemTextAnswer, 6, 1000, 0}, {}, {}};
    EXPECT_EQ(client_->SendControlRequest(answer), 3);
    // The size counts characters, not bytes: one place goes to the terminator, and the 999
    // characters left take 2997 bytes in UTF-8.
    EXPECT_EQ(answer.answer, std::wstring(999, L'日'));
    result_ = 42;
    // A leftover piece of the long answer would be read here in place of 42.
    EXPECT_EQ(client_->SendControlRequest(32808), 42);
}

TEST_F(ServiceControlClientTest, QueuesTenPlainRequestsWhileDisconnected)
{
    StartClient(port_);
    // No server runs yet. Each call returns 0 at once and leaves its request in the queue, which
    // is full after ten.
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(client_->SendControlRequest(2000 + i), 0);
    EXPECT_FALSE(client_->QueueRequest({0, 2010, 0, 0}));
    ControlRequest withText{{kItemTextArgument, 7, 0, 0}, L"t", {}};
    EXPECT_EQ(client_->SendControlRequest(withText), 0); // not kept

    StartServer();
    // The queued requests are sent without a further call once the client has connected.
    ASSERT_TRUE(WaitUntil([this] { return Requests().size() >= 10; }));
    // Requests() takes the hook's lock, so a visible tenth entry means that its hook has already
    // read the old result_.
    result_ = 8;
    EXPECT_EQ(client_->SendControlRequest(3000), 8);
    const std::vector<ControlRequest> requests = Requests();
    // Ten queued requests and the new one; neither 2010 nor the text request may turn up.
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests[0].info.message, 2000u);
    EXPECT_EQ(requests[9].info.message, 2009u);
    EXPECT_EQ(requests[10].info.message, 3000u);
}

TEST_F(ServiceControlClientTest, RunsAllowedEventsOnTheMainWindow)
{
    StartServer();
    StartClient(port_);
    // Broadcasting earlier could find no window registered.
    ASSERT_TRUE(WaitUntil([this] { return !target_->Events().empty(); })); // the state on registration
    const std::wstring abc = L"abc";
    const std::wstring single = L"X";
    server_->BroadcastToGui(&abc, 1001, ui::WM_SETTEXT, 0);
    // A text with item and message 0 becomes a message box. It has no line break to split caption
    // from message, so "X" serves as both.
    server_->BroadcastToGui(&single, 0, 0, 0);
    server_->BroadcastToGui(nullptr, 0, 1028, 0, 0x1234); // a pointer message of the console: not allowed
    server_->BroadcastToGui(nullptr, 0, ui::WM_SYSCOMMAND, 0xF020); // only the close command goes
    // Message 1050 is let through only because of this call, which must precede the broadcast.
    client_->AllowEventMessage(1050);
    server_->BroadcastToGui(nullptr, 0, 1050, 0, 7);
    // 1050 is broadcast last, so when it arrives the two refused messages before it have had their
    // turn.
    ASSERT_TRUE(WaitUntil([this] { return target_->Events().size() >= 3; }));

    const auto events = target_->Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message, ui::WM_SERVICES_STATE);
    EXPECT_EQ(events[1].item, 1001);
    EXPECT_EQ(events[1].message, ui::WM_SETTEXT);
    EXPECT_EQ(events[1].text, L"abc");
    EXPECT_EQ(events[2].message, 1050u);
    // A first scan slower than the greeting wait (a loaded machine) adds the notice that the
    // service was not found; the broadcast's box comes once and nothing else.
    std::vector<std::pair<std::wstring, std::wstring>> boxes = target_->Boxes();
    std::erase(boxes, std::pair<std::wstring, std::wstring>{L"Control Service Startup Error",
                                                            L"Cannot connect to the control service."});
    EXPECT_EQ(boxes, (std::vector<std::pair<std::wstring, std::wstring>>{{L"X", L"X"}}));
}

TEST_F(ServiceControlClientTest, ALostRequestChannelAnswersZeroAndReconnects)
{
    std::promise<void> entered, release;
    // Shared so that the hook can wait on its own reference to the future.
    auto released = release.get_future().share();
    // Only the first request blocks; later ones would return 9 directly.
    bool first = true;
    StartServer();
    server_->SetHooks({{}, {}, [&](ControlRequest&) -> long {
                            if (std::exchange(first, false)) {
                                // Signalled from inside the hook, so the stop begins when the
                                // request is certainly running.
                                entered.set_value();
                                released.wait();
                            }
                            return 9;
                        }});
    StartClient(port_);
    ASSERT_TRUE(WaitUntil([this] { return client_->HasRequestChannel(); }));

    // The server ends its connections while the request runs; the stop waits for the request.
    std::thread stopper([&] {
        entered.get_future().wait();
        server_->StopServiceControl();
    });
    // Returns 0 while the hook is still blocked, so the 9 never reaches the caller.
    EXPECT_EQ(client_->SendControlRequest(1), 0);
    // Has to come before the join: the stop waits for the hook, and the hook waits for this.
    release.set_value();
    stopper.join();

    // A server on the same port again: the client finds it, and requests go through.
    server_ = std::make_unique<CServiceControl>(ServiceControlOptions{port_, port_, 100ms});
    server_->SetHooks({{}, {}, [](ControlRequest&) -> long { return 9; }});
    ASSERT_TRUE(server_->StartServiceControl());
    // The client was never restarted, so a channel here comes from its own renewed search.
    ASSERT_TRUE(WaitUntil([this] { return client_->HasRequestChannel(); }));
    EXPECT_EQ(client_->SendControlRequest(2), 9);
}

} // namespace
