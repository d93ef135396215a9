/*
 * Tests a console's link to its server over loopback: requests and their replies, the search for
 * the server by datagram probes, and the channels on which the server pushes commands. A scripted
 * server plays the other side; a test sets its handler or probe script before it starts the link
 * or the search. What the link does to the window, the remote view and the machine's power lands
 * in recording objects. Handlers and link tasks run beside the test thread, so results come back
 * through promises, atomics or lists under a mutex, and the waits for them are bounded.
 */
#include "billing/ServiceAdmin.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "billing/ConsoleWindowTarget.h"
#include "billing/DiscoveryDatagram.h"
#include "billing/RemoteViewServer.h"
#include "billing/SystemInfo.h"
#include "billing/support/FakeNetInfo.h"
#include "billing/support/ScriptedServer.h"
#include "framework/WorkerPool.h"
#include "platform/InteractiveUser.h"
#include "platform/LocalAddresses.h"
#include "platform/PowerActions.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kEventWait = 5s;

// Returns the address in network byte order, the form in_addr holds, so results compare directly
// with socket addresses. The result of inet_pton is not checked: pass valid dotted literals.
in_addr_t Ipv4(const char* dotted)
{
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// Keeps sent and posted messages in one list, in order of arrival, so a test can check the
// sequence across both ways of delivery.
class RecordingWindow : public ConsoleWindowTarget {
public:
    struct Message {
        unsigned message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        std::wstring text;
        bool posted = false;
    };

    bool SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        // The text of a log line lives only during the call: keep a copy.
        std::wstring text =
            message == WM_LOG_TEXT ? std::wstring(reinterpret_cast<const wchar_t*>(lParam)) : L"";
        // The pointer of a log line would dangle after the return, so 0 is stored for it. Other
        // messages keep their lParam, such as the address in WM_VNC_READY.
        Add({message, wParam, message == WM_LOG_TEXT ? 0 : lParam, std::move(text), false});
        return true;
    }
    bool PostMessage(unsigned message, uintptr_t wParam, std::wstring text) override
    {
        Add({message, wParam, 0, std::move(text), true});
        return true;
    }
    // Waits until at least count messages are there or kEventWait is over, and returns a copy of
    // the list either way. Callers must therefore check the size themselves. A count of 0 returns
    // at once with what has arrived so far.
    std::vector<Message> WaitForMessages(size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kEventWait, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    void Add(Message message)
    {
        const std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

// Notes the calls in their order. Start answers with 6900, the port that the command channel test
// then expects in "vnc ready 6900".
class RecordingRemoteView : public RemoteViewServer {
public:
    int Start(bool viewOnly) override
    {
        const std::lock_guard lock(mutex_);
        calls.push_back(viewOnly ? "start view-only" : "start");
        return 6900;
    }
    void Stop() override
    {
        const std::lock_guard lock(mutex_);
        calls.push_back("stop");
    }
    std::vector<std::string> Calls()
    {
        const std::lock_guard lock(mutex_);
        return calls;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls;
};

// A started service object whose only job ends at once: what discovery needs of its caller.
class IdleService : public CServiceBasic {
public:
    void OnTask(WorkerTaskInfo*) override {}
};

// Prepares a link that points at the scripted server but is not started, with own addresses, power
// actions and session replaced. A test calls admin_.Start itself once the handler is set.
class ConsoleLinkTest : public ::testing::Test {
protected:
    // The console PC's addresses: none unless a test needs the channels to find the server.
    explicit ConsoleLinkTest(std::vector<in_addr_t> ownAddresses = {})
        : addresses_(platform::LocalAddressSource(),
                     std::make_shared<platform::FixedAddresses>(std::move(ownAddresses))),
          power_(platform::CurrentPowerActions(), recordingPower_),
          session_(platform::InteractiveSessionSource(),
                   std::make_shared<platform::FixedSession>(
                       platform::InteractiveSession{"c1", 1000, L"cashier", 4242}))
    {
        StartWorkerPool();
        netInfo_ = FakeNetInfo::Complete();
        admin_.SetNetInfo(&netInfo_);
        admin_.SetRemoteViewServer(&remoteView_);
        admin_.SetMainWindow(&window_);
        // The link may call this outside the test thread, hence the lock; a test takes the same
        // mutex_ to read notices_.
        admin_.SetNotifier([this](const std::wstring& text) {
            const std::lock_guard lock(mutex_);
            notices_.push_back(text);
        });
        admin_.SetRetryPause(10ms);
        admin_.SetServerAddress(L"127.0.0.1", server_.port());
    }
    // Stops the link while the window, the remote view and the server are still alive: members are
    // destroyed after this body has run.
    ~ConsoleLinkTest() override { admin_.Stop(); }

    ScriptedServer server_;
    // Must stay declared before power_, whose constructor takes it. Members are initialised in
    // declaration order, so behind power_ it would be used before it exists.
    std::shared_ptr<platform::RecordingPowerActions> recordingPower_ =
        std::make_shared<platform::RecordingPowerActions>();
    platform::ScopedReplacement<platform::AddressSource> addresses_;
    platform::ScopedReplacement<platform::PowerActions> power_;
    platform::ScopedReplacement<platform::SessionSource> session_;
    FakeNetInfo netInfo_;
    RecordingRemoteView remoteView_;
    RecordingWindow window_;
    std::mutex mutex_;
    std::vector<std::wstring> notices_;
    // Stays the last member: it is built when server_ already has its port, and destroyed before
    // the objects it was given pointers to.
    CServiceAdmin admin_{server_.port()};
};

// ---------------------------------------------------------------- requests

struct ReplyCase {
    const char* name;
    std::wstring command;
    std::string serverReply; // written after the request line; the server then closes
    // 1 is success, -2 a reply that did not come whole or was not accepted, -3 a refusal. Tests
    // further down add 0 for a stopped link and -1 for a server that cannot be reached.
    int result;
    std::wstring reply;
    std::vector<std::wstring> records; // after the call; commands without records leave them alone
    std::string bytes;
};

class SendCommandTest : public ConsoleLinkTest, public ::testing::WithParamInterface<ReplyCase> {};

// Checks both sides of one request: what the caller gets back and the exact line the server
// received. The reply and the records start with marker values, so a row shows whether the call
// replaced them or left them alone.
TEST_P(SendCommandTest, ReadsTheReplyForm)
{
    const ReplyCase& c = GetParam();
    std::promise<std::string> request;
    server_.SetHandler([&](const std::string& line, ScriptedConnection& connection) {
        // A promise takes one value, and a second call would throw. One is enough: the link has no
        // own addresses here, so its channels stay away and SendCommand's connection is the one
        // that arrives.
        request.set_value(line);
        connection.Write(c.serverReply);
        connection.Close();
    });
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));

    std::wstring reply = L"untouched";
    std::vector<std::wstring> records{L"stale"};
    std::vector<uint8_t> bytes;
    EXPECT_EQ(admin_.SendCommand(c.command, L"op\x00e9", reply, &records, &bytes), c.result);
    EXPECT_EQ(reply, c.reply);
    // After a failure, records and bytes are not compared, so the empty values in those rows
    // promise nothing about them.
    if (c.result == 1) {
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
    auto line = request.get_future();
    ASSERT_EQ(line.wait_for(kEventWait), std::future_status::ready);
    // Command and arguments are joined by one blank, ended by CR LF and sent as UTF-8: the single
    // character U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(line.get(), platform::ToUtf8(c.command) + " op\xc3\xa9\r\n");
}

const std::string kLongRecord(5000, 'x');

// The reply text starts after four characters for +OK and five for -ERR, so "+OKBonus added" gives
// "onus added" and a bare "+OK" gives an empty text. For record commands the text is a line count:
// "+OK 2" needs two more lines, and "+OK 0" clears the old records. For a photo it counts bytes.
// That literal has an explicit length of 12, 7 for the first line and 5 for the data, because the
// data holds a zero byte that would otherwise end it.
INSTANTIATE_TEST_SUITE_P(
    Replies, SendCommandTest,
    ::testing::Values(
        ReplyCase{"Ack", L"checkconnect", "+OK \r\n", 1, L"", {L"stale"}, ""},
        ReplyCase{"ResultWithoutBlankLosesItsFirstCharacter",
                  L"addbonus",
                  "+OKBonus added\r\n",
                  1,
                  L"onus added",
                  {L"stale"},
                  ""},
        ReplyCase{"ShortSuccessLine", L"checkconnect", "+OK\r\n", 1, L"", {L"stale"}, ""},
        ReplyCase{"Refused", L"memberdelete", "-ERR Bad thing\r\n", -3, L"Bad thing", {}, ""},
        ReplyCase{"ShortRefusal", L"memberdelete", "-ERR\r\n", -3, L"", {}, ""},
        ReplyCase{"ListOfTwo",
                  L"pcgetlistall",
                  "+OK 2\r\n1\tPC01\r\n2\tPC02\r\n",
                  1,
                  L"2",
                  {L"1\tPC01", L"2\tPC02"},
                  ""},
        ReplyCase{"EmptyList", L"membergetlistall", "+OK 0\r\n", 1, L"0", {}, ""},
        ReplyCase{"RecordInCapitals", L"PCGET", "+OK 1\r\n7\tPC07\r\n", 1, L"1", {L"7\tPC07"}, ""},
        ReplyCase{"Value", L"pcgetcost", "+OK 1\r\n12.50\r\n", 1, L"1", {L"12.50"}, ""},
        ReplyCase{"RecordLongerThanOneRead",
                  L"priceget",
                  "+OK 1\r\n" + kLongRecord + "\r\n",
                  1,
                  L"1",
                  {platform::FromUtf8(kLongRecord)},
                  ""},
        ReplyCase{
            "RecordLineInUtf8", L"memberget", "+OK 1\r\n3\tAnn\xc3\xa9\r\n", 1, L"1", {L"3\tAnn\x00e9"}, ""},
        ReplyCase{"Photo",
                  L"membergetphoto",
                  std::string("+OK 5\r\nAB\r\0E", 12),
                  1,
                  L"5",
                  {L"stale"},
                  std::string("AB\r\0E", 5)},
        ReplyCase{"NoPhoto", L"membergetphoto", "+OK 0\r\n", 1, L"0", {L"stale"}, ""},
        ReplyCase{"CloseBeforeTheReply", L"pcgetlistall", "", -2, L"Network send failed.", {}, ""},
        ReplyCase{"CloseInTheFirstLine", L"pcgetlistall", "+OK 2", -2, L"Network send failed.", {}, ""},
        ReplyCase{
            "ListCutShort", L"pcgetlistall", "+OK 3\r\n1\tPC01\r\n", -2, L"Network send failed.", {}, ""},
        ReplyCase{"CloseInARecordLine",
                  L"pcgetlistall",
                  "+OK 2\r\n1\tPC01\r\n2\tPC",
                  -2,
                  L"Network send failed.",
                  {},
                  ""},
        ReplyCase{"PhotoCutShort", L"membergetphoto", "+OK 5\r\nABC", -2, L"Network send failed.", {}, ""},
        ReplyCase{"HugePhotoRefused",
                  L"membergetphoto",
                  "+OK 2000000000\r\n",
                  -2,
                  L"Network send failed.",
                  {},
                  ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// An upload takes two steps: the request line goes first, and after the server's +OK come a line
// with the byte count and then the bytes. The parameter that receives a downloaded photo is the
// input here.
TEST_F(ConsoleLinkTest, UploadsAPhotoAfterTheServersAck)
{
    std::promise<std::string> upload;
    server_.SetHandler([&](const std::string& line, ScriptedConnection& connection) {
        connection.Write("+OK 1\r\n");
        const auto header = connection.ReadLine();
        // Reads by count and not by line, because the line feed inside the four bytes is data.
        const auto bytes = connection.ReadBytes(4);
        upload.set_value(line + header.value_or("?") + bytes.value_or("?"));
        connection.WaitForClose();
    });
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
    std::wstring reply;
    std::vector<uint8_t> photo{'J', 'P', '\n', 'G'};
    EXPECT_EQ(admin_.SendCommand(L"memberupdatephoto", L"12", reply, nullptr, &photo), 1);
    auto sent = upload.get_future();
    ASSERT_EQ(sent.wait_for(kEventWait), std::future_status::ready);
    EXPECT_EQ(sent.get(), "memberupdatephoto 12\r\n+OK 4\r\nJP\nG");
}

// Without Start the result is 0, the caller's text stays as it was and no connection is opened.
TEST_F(ConsoleLinkTest, SendsNothingWhileStopped)
{
    std::wstring reply = L"untouched";
    EXPECT_EQ(admin_.SendCommand(L"pcgetlistall", L"", reply), 0);
    EXPECT_EQ(reply, L"untouched");
    EXPECT_EQ(server_.ConnectionCount(), 0);
}

TEST_F(ConsoleLinkTest, ReportsAServerThatDoesNotListen)
{
    int closedPort = 0;
    {
        // The port stays 0, so the system picks a free one. The listener goes away at the end of
        // this block, which leaves a port number on which nobody listens.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        platform::Socket listener = platform::ListenTcp(any, false, 1);
        closedPort = platform::AddressPort(*platform::LocalAddress(listener.get()));
    }
    admin_.SetServerAddress(L"127.0.0.1", closedPort);
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
    std::wstring reply;
    EXPECT_EQ(admin_.SendCommand(L"pcgetlistall", L"", reply), -1);
    EXPECT_EQ(reply, L"Connect server failed.");
}

// A line end inside the arguments would turn one request into two, here with "memberdelete 1" as
// the second; an overlong line is turned down as well. The result is -3 with a text, as for a
// refusal by the server, but it is decided before any connection is made.
TEST_F(ConsoleLinkTest, RefusesARequestThatWouldBreakItsLine)
{
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
    for (const std::wstring& arguments :
         {std::wstring(L"a\r\nmemberdelete 1"), std::wstring(L"a\nb"), std::wstring(5000, L'x')}) {
        std::wstring reply;
        EXPECT_EQ(admin_.SendCommand(L"memberupdate", arguments, reply), -3);
        EXPECT_FALSE(reply.empty());
    }
    EXPECT_EQ(server_.ConnectionCount(), 0);
}

// Joins the files directly inside the folder, in no fixed order. Search the result, but do not
// rely on which file comes first.
std::string ReadFolderText(const std::filesystem::path& folder)
{
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

// Sends each command that carries a password twice, once refused and once dropped without a reply,
// then searches the log. The password must be absent, while the command and the reason must be
// there.
TEST_F(ConsoleLinkTest, LogsNoPasswordOfAFailedRequest)
{
    // The process id keeps test programs that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("console-link-log-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The log is written to the Log folder beside the program path, so the path has to change
    // before the first request fails.
    platform::OverrideExecutablePath((folder / "Vantrel").wstring());
    server_.SetHandler([](const std::string& line, ScriptedConnection& connection) {
        // Refuse some, drop the others before a reply.
        if (line.find("refuse") != std::string::npos) {
            connection.Write("-ERR Wrong password\r\n");
        }
        connection.Close();
    });
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
    for (const wchar_t* command :
         {L"loginadmin", L"memberaddnew", L"memberimport", L"memberchangepassword"}) {
        for (const wchar_t* arguments : {L"anna|refuse-s3cret", L"anna|drop-s3cret"}) {
            std::wstring reply;
            EXPECT_LT(admin_.SendCommand(command, arguments, reply), 0);
        }
    }
    std::wstring reply;
    EXPECT_EQ(admin_.SendCommand(L"memberdelete", L"refuse-7", reply), -3);
    // Everything is read before the folder is removed. The checks work on this copy, so a failing
    // one leaves no folder behind.
    const std::string log = ReadFolderText(folder / "Log");
    platform::OverrideExecutablePath(L"");
    std::filesystem::remove_all(folder);

    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    // The two blanks are the trace of the arguments left out: one stands before them and one
    // after.
    EXPECT_NE(log.find("CMD loginadmin  failed. Wrong password"), std::string::npos) << log;
    EXPECT_NE(log.find("Network send failed. memberchangepassword"), std::string::npos) << log;
    // Other requests keep their arguments in the log.
    EXPECT_NE(log.find("CMD memberdelete refuse-7 failed. Wrong password"), std::string::npos) << log;
}

TEST_F(ConsoleLinkTest, KeepsTheOperatorsSession)
{
    // Before a session is set the link already holds one, a guest with status 1.
    EXPECT_EQ(admin_.GetSessionInfo().membertype, L"Guest");
    EXPECT_EQ(admin_.GetSessionInfo().status, 1);
    SessionInfo operatorSession;
    operatorSession.username = L"anna";
    operatorSession.membertype = L"Cashier";
    admin_.SetSessionInfo(operatorSession);
    EXPECT_EQ(admin_.GetSessionInfo().username, L"anna");
    // The records store names the operator in its requests and filters by the group.
    const RemoteChannel& channel = admin_;
    EXPECT_EQ(channel.OperatorAccount(), L"anna");
    EXPECT_EQ(channel.OperatorGroup(), L"Cashier");
}

// ---------------------------------------------------------------- discovery

class DiscoveryTest : public ::testing::Test {
protected:
    DiscoveryTest() { StartWorkerPool(); }
    // Done here and not in the constructor, because ASSERT macros return from the function and a
    // constructor does not allow that.
    void SetUp() override { ASSERT_TRUE(caller_.Start(L"0.0.0.0", 0, false)); }
    ~DiscoveryTest() override { caller_.Stop(); }

    int Discover(int& port)
    {
        return DiscoverServer(L"127.0.0.1", port, caller_, ownAddresses_, server_.port());
    }

    ScriptedServer server_;
    IdleService caller_;
    platform::FixedAddresses ownAddresses_{{Ipv4("127.0.0.2")}};
};

TEST_F(DiscoveryTest, ProbesFromEveryOwnAddressAndTakesTheAnswer)
{
    int port = 0;
    EXPECT_EQ(Discover(port), 1);
    EXPECT_EQ(port, server_.port());
    std::vector<in_addr_t> senders;
    for (const auto& probe : server_.Probes()) {
        EXPECT_EQ(probe.bytes, kDiscoveryProbe);
        senders.push_back(probe.from.sin_addr.s_addr);
    }
    EXPECT_NE(std::find(senders.begin(), senders.end(), Ipv4("127.0.0.2")), senders.end());
    EXPECT_NE(std::find(senders.begin(), senders.end(), Ipv4("127.0.0.1")), senders.end());
}

struct UnusableAnswer {
    const char* name;
    // Holds the text, then whether it is sent from another address than the probed one, then
    // whether it is sent from another port.
    ProbeAnswer answer;
};

class DiscoveryIgnoresTest : public DiscoveryTest, public ::testing::WithParamInterface<UnusableAnswer> {};

// The first round gets only the unusable answer; the call must go on to the real one.
TEST_P(DiscoveryIgnoresTest, AndTakesTheRealAnswerLater)
{
    const ProbeAnswer unusable = GetParam().answer;
    const std::string real = server_.Answer();
    server_.SetProbeScript([unusable, real](int index) {
        return index < 2 ? std::vector<ProbeAnswer>{unusable} : std::vector<ProbeAnswer>{{real, false}};
    });
    int port = 0;
    EXPECT_EQ(Discover(port), 1);
    EXPECT_EQ(port, server_.port());
    EXPECT_GE(server_.Probes().size(), 3u);
}

// Each row breaks one condition: the answer must come from the probed address and port, have the
// expected wording, name the probed address and carry a valid port. 99999 lies above 65535, the
// highest port there is.
INSTANTIATE_TEST_SUITE_P(
    Answers, DiscoveryIgnoresTest,
    ::testing::Values(UnusableAnswer{"FromAnotherAddress", {"vantrel server 127.0.0.1:1234\r\n", true}},
                      // A program of the server PC listening beside the service is not the service.
                      UnusableAnswer{"FromAnotherPort", {"vantrel server 127.0.0.1:1234\r\n", false, true}},
                      UnusableAnswer{"NamingAnotherAddress", {"vantrel server 127.0.0.9:1234\r\n", false}},
                      UnusableAnswer{"WithoutPort", {"vantrel server 127.0.0.1\r\n", false}},
                      UnusableAnswer{"WithABadPort", {"vantrel server 127.0.0.1:99999\r\n", false}},
                      UnusableAnswer{"NoAnswer", {"who is vantrel server\r\n", false}}),
    [](const ::testing::TestParamInfo<UnusableAnswer>& info) { return std::string(info.param.name); });

// The target must be a bare dotted address. A host name or an address with a port gives 0, and no
// probe is sent.
TEST_F(DiscoveryTest, RefusesATargetThatIsNoAddress)
{
    for (const wchar_t* target : {L"", L"server.local", L"127.0.0.1:2000"}) {
        int port = 0;
        EXPECT_EQ(DiscoverServer(target, port, caller_, ownAddresses_, server_.port()), 0)
            << platform::ToUtf8(target);
    }
    EXPECT_TRUE(server_.Probes().empty());
}

// ---------------------------------------------------------------- channels

// The console PC has an address besides 127.0.0.1, so the channels find the scripted server.
class ChannelTest : public ConsoleLinkTest {
protected:
    ChannelTest() : ConsoleLinkTest({Ipv4("127.0.0.2")}) {}

    // Pushes the commands on the first channel opened with the request, collects the answers
    // and keeps the connection open; later channels of that kind just stay open.
    std::vector<std::string> Push(const std::string& request, const std::vector<std::string>& commands)
    {
        // Shared and captured by value, like the copies of request and commands: the server keeps
        // the handler and may run it for later channels after this function has returned.
        auto answers = std::make_shared<std::promise<std::vector<std::string>>>();
        auto pushed = std::make_shared<std::atomic<bool>>(false);
        server_.SetHandler([=](const std::string& line, ScriptedConnection& connection) {
            // The comparison has to come first. A channel of another kind would otherwise set the
            // flag, and the wanted channel would be taken for a later one. The exchange lets one
            // connection through even if two arrive together.
            if (line != request || pushed->exchange(true)) {
                connection.WaitForClose(30s);
                return;
            }
            std::vector<std::string> received;
            for (const std::string& command : commands) {
                connection.Write("servercmd " + command + "\r\n");
                // Each answer is read before the next command goes out, so answers and commands
                // match by position.
                received.push_back(connection.ReadLine().value_or("(none)"));
            }
            answers->set_value(received);
            connection.WaitForClose(30s);
        });
        EXPECT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
        auto result = answers->get_future();
        if (result.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "no channel " << request;
            return {};
        }
        return result.get();
    }
};

// Pushes the whole table over one connection, then checks the side effects, which follow the order
// of the rows. The case of letters counts for reboot and checkconnect but not for vnc ready.
TEST_F(ChannelTest, CommandChannelAnswersEachCommand)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"checkconnect", "normal connection\r\n"},
        {"CHECKCONNECT", "cmd unknown\r\n"},
        {"reboot", "reboot ready\r\n"},
        {"shutdown", "shutdown ready\r\n"},
        {"logoff", "logoff ready\r\n"},
        {"reboot ready 0", "reboot ready\r\n"},
        {"vnc start", "vnc ready 6900\r\n"},
        {"vnc monitor", "vnc ready 6900\r\n"},
        {"vnc stop", "vnc stopped\r\n"},
        {"vnc ready 192.168.1.20|5901", "get vnc ready\r\n"},
        {"VNC READY 192.168.1.21", "get vnc ready\r\n"},
        {"vnc ready no.such.address|5901", "get vnc ready\r\n"},
        {"vnc ready 192.168.1.22|0", "get vnc ready\r\n"},
        {"systeminfo", platform::ToUtf8(BuildSystemInfoText(netInfo_))},
        {"orderupdate PC01", "get orderupdate\r\n"},
        {"unlockui", "+OK Send CMD unlockui\r\n"},
        {"vnc start admin", "cmd unknown\r\n"},
        {"lockui", "cmd unknown\r\n"},
        {"Reboot", "cmd unknown\r\n"},
    };
    std::vector<std::string> commands;
    for (const auto& row : table) {
        commands.push_back(row.first);
    }
    const auto answers = Push("getservercmd \r\n", commands);
    ASSERT_EQ(answers.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(answers[i], table[i].second) << table[i].first;
    }

    using platform::PowerAction;
    // Four rows lead to power actions: reboot, shutdown, logoff and "reboot ready 0". The logoff
    // ends session c1, the one the fixture supplies.
    EXPECT_EQ(recordingPower_->Calls(),
              (std::vector<platform::RecordingPowerActions::Call>{{PowerAction::Reboot, {}},
                                                                  {PowerAction::PowerOff, {}},
                                                                  {PowerAction::TerminateSession, "c1"},
                                                                  {PowerAction::Reboot, {}}}));
    EXPECT_EQ(remoteView_.Calls(), (std::vector<std::string>{"start", "start view-only", "stop"}));
    {
        const std::lock_guard lock(mutex_);
        // The 0 seconds come from "reboot ready 0"; the plain reboot gives no notice.
        EXPECT_EQ(notices_, std::vector<std::wstring>{
                                L"Write back data is over quota, system will reboot in 0 seconds."});
    }
    const auto messages = window_.WaitForMessages(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_VNC_READY);
    EXPECT_EQ(messages[0].wParam, 5901u);
    // The address travels in network byte order, as Ipv4 returns it. The cast cuts lParam to 32
    // bits, so a sign extension cannot make equal addresses differ.
    EXPECT_EQ(static_cast<in_addr_t>(messages[0].lParam), Ipv4("192.168.1.20"));
    EXPECT_FALSE(messages[0].posted);
    EXPECT_EQ(messages[1].message, WM_ORDER_UPDATE);
    EXPECT_EQ(messages[1].text, L"PC01");
    EXPECT_TRUE(messages[1].posted);
}

// This channel accepts loginfo in either case and checkconnect in small letters. It answers "vnc
// stop" as unknown, and the remote view must not hear of it.
TEST_F(ChannelTest, LogChannelHandsLinesToTheWindow)
{
    const auto answers = Push("getlog \r\n", {"loginfo PC01 login anna", "checkconnect", "CHECKCONNECT",
                                              "LOGINFO second", "vnc stop"});
    EXPECT_EQ(answers, (std::vector<std::string>{"get loginfo\r\n", "normal connection\r\n",
                                                 "cmd unknown\r\n", "get loginfo\r\n", "cmd unknown\r\n"}));
    const auto messages = window_.WaitForMessages(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_LOG_TEXT);
    EXPECT_EQ(messages[0].text, L"PC01 login anna\r\n");
    EXPECT_EQ(messages[1].text, L"second\r\n");
    EXPECT_TRUE(remoteView_.Calls().empty());
}

// The checkconnect behind the long line shows that the line was read to its end: a remainder would
// be taken for the next command and spoil the second answer.
TEST_F(ChannelTest, ReadsAPushedLineLongerThanOneRead)
{
    const std::string name(6000, 'N');
    EXPECT_EQ(Push("getservercmd \r\n", {"orderupdate " + name, "checkconnect"}),
              (std::vector<std::string>{"get orderupdate\r\n", "normal connection\r\n"}));
    const auto messages = window_.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, platform::FromUtf8(name));
}

TEST_F(ChannelTest, SleepAnswersClosesAndSuspends)
{
    std::promise<std::string> answer;
    std::promise<bool> closed;
    std::atomic<bool> pushed{false};
    server_.SetHandler([&](const std::string& line, ScriptedConnection& connection) {
        // Later channels are held open without a push; otherwise set_value would run a second time
        // and throw.
        if (line != "getservercmd \r\n" || pushed.exchange(true)) {
            connection.WaitForClose(30s);
            return;
        }
        connection.Write("servercmd sleep\r\n");
        answer.set_value(connection.ReadLine().value_or("(none)"));
        closed.set_value(connection.WaitForClose());
    });
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answered.get(), "sleep ready\r\n");
    auto wasClosed = closed.get_future();
    ASSERT_EQ(wasClosed.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(wasClosed.get());
    // The suspend may follow the close that the server saw, so it is polled for: 250 steps of 20
    // ms, about 5 s at most.
    for (int i = 0; i < 250 && recordingPower_->Calls().empty(); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(recordingPower_->Calls(),
              (std::vector<platform::RecordingPowerActions::Call>{{platform::PowerAction::Suspend, {}}}));
}

// A server that closes in the middle of a line, or sends a line of another protocol, loses
// its channel; the link connects again and serves the next channel normally.
TEST_F(ChannelTest, ReconnectsAfterABrokenChannel)
{
    std::promise<std::string> answer;
    std::atomic<int> channels{0};
    server_.SetHandler([&](const std::string& line, ScriptedConnection& connection) {
        if (line != "getservercmd \r\n") {
            connection.WaitForClose(30s);
            return;
        }
        // Counts command channels alone, as other kinds have returned above. Channel 0 ends inside
        // a line, channel 1 gets a request's reply where a servercmd line belongs, and channel 2
        // is served normally.
        const int channel = channels++;
        if (channel == 0) {
            connection.Write("servercmd checkc");
            connection.Close();
        } else if (channel == 1) {
            connection.Write("+OK 1\r\n");
            connection.WaitForClose();
        } else if (channel == 2) {
            connection.Write("servercmd checkconnect\r\n");
            answer.set_value(connection.ReadLine().value_or("(none)"));
            connection.WaitForClose(30s);
        } else {
            connection.WaitForClose(30s);
        }
    });
    ASSERT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(answered.get(), "normal connection\r\n");
    // A count of 0 does not wait. None of the broken lines may have led to a message.
    EXPECT_TRUE(window_.WaitForMessages(0).empty());
}

} // namespace
