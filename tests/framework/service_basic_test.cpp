/*
 * Exercises the TCP service base over real loopback sockets: accepting, handing connections to the
 * worker pool, reading lines, sending, connecting and stopping. Typically a small handler is
 * wrapped in a CallbackService and started on a free port, a client socket talks to it, and the
 * handler finds its socket and its service in the WorkerTaskInfo. The pool belongs to the whole
 * process, so it is started per suite and shared by the tests. Where a test needs nothing but
 * something to stop, it starts a service on port 0, which has no listener.
 */
#include "framework/ServiceBasic.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/support/TestServices.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/support/Loopback.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ServiceBasic : public testing::Test {
protected:
    // Runs again for the derived ReadLineCases suite, so StartWorkerPool has to report success for
    // a pool that is already running too.
    static void SetUpTestSuite() { ASSERT_TRUE(StartWorkerPool()); }
};

// The bytes ReadLine left in the buffer: up to the terminator that follows "\r\n", or all.
std::string LineIn(const char* buffer, int size)
{
    // Takes the whole buffer by size and not as a C string, so a line such as "a\0b\r\n" is found
    // complete with its five bytes.
    const std::string all(buffer, static_cast<size_t>(size));
    const size_t end = all.find("\r\n");
    return end == std::string::npos ? std::string(buffer) : all.substr(0, end + 2);
}

std::vector<std::string> ReadLines(platform::SocketHandle socket, size_t count, int size = 4096)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size));
    // Ends at the first failed read, so fewer lines than asked for may come back. The 10-second
    // limit applies to each line and turns a reader that hangs into a failed comparison.
    while (lines.size() < count &&
           CServiceBasic::ReadLine(nullptr, socket, buffer.data(), size, Clock::now() + 10s))
        lines.push_back(LineIn(buffer.data(), size));
    return lines;
}

int SocketOption(platform::SocketHandle socket, int level, int name)
{
    // Stays -1 when the option cannot be read, which matches none of the expected values.
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(socket, level, name, &value, &length);
    return value;
}

// Answers a connection with its peer's address, 1 when it has its connection options (no
// delay, keep-alive probes after 5 s, every 5 s), and its first line.
void EchoLine(WorkerTaskInfo* task)
{
    char line[4096];
    // Passing the service lets a stop end the wait. ReadLine stores the line with "\r\n" whatever
    // ending was sent, which is why "again\n" is echoed as "again\r\n".
    if (!CServiceBasic::ReadLine(task->service, task->socket, line, sizeof line))
        return;
    const bool options = SocketOption(task->socket, IPPROTO_TCP, TCP_NODELAY) == 1 &&
                         SocketOption(task->socket, SOL_SOCKET, SO_KEEPALIVE) == 1 &&
                         SocketOption(task->socket, IPPROTO_TCP, TCP_KEEPIDLE) == 5 &&
                         SocketOption(task->socket, IPPROTO_TCP, TCP_KEEPINTVL) == 5;
    const std::string answer = platform::FormatNarrow("%s %d %s", platform::AddressText(task->peerAddress.sin_addr),
                                                      options ? 1 : 0, line);
    (void)SendText(task->socket, answer.c_str());
}

// Connects from the source address, sends the line and returns everything the server sends.
std::string Exchange(uint16_t port, const char* source, const std::string& line)
{
    platform::Socket client = platform::CreateTcpSocket();
    EXPECT_TRUE(platform::BindSocket(client.get(), loopback::Address(source)));
    if (!ConnectSocket(L"127.0.0.1", client.get(), port))
        return "no connection";
    loopback::Send(client.get(), line);
    std::string answer;
    char bytes[256];
    // Receive returns what has arrived so far, so the answer is gathered until it fails, normally
    // at the server's close. The fixed number of rounds bounds a server that keeps sending.
    for (int i = 0; i < 100; ++i) {
        // Goes in as the room in the buffer and comes back as the number of bytes received, so it
        // has to be set anew in each round.
        int size = sizeof bytes;
        if (!CServiceBasic::Receive(ReceiveFlags::None, nullptr, client.get(), bytes, size,
                                    Clock::now() + 10s))
            break;
        answer.append(bytes, static_cast<size_t>(size));
    }
    return answer;
}

TEST_F(ServiceBasic, ServesEachConnectionOnThePoolAndClosesIt)
{
    CallbackService service(EchoLine);
    const uint16_t port = loopback::FreePort();
    ASSERT_TRUE(service.Start(L"127.0.0.1", port, false));
    EXPECT_TRUE(service.IsRunning());
    EXPECT_EQ(service.GetPort(), port);
    EXPECT_EQ(service.GetBindAddress(), L"127.0.0.1");
    // A second start of a running object changes nothing.
    EXPECT_TRUE(service.Start(L"127.0.0.2", port + 1, true));
    EXPECT_EQ(service.GetPort(), port);

    // The address shows that the accepted peer reached the task, and the 1 shows that EchoLine
    // found its connection options set.
    EXPECT_EQ(Exchange(port, "127.0.0.21", "hello\r\n"), "127.0.0.21 1 hello\r\n");
    EXPECT_EQ(Exchange(port, "127.0.0.22", "again\n"), "127.0.0.22 1 again\r\n");
    EXPECT_TRUE(service.Stop());
    EXPECT_FALSE(service.IsRunning());
    // The listener is gone after the stop, so the connect itself fails and Exchange returns its
    // own text.
    EXPECT_EQ(Exchange(port, "127.0.0.21", "late\r\n"), "no connection");
}

// After its answer a connection waits for its peer's close without a worker, dropping what the
// peer still sends; one whose peer never closes is closed once its time is up, even when no
// other connection comes meanwhile.
TEST_F(ServiceBasic, AnsweredConnectionIsClosedAtItsTimeWhenItsPeerStaysOpen)
{
    constexpr auto kFinalWait = 300ms;
    CallbackService service([](WorkerTaskInfo* task) {
        char line[64];
        if (CServiceBasic::ReadLine(task->service, task->socket, line, sizeof line))
            (void)SendText(task->socket, "+OK\r\n");
        // The worker is free as soon as the handler returns; from here the service keeps the
        // socket until the peer closes or the 300 ms are over.
        task->service->FinishConnection(*task, kFinalWait);
    });
    const uint16_t port = loopback::FreePort();
    ASSERT_TRUE(service.Start(L"127.0.0.1", port, false));
    platform::Socket client = platform::CreateTcpSocket();
    ASSERT_TRUE(ConnectSocket(L"127.0.0.1", client.get(), port));
    loopback::Send(client.get(), "hello\r\n");
    std::string answer;
    char bytes[64];
    // Ends when the service finishes its sending side, which comes before the connection is really
    // closed. The time taken below therefore starts near the beginning of the final wait.
    for (int i = 0; i < 10; ++i) {
        int size = sizeof bytes;
        if (!CServiceBasic::Receive(ReceiveFlags::None, nullptr, client.get(), bytes, size, Clock::now() + 10s))
            break;
        answer.append(bytes, static_cast<size_t>(size));
    }
    const auto answered = Clock::now();
    EXPECT_EQ(answer, "+OK\r\n");

    // Bytes sent after the answer are taken and dropped while the service waits; once it has
    // closed its end, the next ones are refused with a reset.
    bool reset = false;
    // The first byte sent after the close is usually still accepted locally and provokes the
    // reset, so the error shows up in a later send or in the receive. At most 100 rounds of 100 ms
    // are spent on it.
    for (int i = 0; i < 100 && !reset; ++i) {
        reset = platform::SendBytes(client.get(), "x", 1) != 1;
        std::this_thread::sleep_for(100ms);
        // Past the end of file a reset turns up as an error.
        reset = reset || platform::ReceiveBytes(client.get(), bytes, sizeof bytes, MSG_DONTWAIT) < 0;
    }
    EXPECT_TRUE(reset) << "the service kept the connection open";
    EXPECT_GE(Clock::now() - answered, kFinalWait) << "closed before its time";
    EXPECT_TRUE(service.Stop());
}

// The open descriptors of this process.
int OpenDescriptors()
{
    std::error_code error;
    int count = 0;
    // Reading the folder opens a descriptor that is counted as well. This happens at each call, so
    // comparing two counts is still fair.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// The peers' closes of answered connections do not wake the accept loop: it takes them at its
// next wake. They never count against the next connection of the same address, and without any
// further connection they are closed all the same, long before their time.
TEST_F(ServiceBasic, AnsweredConnectionsArePutAwayAtTheirPeersCloseWithoutWakingTheLoop)
{
    // Far longer than the 10 seconds allowed below, so the descriptors can go in time only because
    // the peers closed.
    constexpr auto kFinalWait = 60s;
    CallbackService service([&](WorkerTaskInfo* task) {
        char line[64];
        if (CServiceBasic::ReadLine(task->service, task->socket, line, sizeof line))
            (void)SendText(task->socket, "+OK\r\n");
        task->service->FinishConnection(*task, kFinalWait);
    });
    // With 2 connections allowed per address, the 20 requests from one address would soon be
    // turned away if answered connections still counted.
    service.SetAdmission(ConnectionAdmission{.perAddress = 2, .firstLineWait = 5s});
    const uint16_t port = loopback::FreePort();
    ASSERT_TRUE(service.Start(L"127.0.0.1", port, false));
    // Taken after Start, so the listener and whatever else the running service holds open are part
    // of the baseline.
    const int before = OpenDescriptors();
    for (int request = 0; request < 20; ++request)
        ASSERT_EQ(Exchange(port, "127.0.0.23", "hello\r\n"), "+OK\r\n") << "request " << request;
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= before; }, 10s))
        << OpenDescriptors() - before << " connections still open";
    EXPECT_TRUE(service.Stop());
}

TEST_F(ServiceBasic, StartsAgainAfterAStop)
{
    CallbackService service(EchoLine);
    const uint16_t port = loopback::FreePort();
    // The same object and the same port are used in each round, so a stop has to give up the port
    // and leave nothing that blocks the next start.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(service.Start(L"127.0.0.1", port, false)) << round;
        EXPECT_EQ(Exchange(port, "127.0.0.1", "x\r\n"), "127.0.0.1 1 x\r\n");
        EXPECT_TRUE(service.Stop());
    }
}

TEST_F(ServiceBasic, StartOnAHeldPortFailsAndLeavesTheObjectStopped)
{
    platform::Socket holder = platform::ListenTcp(loopback::Address("127.0.0.1"), false, 4);
    const uint16_t port = loopback::PortOf(holder.get());
    CallbackService service(EchoLine);
    EXPECT_FALSE(service.Start(L"127.0.0.1", port, false));
    EXPECT_FALSE(service.Start(L"127.0.0.1", port, true));
    EXPECT_FALSE(service.IsRunning());
    // The address asked for is not kept after a failed start; the object reports the same value as
    // one that was not started.
    EXPECT_EQ(service.GetBindAddress(), L"0.0.0.0");
    EXPECT_FALSE(service.Start(L"not an address", loopback::FreePort(), false));
    // Port numbers end at 65535, so 70000 has to be refused and not cut down to 16 bits, which
    // would give 4464.
    EXPECT_FALSE(service.Start(L"127.0.0.1", 70000, false));
    EXPECT_FALSE(service.IsRunning());
}

TEST_F(ServiceBasic, AcceptSurvivesAPeerThatResetsAtOnce)
{
    CallbackService service(EchoLine);
    const uint16_t port = loopback::FreePort();
    ASSERT_TRUE(service.Start(L"127.0.0.1", port, false));
    for (int i = 0; i < 20; ++i) {
        platform::Socket client = platform::CreateTcpSocket();
        ASSERT_TRUE(ConnectSocket(L"127.0.0.1", client.get(), port));
        // Lingering switched on with zero seconds makes the close at the end of the round send a
        // reset instead of an orderly end. The service may thus accept a connection that is
        // already dead.
        const linger reset{1, 0};
        setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    EXPECT_EQ(Exchange(port, "127.0.0.1", "still\r\n"), "127.0.0.1 1 still\r\n");
}

TEST_F(ServiceBasic, AcceptSurvivesRunningOutOfDescriptors)
{
    CallbackService service(EchoLine);
    const uint16_t port = loopback::FreePort();
    ASSERT_TRUE(service.Start(L"127.0.0.1", port, false));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    {
        // From here on the process has no descriptor to spare: the server end cannot be accepted.
        platform::Socket client = platform::CreateTcpSocket();
        rlimit tight = saved;
        // The limit is one above the highest allowed descriptor number, so from now on new
        // descriptors must fit into free numbers below the client's.
        tight.rlim_cur = static_cast<rlim_t>(client.get()) + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::vector<platform::Socket> holes;
        for (int i = 0; i < 4096; ++i) {
            // dup takes the lowest free number, so the loop fills the gaps one by one until it
            // fails and no number is left for the accept.
            platform::Socket hole(dup(client.get()));
            if (!hole)
                break;
            holes.push_back(std::move(hole));
        }
        // Succeeds although the service cannot accept: the kernel completes the handshake and
        // keeps the connection in the listener's queue.
        ASSERT_TRUE(ConnectSocket(L"127.0.0.1", client.get(), port));
        std::this_thread::sleep_for(300ms); // the accept thread meets EMFILE a few times
        // Gives back the gaps, and the next line the old limit, so the accept thread can take the
        // queued connection on a later try.
        holes.clear();
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        loopback::Send(client.get(), "queued\r\n");
        char bytes[64] = {};
        int size = sizeof bytes;
        ASSERT_TRUE(CServiceBasic::Receive(ReceiveFlags::None, nullptr, client.get(), bytes, size,
                                           Clock::now() + 10s));
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(size)), "127.0.0.1 1 queued\r\n");
    }
    EXPECT_EQ(Exchange(port, "127.0.0.1", "after\r\n"), "127.0.0.1 1 after\r\n");
}

TEST_F(ServiceBasic, StopEndsAnAcceptThreadThatWaitsForAFreeSlot)
{
    // Every slot busy and no room to grow: the accept thread's post waits.
    std::atomic<int> probes{0};
    SetWorkingSetProbe([&] {
        ++probes;
        return kWorkerWorkingSetLimit + 1;
    });
    // Declared after probes, so on leaving the test, even through a failed assertion, the callback
    // is removed before the counter it refers to is destroyed.
    const struct ProbeReset {
        ~ProbeReset() { SetWorkingSetProbe(nullptr); }
    } probeReset;
    HoldingService holder;
    const int threads = CountWorkerThreads();
    // One job per worker thread occupies the whole pool. The wait below is needed because a posted
    // job does not hold its worker until it has started.
    for (int i = 0; i < threads; ++i)
        ASSERT_GE(holder.PostTask(101), 0);
    ASSERT_TRUE(holder.WaitStarted(static_cast<size_t>(threads)));

    CallbackService service(EchoLine);
    const uint16_t port = loopback::FreePort();
    ASSERT_TRUE(service.Start(L"127.0.0.1", port, false));
    platform::Socket client = platform::CreateTcpSocket();
    ASSERT_TRUE(ConnectSocket(L"127.0.0.1", client.get(), port));
    loopback::Send(client.get(), "waiting\r\n");
    // Two calls of the probe are taken as the sign that the accept thread has found no slot and is
    // now waiting for one.
    ASSERT_TRUE(WaitUntil([&] { return probes >= 2; }));

    const auto start = Clock::now();
    // The holder's jobs still occupy the workers at this point, so the stop cannot count on a slot
    // becoming free.
    EXPECT_TRUE(service.Stop());
    EXPECT_LT(Clock::now() - start, 5s);
    // The connection the pool could not take was closed unanswered.
    char bytes[64];
    int size = sizeof bytes;
    EXPECT_FALSE(
        CServiceBasic::Receive(ReceiveFlags::None, nullptr, client.get(), bytes, size, Clock::now() + 10s));
    // Separates a close from a time-out: a time-out would leave the size at 64, while an ended
    // connection sets it to zero or less.
    EXPECT_LE(size, 0);
}

TEST_F(ServiceBasic, PortZeroRunsOneSocketlessStartJob)
{
    std::promise<WorkerTaskInfo> seen;
    // Copies the task, because the test looks at it from another thread when the job may be over.
    // A promise takes one value, so a second start job would throw here.
    CallbackService service([&](WorkerTaskInfo* task) { seen.set_value(*task); });
    ASSERT_TRUE(service.Start(L"0.0.0.0", 0, false));
    EXPECT_TRUE(service.IsRunning());
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const WorkerTaskInfo task = future.get();
    EXPECT_EQ(task.taskId, TASK_CONNECTION);
    // There is no connection behind this job, so a handler that can run on port 0 has to check the
    // socket before using it.
    EXPECT_EQ(task.socket, platform::kInvalidSocket);
    EXPECT_EQ(task.peerAddress.sin_addr.s_addr, 0u);
    EXPECT_TRUE(service.Stop());
}

TEST_F(ServiceBasic, StopWithoutListenerWaitsABoundedTimeForJobsThatDoNotEnd)
{
    HoldingService service;
    ASSERT_TRUE(service.Start(L"0.0.0.0", 0, false));
    ASSERT_GE(service.PostTask(101), 0);
    // The two jobs are the one that Start posts for port 0 and the one posted by hand.
    ASSERT_TRUE(service.WaitStarted(2));
    const auto start = Clock::now();
    EXPECT_TRUE(service.Stop());
    const auto took = Clock::now() - start;
    // The lower bound shows that Stop does wait for running jobs, the upper one that it gives up
    // while they still run.
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(service.IsRunning());
}

// One sender writes the pieces; the reader's lines are compared.
struct LineCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
};

class ReadLineCases : public ServiceBasic, public testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineCases, GivesTheLines)
{
    const LineCase& c = GetParam();
    loopback::Pair pair = loopback::Connect();
    // The reader runs on its own thread so that it can meet the pieces one at a time. It stops
    // after the expected number of lines and does not wait for a further one.
    auto reader =
        std::async(std::launch::async, [&] { return ReadLines(pair.server.get(), c.lines.size()); });
    for (const std::string& piece : c.pieces) {
        loopback::Send(pair.client.get(), piece);
        // Lets the reader see this piece on its own first (not needed for the result).
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_EQ(reader.get(), c.lines);
}

// A line may end in "\r\n", "\n" or a lone "\r" and is handed out with "\r\n". When a "\n" is at
// hand, an earlier "\r" is plain data, so "ab\rcd\n" is one line. A "\n" that arrives after its
// "\r" was taken as the line end belongs to that line and must not produce an empty one.
INSTANTIATE_TEST_SUITE_P(
    Endings, ReadLineCases,
    testing::Values(LineCase{"CrLf", {"abc\r\n"}, {"abc\r\n"}}, LineCase{"Lf", {"abc\n"}, {"abc\r\n"}},
                    LineCase{"Cr", {"abc\r"}, {"abc\r\n"}},
                    LineCase{"TwoLinesInOneSend", {"abc\r\ndef\n"}, {"abc\r\n", "def\r\n"}},
                    LineCase{"EmptyLine", {"\r\n", "x\r\n"}, {"\r\n", "x\r\n"}},
                    LineCase{"LfWinsOverAnEarlierCr", {"ab\rcd\n"}, {"ab\rcd\r\n"}},
                    LineCase{"CrLfSplitAcrossSends", {"abc\r", "\ndef\r\n"}, {"abc\r\n", "def\r\n"}},
                    LineCase{"CrThenNextLine", {"abc\r", "def\r\n"}, {"abc\r\n", "def\r\n"}},
                    LineCase{"LineInPieces", {"ab", "c", "d\r\n"}, {"abcd\r\n"}},
                    LineCase{"NulBytesKeepTheFraming",
                             {std::string("a\0b\r\nnext\n", 10)},
                             {std::string("a\0b\r\n", 5), "next\r\n"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(ServiceBasic, ReadLineSplitsALineLongerThanTheBuffer)
{
    loopback::Pair pair = loopback::Connect();
    // A buffer of 4096 has room for 4093 characters, as two bytes are kept for the line end and
    // one for the terminator. Together with the 907 that follow, the line has 5000 characters.
    const std::string head(4093, 'a');
    const std::string tail(907, 'b');
    loopback::Send(pair.client.get(), head + tail + "\r\nnext\r\n");
    const auto lines = ReadLines(pair.server.get(), 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], head) << "the buffer's room, without a line end";
    EXPECT_EQ(lines[1], tail + "\r\n");
    EXPECT_EQ(lines[2], "next\r\n");
    // A line of exactly the room: its line end comes as an empty line of its own.
    loopback::Send(pair.client.get(), std::string(13, 'c') + "\r\n");
    // The same sum for a buffer of 16: 16 - 3 = 13 characters fill it, and the line end is left
    // for the next call.
    EXPECT_EQ(ReadLines(pair.server.get(), 2, 16), (std::vector<std::string>{std::string(13, 'c'), "\r\n"}));
    char tiny[2];
    // Two bytes cannot hold a line end and its terminator, so the call must refuse at once;
    // without a deadline it would otherwise wait on the silent socket.
    EXPECT_FALSE(CServiceBasic::ReadLine(nullptr, pair.server.get(), tiny, sizeof tiny));
}

TEST_F(ServiceBasic, ReadLineFailsWhenThePeerClosesMidLine)
{
    loopback::Pair pair = loopback::Connect();
    loopback::Send(pair.client.get(), "abc");
    pair.client.reset();
    char buffer[64];
    // The three bytes received before the close are not handed out as a line, so a caller cannot
    // mistake a cut-off command for a whole one.
    EXPECT_FALSE(CServiceBasic::ReadLine(nullptr, pair.server.get(), buffer, sizeof buffer));
}

TEST_F(ServiceBasic, SilentPeerIsLeftAtTheDeadlineOrTheStop)
{
    loopback::Pair pair = loopback::Connect();
    char buffer[64];
    auto start = Clock::now();
    // The limit is a point in time and not a duration, so it covers the whole line however many
    // pieces it comes in.
    EXPECT_FALSE(CServiceBasic::ReadLine(nullptr, pair.server.get(), buffer, sizeof buffer, start + 200ms));
    EXPECT_LT(Clock::now() - start, 5s);
    int size = sizeof buffer;
    EXPECT_FALSE(CServiceBasic::Receive(ReceiveFlags::None, nullptr, pair.server.get(), buffer, size,
                                        Clock::now() + 200ms));
    // After a time-out the size is unchanged, while a close sets it to zero; a caller can tell the
    // two apart by this.
    EXPECT_EQ(size, static_cast<int>(sizeof buffer));

    CallbackService service([](WorkerTaskInfo*) {});
    ASSERT_TRUE(service.Start(L"0.0.0.0", 0, false));
    auto reader = std::async(std::launch::async, [&] {
        char line[64];
        // No deadline of the test's own is given here or to the receiver below, so the stop is
        // what has to end both waits. They can share one socket because nothing is sent on it.
        return CServiceBasic::ReadLine(&service, pair.server.get(), line, sizeof line);
    });
    auto receiver = std::async(std::launch::async, [&] {
        char bytes[64];
        int wanted = sizeof bytes;
        const bool received =
            CServiceBasic::Receive(ReceiveFlags::WaitAll, &service, pair.server.get(), bytes, wanted);
        return std::make_pair(received, wanted);
    });
    start = Clock::now();
    EXPECT_TRUE(service.Stop());
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(receiver.wait_for(10s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_FALSE(reader.get());
    EXPECT_EQ(receiver.get(), std::make_pair(false, 64)) << "a stop leaves the size alone";
}

TEST_F(ServiceBasic, ReceiveExactAndSingle)
{
    loopback::Pair pair = loopback::Connect();
    char buffer[100] = {};

    loopback::Send(pair.client.get(), "hello");
    int size = sizeof buffer;
    ASSERT_TRUE(CServiceBasic::Receive(ReceiveFlags::Peek, nullptr, pair.server.get(), buffer, size));
    EXPECT_EQ(size, 5);
    size = sizeof buffer;
    ASSERT_TRUE(CServiceBasic::Receive(ReceiveFlags::None, nullptr, pair.server.get(), buffer, size));
    EXPECT_EQ(std::string(buffer, 5), "hello") << "the peek left the bytes on the socket";
    EXPECT_EQ(size, 5);

    // The 60 bytes come in two halves with a pause between them, so WaitAll has to go on reading
    // after the first 30.
    auto writer = std::async(std::launch::async, [&] {
        loopback::Send(pair.client.get(), std::string(30, 'x'));
        std::this_thread::sleep_for(20ms);
        loopback::Send(pair.client.get(), std::string(30, 'y'));
    });
    size = 60;
    EXPECT_TRUE(CServiceBasic::Receive(ReceiveFlags::WaitAll, nullptr, pair.server.get(), buffer, size));
    EXPECT_EQ(std::string(buffer, 60), std::string(30, 'x') + std::string(30, 'y'));
    writer.get();

    // A request for nothing fails and does not count as trivially complete.
    size = 0;
    EXPECT_FALSE(CServiceBasic::Receive(ReceiveFlags::WaitAll, nullptr, pair.server.get(), buffer, size));

    // The peer closes after half of what is asked.
    loopback::Send(pair.client.get(), std::string(50, 'z'));
    pair.client.reset();
    size = 100;
    EXPECT_FALSE(CServiceBasic::Receive(ReceiveFlags::WaitAll, nullptr, pair.server.get(), buffer, size));
    // The 50 bytes that did arrive are not reported: an exact read gives the full amount or none.
    EXPECT_EQ(size, 0);
    size = sizeof buffer;
    // Those 50 bytes were used up by the failed call, so the socket has nothing left but the end
    // of the stream.
    EXPECT_FALSE(CServiceBasic::Receive(ReceiveFlags::None, nullptr, pair.server.get(), buffer, size));
    EXPECT_EQ(size, 0);
}

TEST_F(ServiceBasic, SendingToAClosedPeerFailsAndTheProcessLives)
{
    loopback::Pair pair = loopback::Connect();
    EXPECT_TRUE(SendText(pair.client.get(), "abc"));
    // Sending zero bytes succeeds even without data, whereas a null text or a negative length is
    // an error.
    EXPECT_TRUE(SendData(pair.client.get(), 0, nullptr));
    EXPECT_FALSE(SendText(pair.client.get(), nullptr));
    EXPECT_FALSE(SendData(pair.client.get(), -1, "x"));
    pair.server.reset();
    const std::string block(4096, 'x');
    bool sent = true;
    // The first sends after the peer's close may still succeed, as the kernel just queues them
    // until the reset arrives, so the loop goes on until one fails. By default, writing to such a
    // socket raises SIGPIPE, which would end the whole test program.
    for (int i = 0; i < 100 && sent; ++i) {
        sent = SendData(pair.client.get(), static_cast<int>(block.size()), block.data());
        if (sent)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(sent);
}

TEST_F(ServiceBasic, ConnectSocketByAddressOrNameKeepsABoundSource)
{
    platform::Socket listener = platform::ListenTcp(loopback::Address("127.0.0.1"), false, 4);
    const uint16_t port = loopback::PortOf(listener.get());
    for (const wchar_t* host : {L"127.0.0.1", L"localhost"}) {
        platform::Socket client = platform::CreateTcpSocket();
        // ConnectSocket must keep this binding for a literal address as well as for a name; the
        // accepted peer address below proves it.
        ASSERT_TRUE(platform::BindSocket(client.get(), loopback::Address("127.0.0.3")));
        ASSERT_TRUE(ConnectSocket(host, client.get(), port)) << platform::ToUtf8(host);
        int keepAlive = 0;
        socklen_t length = sizeof keepAlive;
        getsockopt(client.get(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length);
        EXPECT_EQ(keepAlive, 1);
        // A result of 1 means that a connection is queued, so the accept that follows has
        // something to take.
        ASSERT_EQ(platform::WaitReadable(listener.get(), 5s), 1);
        const platform::Accepted accepted = platform::AcceptConnection(listener.get());
        EXPECT_EQ(platform::AddressText(accepted.peer.sin_addr), "127.0.0.3");
    }
    platform::Socket refused = platform::CreateTcpSocket();
    // The port has just been found free, so nobody listens there and the connect is refused.
    EXPECT_FALSE(ConnectSocket(L"127.0.0.1", refused.get(), loopback::FreePort()));
    platform::Socket badPort = platform::CreateTcpSocket();
    EXPECT_FALSE(ConnectSocket(L"127.0.0.1", badPort.get(), 0));
}

TEST_F(ServiceBasic, ConnectSocketGivesUpWhenTheServiceStops)
{
    // Keeps the connect pending, neither accepted nor refused, so that something is left for the
    // stop to interrupt.
    loopback::FullListener full;
    CallbackService service([](WorkerTaskInfo*) {});
    ASSERT_TRUE(service.Start(L"0.0.0.0", 0, false));
    auto connecting = std::async(std::launch::async, [&] {
        platform::Socket socket = platform::CreateTcpSocket();
        // The last argument ties the connect to the service; it is what lets the stop end the wait
        // before the connect time-out.
        return ConnectSocket(L"127.0.0.1", socket.get(), platform::AddressPort(full.address()), &service);
    });
    std::this_thread::sleep_for(100ms); // usually lets the connect start waiting first
    EXPECT_TRUE(service.Stop());
    ASSERT_EQ(connecting.wait_for(5s), std::future_status::ready) << "well before the connect time-out";
    EXPECT_FALSE(connecting.get());
}

} // namespace
