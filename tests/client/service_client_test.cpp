/*
 * Tests the client's link to the billing service over loopback: the bytes it sends, how replies
 * become session values and settings, and what its run loop does as time passes. FakeBilling
 * answers a request by its first word and hands each "getservercmd" connection to a script, which
 * plays the server's end of the push channel. ServiceClientTest joins a client to it with
 * recording fakes and a clock that stands still until a test calls Advance. The derived fixtures
 * add an own address for finding the server, signed setups, or the windows' numbered requests.
 */
#include "client/ServiceClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "billing/SystemInfo.h"
#include "billing/WindowTarget.h"
#include "billing/support/FakeNetInfo.h"
#include "billing/support/RecordingPcControl.h"
#include "billing/support/ScriptedServer.h"
#include "client/ClientRequests.h"
#include "client/ClientWindowMessages.h"
#include "client/ControlRequestHandler.h"
#include "client/DesktopPartGuard.h"
#include "client/ServerRequests.h"
#include "client/support/DesktopPartProcess.h"
#include "client/support/RecordingWindow.h"
#include "framework/WorkerPool.h"
#include "framework/support/PackageKeys.h"
#include "framework/support/RecordingRunner.h"
#include "platform/IniFile.h"
#include "platform/InteractiveUser.h"
#include "platform/LocalAddresses.h"
#include "platform/PowerActions.h"
#include "platform/TextCodec.h"
#include "records/PcInfo.h"

namespace {

using namespace std::chrono_literals;

// Real time, unlike the clock the client is given. A wait ends as soon as its condition holds, so
// the full ten seconds pass only when something fails.
constexpr auto kWait = 10s;

// Waits in short steps until the condition holds or the time is up.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds timeout = kWait)
{
    // The condition runs before the first sleep and then about every 10 ms. Some tests rely on
    // that and call Advance inside it, so each round also moves the client's clock.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A billing service for the client: fixed replies by request word, every request line kept,
// and the push channel run by a script of the test.
class FakeBilling {
public:
    using Channel = std::function<void(ScriptedConnection&)>;

    FakeBilling()
    {
        server.SetHandler(
            [this](const std::string& line, ScriptedConnection& connection) { Serve(line, connection); });
    }

    // Replaces the reply from the next request on, also while the client runs. The word must match
    // the request exactly, case included: "PRODUCTGETLISTALL" and "productgetlistall" are two
    // entries.
    void SetReply(const std::string& word, std::string reply)
    {
        const std::lock_guard lock(mutex_);
        replies_[word] = std::move(reply);
    }
    void SetChannel(Channel channel)
    {
        const std::lock_guard lock(mutex_);
        channel_ = std::move(channel);
    }
    // Hands out a copy taken under the lock, so a test can walk the list while new requests still
    // arrive.
    std::vector<std::string> Requests()
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Compares whole lines, so the argument needs the space after the word and the "\r\n":
    // "updateinfo \r\n", not "updateinfo".
    size_t Count(const std::string& line)
    {
        const auto all = Requests();
        return static_cast<size_t>(std::count(all.begin(), all.end(), line));
    }

    ScriptedServer server;

private:
    // Notes the request and picks reply or script under the lock, then talks to the connection
    // without it. A channel script can last 30 seconds, and holding the lock meanwhile would block
    // SetReply, Requests and other connections.
    void Serve(const std::string& line, ScriptedConnection& connection)
    {
        Channel channel;
        // The answer for words without an entry: a success that names no keys, so session and
        // settings keep their values.
        std::string reply = "+OK \r\n";
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(line);
            // Without a space, find gives npos and the whole line becomes the word.
            const std::string word = line.substr(0, line.find(' '));
            if (word == "getservercmd") {
                channel = channel_;
            } else if (const auto found = replies_.find(word); found != replies_.end()) {
                reply = found->second;
            }
        }
        // rfind with position 0 is a "starts with" test. A channel without a script is held open
        // and silent, so the client sees a quiet server and not a lost one.
        if (line.rfind("getservercmd", 0) == 0) {
            if (channel) {
                channel(connection);
            } else {
                connection.WaitForClose(30s);
            }
            return;
        }
        // One reply per connection. The reply goes out as it was set, so one without "\r\n"
        // followed by the close looks to the client like a line cut short.
        connection.Write(reply);
        connection.Close();
    }

    std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> requests_;
    Channel channel_;
};

class ServiceClientTest : public ::testing::Test {
protected:
    // The PC's own addresses: none unless a test needs the run loop to find the server.
    explicit ServiceClientTest(std::vector<in_addr_t> ownAddresses = {})
        : addresses_(platform::LocalAddressSource(),
                     std::make_shared<platform::FixedAddresses>(std::move(ownAddresses)))
    {
        StartWorkerPool();
        netInfo_ = FakeNetInfo::Complete();
        client_.SetNetInfo(&netInfo_);
        client_.SetPcControl(&control_);
        // The client reads this clock from its run loop while the test moves it, which is why now_
        // is atomic. Limits of minutes are reached by Advance, without waiting for them.
        client_.SetClock(
            [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_.load())); });
        // Keeps the run loop's rounds short in real time, so that waits of 100 or 200 ms cover
        // many of them.
        client_.SetRetryPause(10ms);
        client_.SetUpdateFolder(updateFolder_.wstring());
        client_.SetServerAddress(L"127.0.0.1", billing_.server.port());
    }
    ~ServiceClientTest() override
    {
        // The run loop has to end before the folder is removed, or it could still write there.
        client_.Stop();
        std::filesystem::remove_all(updateFolder_);
    }

    void Advance(std::chrono::milliseconds step) { now_ += step.count(); }
    // Opens the link and its run loop.
    void Start() { ASSERT_TRUE(client_.Start(L"0.0.0.0", 0, false)); }

    FakeBilling billing_;
    platform::ScopedReplacement<platform::AddressSource> addresses_;
    std::atomic<int64_t> now_{1'000'000'000};
    FakeNetInfo netInfo_;
    RecordingPcControl control_;
    RecordingWindow window_;
    // The process id keeps test programs that run at the same time out of each other's folder.
    const std::filesystem::path updateFolder_ =
        std::filesystem::temp_directory_path() / ("vantrel-client-update-" + std::to_string(getpid()));
    // Declared last: its initialiser needs billing_'s port, and being destroyed first it goes
    // before the fakes whose addresses it was given.
    CServiceClient client_{billing_.server.port()};
};

// ---------------------------------------------------------------- requests

TEST_F(ServiceClientTest, SessionRequestsAreSentByteForByte)
{
    // The values are URL-encoded: "00%3A15%3A00" has to arrive as "00:15:00". The first key is in
    // mixed case, which must not matter.
    billing_.SetReply("login",
                      "+OK UserName=anna&status=2&balance=12.50&totalminute=90&leftminute=75&"
                      "membertype=Member&price=Default&starttime=1700000000&duration=00%3A15%3A00\r\n");
    Start();
    std::wstring reply;
    // The password is split into two literals because a \x escape takes in all hex digits that
    // follow, and the "c" of "cret" is one. On the wire the character becomes the two UTF-8 bytes
    // c3 a9.
    EXPECT_EQ(client_.Login(L"anna",
                            L"s\x00e9"
                            L"cret",
                            reply),
              1);
    EXPECT_EQ(client_.UpdateInfo(reply), 1);
    // No user name is passed: the "anna" in the expected "checkout anna|" comes from the session
    // that Login stored.
    EXPECT_EQ(client_.Checkout(reply), 1);
    EXPECT_EQ(client_.ChangePassword(L"anna", L"old", L"new", reply), 1);
    EXPECT_EQ(client_.GiveOrder(L"Tea", 2, reply), 1);
    EXPECT_EQ(client_.NotifyWarning(reply), 1);
    EXPECT_EQ(billing_.Requests(), (std::vector<std::string>{
                                       "login anna|s\xc3\xa9"
                                       "cret\r\n",
                                       "updateinfo \r\n",
                                       "checkout anna|\r\n",
                                       "changepassword anna\told\tnew\r\n",
                                       "giveorder Tea\t2\r\n",
                                       "notifywarning \r\n",
                                   }));
    // The refresh's plain ack names no keys: the login's values stay.
    const SessionInfo session = client_.GetSessionInfo();
    EXPECT_EQ(session.username, L"anna");
    EXPECT_EQ(session.status, 2);
    EXPECT_EQ(session.balance, L"12.50");
    EXPECT_EQ(session.totalminute, 90);
    EXPECT_EQ(session.leftminute, 75);
    EXPECT_EQ(session.membertype, L"Member");
    EXPECT_EQ(session.starttime, 1700000000);
    EXPECT_EQ(session.duration, L"00:15:00");
}

// One server reply and what SendCommand makes of it. The result is 1 for "+OK", -3 for "-ERR" and
// -2 when no complete line came; the text is what follows the prefix, or the client's own message
// for -2.
struct ResultCase {
    const char* name;
    std::string serverReply;
    int result;
    std::wstring reply;
};

class SendCommandTest : public ServiceClientTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SendCommandTest, ReadsTheReply)
{
    billing_.SetReply("checkout", GetParam().serverReply);
    Start();
    std::wstring reply;
    EXPECT_EQ(client_.SendCommand(L"checkout", L"anna|", reply), GetParam().result);
    EXPECT_EQ(reply, GetParam().reply);
}

// A line counts only once its "\r\n" has arrived, so "+OK CLIENT" followed by a close is a failure
// despite its prefix. A text of 5000 characters comes through whole, while one of 1,200,000 passes
// the client's limit and is treated like no reply. The last argument turns each case's name into
// the test's name.
INSTANTIATE_TEST_SUITE_P(
    Replies, SendCommandTest,
    ::testing::Values(ResultCase{"Success", "+OK CLIENTCHECKOUT\r\n", 1, L"CLIENTCHECKOUT"},
                      ResultCase{"Refused", "-ERR Password is empty.\r\n", -3, L"Password is empty."},
                      ResultCase{"ClosedWithoutReply", "", -2, L"Network send failed."},
                      ResultCase{"ClosedMidLine", "+OK CLIENT", -2, L"Network send failed."},
                      ResultCase{"LongerThanOneRead", "+OK " + std::string(5000, 'x') + "\r\n", 1,
                                 std::wstring(5000, L'x')},
                      ResultCase{"OverlongIsNoReply", "+OK " + std::string(1200000, 'x') + "\r\n", -2,
                                 L"Network send failed."}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

TEST_F(ServiceClientTest, RequestFailuresBeforeAnyReply)
{
    std::wstring reply;
    // Start has not been called, and that has a result of its own, 0, apart from the -1 of a
    // failed connection below.
    EXPECT_EQ(client_.SendCommand(L"checkconnect", L"", reply), 0) << "the link does not run";
    Start();
    // A line break inside the text would end the request early and start a second one. The client
    // refuses it with -3, the code that a refusal by the server also gives.
    EXPECT_EQ(client_.SendCommand(L"giveorder", L"Tea\r\n\t1", reply), -3);
    EXPECT_TRUE(billing_.Requests().empty()) << "a line break never reaches the wire";
    // Nothing is expected to listen on port 1, so the connection itself fails and the result is
    // -1.
    client_.SetServerAddress(L"127.0.0.1", 1);
    EXPECT_EQ(client_.SendCommand(L"checkconnect", L"", reply), -1);
    EXPECT_EQ(reply, L"Connect server failed.");
}

TEST_F(ServiceClientTest, ProductListTakesTheLinesThatArrive)
{
    // The first line announces 3 records, but 2 follow before the close. The call still succeeds
    // with those two, so the count is not a condition for success.
    billing_.SetReply("PRODUCTGETLISTALL", "+OK 3\r\n1\tTea\r\n2\tCaf\xc3\xa9\r\n");
    Start();
    std::wstring reply;
    std::vector<std::wstring> lines;
    EXPECT_EQ(client_.SendListCommand(L"PRODUCTGETLISTALL", L"", reply, lines), 1);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"1\tTea", L"2\tCaf\x00e9"}));
}

// ---------------------------------------------------------------- the refresh

TEST_F(ServiceClientTest, RefreshStoresSettingsByKeyWithoutRegardToCase)
{
    const std::string message(500, '\xe9'); // 1500 bytes once URL-encoded
    std::string encoded;
    // One é is two UTF-8 bytes and six encoded characters, so 500 of them make a value of 3000
    // characters. It must decode to 500 wide characters without being cut.
    for (size_t i = 0; i < message.size(); ++i) {
        encoded += "%C3%A9";
    }
    // The keys come in differing case and order. The two minute values sent as 0 must leave what
    // was there: 30 for maxdisconnecttimemin, its starting value, and 0 for timeidlemin.
    billing_.SetReply("updateinfo",
                      "+OK TimeEndMessage=" + encoded +
                          "&MAXDISCONNECTTIMEMIN=0&checktimeend=1&timeendmin=5&aftercheckout=3&"
                          "checktimeidle=1&timeidlemin=0&status=2&LeftMinute=-3&username=bob\r\n");
    Start();
    std::wstring reply;
    ASSERT_EQ(client_.UpdateInfo(reply), 1);
    const ClientSettings settings = client_.GetSettings();
    EXPECT_EQ(settings.timeendmessage, std::wstring(500, L'\x00e9'));
    EXPECT_EQ(settings.maxdisconnecttimemin, 30) << "0 keeps the old value";
    EXPECT_EQ(settings.timeidlemin, 0) << "0 keeps the old value";
    EXPECT_EQ(settings.checktimeend, 1);
    EXPECT_EQ(settings.timeendmin, 5);
    EXPECT_EQ(settings.aftercheckout, 3);
    EXPECT_EQ(settings.checktimeidle, 1);
    // Negative minutes are stored as they come; the rule that 0 keeps the old value belongs to the
    // limits, not to the session's numbers.
    EXPECT_EQ(client_.GetSessionInfo().leftminute, -3);
    EXPECT_EQ(client_.GetSessionInfo().username, L"bob");

    // For a switch 0 is a real value: checktimeidle goes from 1 to 0, while timeidlemin now takes
    // 15 because it is not 0.
    billing_.SetReply("updateinfo", "+OK checktimeidle=0&timeidlemin=15\r\n");
    ASSERT_EQ(client_.UpdateInfo(reply), 1);
    EXPECT_EQ(client_.GetSettings().checktimeidle, 0);
    EXPECT_EQ(client_.GetSettings().timeidlemin, 15);
    EXPECT_EQ(client_.GetSessionInfo().leftminute, -3) << "a missing key keeps its value";
}

TEST_F(ServiceClientTest, RefreshGivesTheEndMessageItsLineEndsBack)
{
    // Two steps in a fixed order: URL decoding turns %5C into a backslash, then the backslash
    // pairs are resolved. "\n" becomes a line end and the doubled backslash before "data" a single
    // one. The expected literal doubles it again only for C++.
    billing_.SetReply("updateinfo", "+OK timeendmessage=Two%5Cnlines%20in%20C:%5C%5Cdata&status=0\r\n");
    Start();
    std::wstring reply;
    ASSERT_EQ(client_.UpdateInfo(reply), 1);
    EXPECT_EQ(client_.GetSettings().timeendmessage, L"Two\nlines in C:\\data");
}

TEST_F(ServiceClientTest, RefreshThatFindsTheSessionEndedLocksThePc)
{
    // cachedStatus is what the client holds before the refresh, answeredStatus what the server
    // then says, and locks the number of further lock messages that this must cause.
    struct Case {
        int cachedStatus;
        int answeredStatus;
        bool lockScreenOpen;
        size_t locks;
    };
    // The PC locks when a status of 2, 4 or 6 turns into 0 or 1. An unchanged status sends
    // nothing, and neither does an ended session when the lock screen is already open.
    const Case cases[] = {
        {2, 1, false, 1}, {6, 0, false, 1}, {4, 1, false, 1},
        {2, 2, false, 0}, {1, 1, false, 0}, {2, 1, true, 0},
    };
    client_.SetMainWindow(&window_);
    Start();
    // This PC has no address of its own: the run loop locks it at once, and only once.
    ASSERT_TRUE(WaitFor([&] { return window_.Count(WM_CLIENT_LOCK) == 1; }));
    size_t locks = 1;
    for (const Case& c : cases) {
        SessionInfo session;
        session.status = c.cachedStatus;
        // The refresh of the case before has overwritten the status, so each case sets its own
        // starting value.
        client_.SetSessionInfo(session);
        client_.SetLockScreenOpen(c.lockScreenOpen);
        billing_.SetReply("updateinfo", "+OK status=" + std::to_string(c.answeredStatus) + "\r\n");
        std::wstring reply;
        // The count is read right after this call without a wait: the lock message has to be sent
        // before UpdateInfo returns.
        ASSERT_EQ(client_.UpdateInfo(reply), 1);
        locks += c.locks;
        EXPECT_EQ(window_.Count(WM_CLIENT_LOCK), locks) << c.cachedStatus << " -> " << c.answeredStatus;
    }
}

// ---------------------------------------------------------------- the run loop and its channel

class ChannelTest : public ServiceClientTest {
protected:
    ChannelTest() : ServiceClientTest({platform::ParseIpv4("127.0.0.2", 0)->sin_addr.s_addr})
    {
        client_.SetMainWindow(&window_);
    }

    // Pushes the commands on the first channel, collects the answers and keeps it open.
    std::vector<std::string> Push(const std::vector<std::string>& lines)
    {
        // Held by shared pointers because the script keeps copies and can still be running on a
        // server thread after Push has returned.
        auto answers = std::make_shared<std::promise<std::vector<std::string>>>();
        auto pushed = std::make_shared<std::atomic<bool>>(false);
        billing_.SetChannel([=](ScriptedConnection& connection) {
            // Only the first channel gets the commands. A client that reconnects finds a silent
            // channel; running the script twice would also set the promise twice, which throws.
            if (pushed->exchange(true)) {
                connection.WaitForClose(30s);
                return;
            }
            std::vector<std::string> received;
            // The next command is written only after the answer to the one before, so answers[i]
            // belongs to lines[i]. A channel that closes instead of answering gives "(none)".
            for (const std::string& line : lines) {
                connection.Write(line);
                received.push_back(connection.ReadLine().value_or("(none)"));
            }
            answers->set_value(received);
            connection.WaitForClose(30s);
        });
        // Starts the client after the script is in place; the other way round the first channel
        // could open without one and the commands would never be sent.
        Start();
        auto result = answers->get_future();
        // Reports with ADD_FAILURE because the ASSERT macros cannot be used in a function that
        // returns a value. Callers then get an empty list and fail on its size or content.
        if (result.wait_for(kWait) != std::future_status::ready) {
            ADD_FAILURE() << "no channel";
            return {};
        }
        return result.get();
    }
};

TEST_F(ChannelTest, RefreshesThenOpensTheChannelAndAnswersEachCommand)
{
    // Each row is a command and its exact answer. Command words depend on case, so "CHECKCONNECT"
    // and "Reboot" are unknown, while "REBOOT READY 30" is a command of its own with a delay. With
    // no lock screen open and no window ready, unlockui and exitclient are refused.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"systeminfo", platform::ToUtf8(BuildSystemInfoText(netInfo_))},
        {"checkconnect", "normal connection\r\n"},
        {"CHECKCONNECT", "cmd unknown\r\n"},
        {"Reboot", "cmd unknown\r\n"},
        {"reboot", "reboot ready\r\n"},
        {"shutdown", "shutdown ready\r\n"},
        {"logoff", "logoff ready\r\n"},
        {"REBOOT READY 30", "reboot ready\r\n"},
        {"vnc start", "vnc ready 5901\r\n"},
        {"vnc start admin", "vnc ready for admin 5901\r\n"},
        {"vnc monitor admin", "vnc ready for admin 5901\r\n"},
        {"vnc monitor", "vnc ready 5901\r\n"},
        {"vnc stop", "vnc stopped\r\n"},
        {"hidegamedisk 1", "+OK Hide game disk ready\r\n"},
        {"hidegamedisk 0", "+OK Hide game disk ready\r\n"},
        {"processinfo", "1;init;root|42;caf\xc3\xa9;anna|\r\n"},
        {"endprocess 12||34|x|", "+OK End process ready\r\n"},
        {"unlockui", "-ERR NOTREADY\r\n"},
        {"exitclient", "-ERR NOTREADY\r\n"},
        {"lockui", "lockui 0\r\n"},
    };
    // The stored setting shows up at the end: lockui, the last command, carries out the checkout
    // action and leaves "after checkout 2" in the record.
    billing_.SetReply("updateinfo", "+OK aftercheckout=2\r\n");
    std::vector<std::string> lines;
    for (const auto& row : table) {
        lines.push_back("servercmd " + row.first + "\r\n");
    }
    lines[1] = "SERVERCMD checkconnect\r\n"; // the prefix in any case
    const auto answers = Push(lines);
    ASSERT_EQ(answers.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(answers[i], table[i].second) << lines[i];
    }
    // The order matters here: the client fetches its settings before it opens the channel, so that
    // commands already meet current values.
    const auto requests = billing_.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], "updateinfo \r\n");
    EXPECT_EQ(requests[1], "getservercmd \r\n");
    // Twenty commands leave 13 actions, since queries, unknown words and refusals leave none. In
    // "12||34|x|" the empty entry and the "x" are dropped, which gives "end 12 34".
    const std::vector<std::string> expected{
        "reboot", "shutdown",  "logoff",      "reboot in 30", "control",   "control",         "view",
        "view",   "stop view", "hide drives", "show drives",  "end 12 34", "after checkout 2"};
    // The last command's action may follow its answer.
    EXPECT_TRUE(WaitFor([&] { return control_.Calls().size() >= expected.size(); }));
    EXPECT_EQ(control_.Calls(), expected);
    // The one message comes from lockui; the refused unlockui and exitclient sent nothing to the
    // window.
    EXPECT_EQ(window_.Messages(), std::vector<unsigned>{WM_CLIENT_LOCK});
}

TEST_F(ChannelTest, UnlocksAndExitsOnlyWhenAWindowCanAct)
{
    // The same two commands are refused in the table test above; the open lock screen is what lets
    // them through.
    client_.SetLockScreenOpen(true);
    const auto answers = Push({"servercmd unlockui\r\n", "servercmd exitclient\r\n"});
    EXPECT_EQ(answers, (std::vector<std::string>{"+OK Send CMD unlockui\r\n", "+OK exitclient ready\r\n"}));
    // The exit message may come after the answer, so it is waited for before the whole list is
    // compared. unlockui sends the first close message; exitclient closes the lock screen again
    // and then asks for the exit.
    ASSERT_TRUE(WaitFor([&] { return window_.Count(WM_CLIENT_EXIT) == 1; }));
    EXPECT_EQ(window_.Messages(),
              (std::vector<unsigned>{WM_CLOSE_LOCK_SCREEN, WM_CLOSE_LOCK_SCREEN, WM_CLIENT_EXIT}));
}

TEST_F(ChannelTest, GuiReadyAloneUnlocks)
{
    // The lock screen stays closed here, so readiness of the window by itself has to be enough.
    client_.SetGuiReady(true);
    EXPECT_EQ(Push({"servercmd unlockui\r\n"}), std::vector<std::string>{"+OK Send CMD unlockui\r\n"});
}

// A pushed setup runs only when the publisher's signature that comes with it verifies.
class UpdateTest : public ChannelTest {
protected:
    UpdateTest() { client_.SetPackageCheck(&publicKey_, &runner_); }

    static std::string Bytes(size_t size)
    {
        // 7 and 256 share no factor, so the pattern runs through all 256 byte values before it
        // repeats, zero and line ends included. A receiver that looked for lines in the setup
        // instead of counting bytes would lose its place. Bytes(n) is also the beginning of any
        // longer result.
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 7);
        }
        return bytes;
    }
    // The header the service sends: the size, then the signature's lines joined by "|".
    static std::string Push(const std::string& bytes, std::string signature)
    {
        // The signature ends with a line break. Left in place it would become a "|" at the end of
        // the header.
        while (!signature.empty() && signature.back() == '\n') {
            signature.pop_back();
        }
        std::replace(signature.begin(), signature.end(), '\n', '|');
        // The setup's bytes follow the header line directly, with no end mark; the size alone
        // tells where the next command begins. This Push hides the one in ChannelTest, so the
        // tests call that one by its full name.
        return "servercmd updateclient " + std::to_string(bytes.size()) + (signature.empty() ? "" : " ") +
               signature + "\r\n" + bytes;
    }
    // The release time is signed along with the bytes. A test can therefore make a signature that
    // is valid but belongs to an old release.
    std::string Sign(const std::string& bytes, const std::string& release = kRelease) const
    {
        return SignBytes(keys_, bytes, release);
    }

    static constexpr const char* kRelease = "2099-01-01 00:00:00";
    // Made anew for each test. It must stay above publicKey_, which is initialised from it.
    const TestKeyPair keys_ = GenerateKeyPair();
    const PackageKey publicKey_ = keys_.PublicKey();
    RecordingRunner runner_;
};

TEST_F(UpdateTest, ASignedSetupIsStoredWholeThenRun)
{
    // Whole blocks and a rest, whole blocks only, one byte.
    const std::vector<std::string> setups{Bytes(10000), Bytes(8192), Bytes(1)};
    std::vector<std::string> lines;
    for (const std::string& setup : setups) {
        lines.push_back(Push(setup, Sign(setup)));
    }
    // A normal answer here shows that the three setups were read to their exact ends; a byte left
    // over would have become part of this command.
    lines.push_back("servercmd checkconnect\r\n");
    EXPECT_EQ(ChannelTest::Push(lines),
              (std::vector<std::string>{"+OK Send file completed\r\n", "+OK Send file completed\r\n",
                                        "+OK Send file completed\r\n", "normal connection\r\n"}));
    // The last start may follow its answer, and the runner's list is written by the client. After
    // Stop the list no longer changes and can be read.
    client_.Stop();
    ASSERT_EQ(runner_.starts.size(), setups.size());
    for (size_t i = 0; i < setups.size(); ++i) {
        // The runner keeps the bytes it found at each start. That is needed because each setup
        // goes to the same file, which holds only the last one in the end.
        EXPECT_EQ(runner_.starts[i].bytes, setups[i]);
        EXPECT_EQ(runner_.starts[i].arguments, (std::vector<std::wstring>{L"ClientSetup", L"/VERYSILENT"}));
    }
    std::ifstream in(updateFolder_ / "ClientSetup", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              setups.back());
    // The PC stays locked until the new program starts.
    EXPECT_TRUE(window_.Messages().empty());
}

// The setup replaces the program and may end the desktop part: that end is no loss.
TEST_F(UpdateTest, ARunningSetupEndsTheDesktopPartsProtection)
{
    DesktopPartGuard guard([](const LostDesktopPart&) { ADD_FAILURE() << "a loss"; });
    client_.SetDesktopPartGuard(&guard);
    DesktopPartProcess part;
    ASSERT_TRUE(guard.Protect(part.Pid(), ":5"));
    const std::string setup = Bytes(100);
    EXPECT_EQ(ChannelTest::Push({Push(setup, Sign(setup))}),
              std::vector<std::string>{"+OK Send file completed\r\n"});
    // Protection is not just ended for this process: once a setup runs, the guard takes no new one
    // either. The kill that follows must therefore not reach the callback, which would fail the
    // test.
    EXPECT_FALSE(guard.Protect(part.Pid(), ":5"));
    part.Kill();
    // The guard is local to the test while the client lives on in the fixture, so the loop is
    // stopped and the pointer taken back before the guard goes.
    client_.Stop();
    client_.SetDesktopPartGuard(nullptr);
}

TEST_F(UpdateTest, ASetupThatFailsTheCheckChangesNothing)
{
    DesktopPartGuard guard([](const LostDesktopPart&) {});
    client_.SetDesktopPartGuard(&guard);
    DesktopPartProcess part;
    ASSERT_TRUE(guard.Protect(part.Pid(), ":5"));
    const std::string setup = Bytes(5000);
    // The same bytes without the last one, so a signature made for them fails only if the check
    // covers the full length.
    const std::string other = Bytes(4999);
    // Each refused setup is still read to its end: the checkconnect behind them gets its normal
    // answer. The signature for the year 2000 fits the bytes and is refused for its release time
    // alone.
    const std::vector<std::string> answers = ChannelTest::Push({
        Push(setup, Sign(other)),                           // signed for other bytes
        Push(setup, ""),                                    // no signature: an older service
        Push(setup, Sign(setup, "2000-01-01 00:00:00")),    // older than this program
        Push(setup, "release=2099-01-01 00:00:00|garbage"), // no signature that reads
        "servercmd checkconnect\r\n",
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"-ERR Invalid signature\r\n", "-ERR Invalid signature\r\n",
                                                 "-ERR Invalid signature\r\n", "-ERR Invalid signature\r\n",
                                                 "normal connection\r\n"}));
    client_.Stop();
    EXPECT_TRUE(runner_.starts.empty());
    EXPECT_FALSE(std::filesystem::exists(updateFolder_ / "ClientSetup"));
    EXPECT_TRUE(control_.Calls().empty());
    EXPECT_TRUE(window_.Messages().empty());
    // Protect succeeds here and fails after a setup has run, so a refused one must leave the guard
    // as it was.
    EXPECT_TRUE(guard.Protect(part.Pid(), ":5")) << "the desktop part is still protected";
    client_.SetDesktopPartGuard(nullptr);
}

TEST_F(UpdateTest, BadSizesAreRefusedAndTheChannelStaysInStep)
{
    // No bytes follow these headers, so the client must answer at once and not wait for a setup.
    // "12x" is refused as a whole and not read as 12.
    const std::vector<std::string> answers = ChannelTest::Push(
        {"servercmd updateclient 0\r\n", "servercmd updateclient abc\r\n", "servercmd updateclient -5\r\n",
         "servercmd updateclient 12x\r\n", "servercmd checkconnect\r\n"});
    EXPECT_EQ(answers, (std::vector<std::string>{"-ERR Invalid parameter\r\n", "-ERR Invalid parameter\r\n",
                                                 "-ERR Invalid parameter\r\n", "-ERR Invalid parameter\r\n",
                                                 "normal connection\r\n"}));
    client_.Stop();
    EXPECT_TRUE(runner_.starts.empty());
}

TEST_F(UpdateTest, AFolderThatCannotBeMadeDrainsTheBytesFirst)
{
    // A plain file takes the place of the parent folder, so creating "Client" below it fails
    // whatever rights the test has. The 9000 bytes already on their way must still be read, or
    // they would be taken for commands.
    std::filesystem::create_directories(updateFolder_);
    std::ofstream(updateFolder_ / "file") << "x";
    client_.SetUpdateFolder((updateFolder_ / "file" / "Client").wstring());
    const std::string setup = Bytes(9000);
    EXPECT_EQ(ChannelTest::Push({Push(setup, Sign(setup)), "servercmd checkconnect\r\n"}),
              (std::vector<std::string>{"-ERR Create folder failed\r\n", "normal connection\r\n"}));
    client_.Stop();
    EXPECT_TRUE(runner_.starts.empty());
}

TEST_F(UpdateTest, ASizeBeyondAnySetupEndsTheChannel)
{
    auto answer = std::make_shared<std::promise<std::string>>();
    auto first = std::make_shared<std::atomic<bool>>(true);
    billing_.SetChannel([=](ScriptedConnection& connection) {
        // The first channel gets the oversized header; later ones stay silent so that the
        // reconnect can be counted.
        if (!first->exchange(false)) {
            connection.WaitForClose(30s);
            return;
        }
        // Both lines go out in one write, so the reboot is already on its way when the size is
        // refused. As so many bytes cannot be skipped, what follows cannot be told from setup
        // data, and the client has to drop the channel without running it.
        connection.Write("servercmd updateclient 99999999999\r\nservercmd reboot\r\n");
        answer->set_value(connection.ReadLine().value_or("(none)"));
        connection.WaitForClose(30s);
    });
    Start();
    auto answered = answer->get_future();
    ASSERT_EQ(answered.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(answered.get(), "-ERR Invalid parameter\r\n");
    ASSERT_TRUE(WaitFor([&] { return billing_.Count("getservercmd \r\n") >= 2; })) << "the client reconnects";
    // Checked after the reconnect, when the client is done with the old channel and a reboot would
    // have been recorded.
    EXPECT_TRUE(control_.Calls().empty());
}

TEST_F(ChannelTest, ATransferCutShortIsNeitherAnsweredNorKept)
{
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto first = std::make_shared<std::atomic<bool>>(true);
    billing_.SetChannel([=](ScriptedConnection& connection) {
        if (!first->exchange(false)) {
            connection.WaitForClose(30s);
            return;
        }
        // Announces 10000 bytes but sends 4096 and closes, which leaves 5904 missing.
        connection.Write("servercmd updateclient 10000\r\n" + std::string(4096, 'x'));
        connection.Close();
    });
    Start();
    // The second channel request shows that the client has given up the broken transfer, so the
    // file check after it does not come too early.
    ASSERT_TRUE(WaitFor([&] { return billing_.Count("getservercmd \r\n") >= 2; })) << "the client reconnects";
    EXPECT_FALSE(std::filesystem::exists(updateFolder_ / "ClientSetup"));
}

TEST_F(ChannelTest, AnOverlongLineIsDroppedAsOneAnswerAndGarbageEndsTheChannel)
{
    // The first line is longer than the client keeps. It must be read up to its own line end and
    // answered once; answering piece by piece would shift the later answers.
    const auto answers = Push({"servercmd endprocess " + std::string(70000, '1') + "|\r\n",
                               "servercmd checkconnect\r\n", "hello\r\n"});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], "cmd unknown\r\n");
    EXPECT_EQ(answers[1], "normal connection\r\n") << "the answers stay paired with their commands";
    EXPECT_EQ(answers[2], "(none)") << "a line without the prefix closes the channel";
    EXPECT_TRUE(WaitFor([&] { return billing_.Count("getservercmd \r\n") >= 2; })) << "the client reconnects";
    // The process list in the overlong line must not be carried out in part.
    EXPECT_TRUE(control_.Calls().empty());
}

TEST_F(ChannelTest, ProbesASilentChannelAndFollowsTheAnnouncedPort)
{
    // A second server on a port the client was not told. The first one answers the probe in its
    // name, so the requests must go to the announced port and not to the configured one.
    FakeBilling other;
    // The script keeps its own copy: the probe thread may still run it after this test's body.
    billing_.server.SetProbeScript(
        [answer = other.server.Answer()](int) { return std::vector<ProbeAnswer>{{answer}}; });
    Start();
    ASSERT_TRUE(WaitFor([&] { return other.Count("getservercmd \r\n") == 1; }));
    EXPECT_EQ(other.Requests()[0], "updateinfo \r\n");
    EXPECT_TRUE(billing_.Requests().empty());
    // Just over five seconds without a command make the client ask on its own whether the server
    // is still there. The clock moves only after the channel request was seen, so the silence
    // counts from an open channel.
    Advance(5001ms);
    EXPECT_TRUE(WaitFor([&] { return other.Count("checkconnect \r\n") == 1; }));
    Advance(30s);
    EXPECT_TRUE(WaitFor([&] { return other.Count("updateinfo \r\n") == 2; })) << "the refresh every 30 s";
}

TEST_F(ChannelTest, LocksOnASessionEndedAtTheNextRefresh)
{
    billing_.SetReply("updateinfo", "+OK status=2&username=anna\r\n");
    Start();
    ASSERT_TRUE(WaitFor([&] { return billing_.Count("getservercmd \r\n") == 1; }));
    billing_.SetReply("updateinfo", "+OK status=1&username=\r\n");
    // The new reply alone changes nothing: the clock stands still, so the next refresh is not due
    // until Advance moves it by 30 seconds.
    EXPECT_EQ(window_.Count(WM_CLIENT_LOCK), 0u);
    Advance(30s);
    EXPECT_TRUE(WaitFor([&] { return window_.Count(WM_CLIENT_LOCK) == 1; }));
}

TEST_F(ChannelTest, LocksOnceForEachOutageLongerThanTheLimit)
{
    // Shared with the server's threads, which may outlive this test's body.
    const auto gone = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool>& serverGone = *gone;
    // An empty list means that the probe gets no answer. Together with the channel script, which
    // closes once the flag is set, it makes the server vanish and come back.
    billing_.server.SetProbeScript([gone, answer = billing_.server.Answer()](int) {
        return *gone ? std::vector<ProbeAnswer>{} : std::vector<ProbeAnswer>{{answer}};
    });
    billing_.SetChannel([gone](ScriptedConnection& connection) {
        (void)WaitFor([&] { return gone->load(); }, 30s);
        connection.Close();
    });
    Start();
    for (int outage = 1; outage <= 2; ++outage) {
        // The count equals the outage's number once the client is connected again, so each outage
        // starts from a working channel.
        ASSERT_TRUE(
            WaitFor([&] { return billing_.Count("getservercmd \r\n") == static_cast<size_t>(outage); }));
        serverGone = true;
        // The limit is at its starting value of 30 minutes: 29 must not lock, and the 2 added
        // further down make 31, which must.
        Advance(29min);
        // Two more probes mean that the loop has gone round again at the new time. Without that
        // wait, "no lock yet" could just mean that the loop had not looked.
        const int probes = static_cast<int>(billing_.server.Probes().size());
        ASSERT_TRUE(WaitFor([&] { return static_cast<int>(billing_.server.Probes().size()) >= probes + 2; }));
        EXPECT_EQ(window_.Count(WM_CLIENT_LOCK), static_cast<size_t>(outage - 1)) << "not yet";
        Advance(2min);
        ASSERT_TRUE(WaitFor([&] { return window_.Count(WM_CLIENT_LOCK) == static_cast<size_t>(outage); }));
        // The same wait once more, now to show that rounds after the lock do not send a second
        // one.
        const int later = static_cast<int>(billing_.server.Probes().size());
        ASSERT_TRUE(WaitFor([&] { return static_cast<int>(billing_.server.Probes().size()) >= later + 2; }));
        EXPECT_EQ(window_.Count(WM_CLIENT_LOCK), static_cast<size_t>(outage)) << "one lock per outage";
        // With the server back the client reconnects, which the start of the next round waits for.
        // Only then can a new outage lock again.
        serverGone = false;
    }
}

// ---------------------------------------------------------------- limits without a network

TEST_F(ServiceClientTest, WithoutAnyAddressTheDisconnectLimitStillLocks)
{
    client_.SetMainWindow(&window_);
    Start();
    // A minute per step, whenever the run loop took its start time.
    EXPECT_TRUE(WaitFor([&] {
        Advance(1min);
        return window_.Count(WM_CLIENT_LOCK) == 1;
    }));
    // Twenty more minutes, each with a real pause so that the loop can see it. The count must stay
    // at one, since the outage is still the same.
    for (int i = 0; i < 20; ++i) {
        Advance(1min);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(window_.Count(WM_CLIENT_LOCK), 1u);
}

TEST_F(ServiceClientTest, AProcessWithoutWindowsNeverLocks)
{
    // SetMainWindow was not called, so the client has no window to tell. Forty steps go past the
    // 30-minute limit, and the loop has to get through that without one.
    Start();
    for (int i = 0; i < 40; ++i) {
        Advance(1min);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(ServiceClientTest, IdleLimitAtTheLockScreenShutsDown)
{
    struct Case {
        const char* settings;
        bool lockScreenOpen;
        std::chrono::minutes elapsed;
        bool shutdown;
    };
    const Case cases[] = {
        {"checktimeidle=1&timeidlemin=10", true, 10min, true},
        {"checktimeidle=1&timeidlemin=10", true, 9min, false},
        {"checktimeidle=0&timeidlemin=10", true, 60min, false},
        {"checktimeidle=1&timeidlemin=10", false, 60min, false},
    };
    for (const Case& c : cases) {
        // Each case has its own client, so idle time and settings do not carry over. The control
        // is declared first and so outlives the client that uses it.
        RecordingPcControl control;
        CServiceClient client(billing_.server.port());
        client.SetPcControl(&control);
        client.SetClock(
            [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_.load())); });
        client.SetRetryPause(10ms);
        client.SetServerAddress(L"127.0.0.1", billing_.server.port());
        billing_.SetReply("updateinfo", std::string("+OK ") + c.settings + "\r\n");
        ASSERT_TRUE(client.Start(L"0.0.0.0", 0, false));
        std::wstring reply;
        ASSERT_EQ(client.UpdateInfo(reply), 1);
        // The idle time counts from this call, so the following Advance is the time spent at the
        // lock screen. The limit is inclusive: 10 of 10 minutes shut down, 9 do not.
        client.SetLockScreenOpen(c.lockScreenOpen);
        Advance(c.elapsed);
        if (c.shutdown) {
            EXPECT_TRUE(WaitFor([&] { return control.Count("shutdown") == 1; })) << c.settings;
        } else {
            // An absence cannot be waited for, so the loop gets 200 ms of real time, many rounds
            // at a pause of 10 ms, to do the wrong thing.
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(control.Count("shutdown"), 0u) << c.settings << " " << c.elapsed.count();
        }
        client.Stop();
    }
}

TEST_F(ServiceClientTest, AFailedIdleShutdownKeepsTheLoopRunning)
{
    // The fake records the call but reports that the shutdown failed.
    control_.shutdownResult = false;
    client_.SetMainWindow(&window_);
    billing_.SetReply("updateinfo", "+OK checktimeidle=1&timeidlemin=10\r\n");
    Start();
    std::wstring reply;
    ASSERT_EQ(client_.UpdateInfo(reply), 1);
    client_.SetLockScreenOpen(true);
    Advance(10min);
    ASSERT_TRUE(WaitFor([&] { return control_.Count("shutdown") == 1; }));
    // The clock stands still here. A loop that kept its old starting time would find the limit
    // still passed and try again in each round.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(control_.Count("shutdown"), 1u) << "the idle time counts again from the failure";
    EXPECT_TRUE(WaitFor([&] {
        // Each round adds a minute, so the second attempt comes when the limit of ten minutes is
        // reached once more.
        Advance(1min);
        return control_.Count("shutdown") == 2;
    })) << "the loop still runs";
}

// ---------------------------------------------------------------- the windows' requests

class ControlRequestTest : public ServiceClientTest {
protected:
    ~ControlRequestTest() override
    {
        std::filesystem::remove(settingsFile_);
        std::filesystem::remove(settingsFile_.string() + ".lock");
    }

    // The request as the control channel hands it over; the answer in answer_.
    long Request(uint32_t number, const std::wstring& text = {})
    {
        ControlRequest request;
        request.info = {kItemTextBoth, number, 1024, 0};
        request.text = text;
        // The context is built anew for each request, so a test can set guard_ between two of
        // them. The answer is copied whatever the result, so answer_ holds no text from an earlier
        // request.
        const long result =
            HandleControlRequest({client_, &control_, settingsFile_.wstring(), guard_}, request);
        answer_ = request.answer;
        return result;
    }
    std::wstring StoredServer() const
    {
        // The default "(none)" tells a key that was never written from one that is empty.
        return platform::ReadIniString(settingsFile_.wstring(), L"Config", L"ServerIP", L"(none)");
    }

    const std::filesystem::path settingsFile_ =
        std::filesystem::temp_directory_path() / ("vantrel-client-" + std::to_string(getpid()) + ".ini");
    std::wstring answer_;
    DesktopPartGuard* guard_ = nullptr;
};

TEST_F(ControlRequestTest, LoginFillsTheValuesTheWindowsReadBack)
{
    billing_.SetReply("login",
                      "+OK USERNAME=anna&status=2&balance=12.50&totalminute=90&leftminute=75&"
                      "membertype=Member&price=Default&starttime=1700000000&duration=00%3A15%3A00\r\n");
    Start();
    // The password itself holds a "|". The text is passed on without being taken apart, so the
    // server receives it unchanged.
    ASSERT_EQ(Request(kRequestLogin, L"anna|s|cret"), 1);
    EXPECT_EQ(billing_.Requests().back(), "login anna|s|cret\r\n") << "the window's text goes as it is";
    EXPECT_EQ(answer_.substr(0, 14), L"USERNAME=anna&");

    // Request number, result and text. Texts come back in the answer with result 1, while numbers
    // are the result itself and leave the answer empty. Numbers without a meaning of their own,
    // such as 40000, also give 1.
    const std::vector<std::tuple<uint32_t, long, std::wstring>> table = {
        {kRequestUserName, 1, L"anna"},
        {kRequestPrice, 1, L"Default"},
        {kRequestBalance, 1, L"12.50"},
        {kRequestMemberType, 1, L"Member"},
        {kRequestDuration, 1, L"00:15:00"},
        {kRequestTotalMinutes, 90, L""},
        {kRequestStartTime, 1700000000, L""},
        {kRequestMinutesLeft, 75, L""},
        {kRequestStatus, 2, L""},
        {kRequestNothing, 1, L""},
        {kRequestNothingElse, 1, L""},
        {kRequestWindowReady, 1, L""},
        {32769, 1, L""},
        {40000, 1, L""},
    };
    for (const auto& [number, result, answer] : table) {
        EXPECT_EQ(Request(number), result) << number;
        EXPECT_EQ(answer_, answer) << number;
    }
}

// The main window tells the service part when its lock screen opens and ends: the idle limit
// counts from the opening, however often the window tells it again.
TEST_F(ControlRequestTest, TheLockScreenReportStartsTheIdleTime)
{
    billing_.SetReply("updateinfo", "+OK checktimeidle=1&timeidlemin=10\r\n");
    Start();
    std::wstring reply;
    ASSERT_EQ(client_.UpdateInfo(reply), 1);
    EXPECT_EQ(Request(kRequestLockScreenShown), 1);
    Advance(5min);
    EXPECT_EQ(Request(kRequestLockScreenEnded), 1);
    // Six times the limit of ten minutes passes, but the report before has ended the idle time.
    Advance(60min);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(control_.Count("shutdown"), 0u) << "no idle rule while the session panel shows";

    EXPECT_EQ(Request(kRequestLockScreenShown), 1);
    Advance(6min);
    // The repeated report must not start the time again: 6 and 4 minutes reach the limit of 10
    // from the first report, while from this one only 4 would have passed.
    EXPECT_EQ(Request(kRequestLockScreenShown), 1);
    Advance(4min);
    EXPECT_TRUE(WaitFor([&] { return control_.Count("shutdown") == 1; }));
}

TEST_F(ControlRequestTest, TheEndOfTimeWarningIsDueOnceTheMinutesAreFew)
{
    struct Case {
        const char* settings;
        int minutesLeft;
        long result;
        const wchar_t* text;
    };
    // A warning is due from 1 minute up to the limit, and the result is the minutes left: 5 and 10
    // are due, while 11, 0 and -2 are not. The case that expects no text comes first because a
    // missing key keeps its value, so a message stays for later cases.
    const Case cases[] = {
        {"checktimeend=1&timeendmin=10", 5, 5, L""},
        {"checktimeend=1&timeendmin=10&timeendmessage=Top%20up%5Cnnow", 10, 10, L"Top up\nnow"},
        {"checktimeend=1&timeendmin=10&timeendmessage=", 11, 0, L""},
        {"checktimeend=0&timeendmin=10", 5, 0, L""},
        {"checktimeend=1&timeendmin=10", 0, 0, L""},
        {"checktimeend=1&timeendmin=10", -2, 0, L""},
    };
    Start();
    for (const Case& c : cases) {
        billing_.SetReply("updateinfo", std::string("+OK ") + c.settings +
                                            "&leftminute=" + std::to_string(c.minutesLeft) + "\r\n");
        std::wstring reply;
        ASSERT_EQ(client_.UpdateInfo(reply), 1);
        // The server must hear of a due warning once and of the others not at all; the difference
        // is taken because the list of requests grows over the cases.
        const size_t warnings = billing_.Count("notifywarning \r\n");
        EXPECT_EQ(Request(kRequestTimeEndWarning), c.result) << c.settings << " " << c.minutesLeft;
        EXPECT_EQ(answer_, c.result ? c.text : L"") << c.settings;
        EXPECT_EQ(billing_.Count("notifywarning \r\n") - warnings, c.result ? 1u : 0u) << c.settings;
    }
}

TEST_F(ControlRequestTest, RequestsTheLinkCannotSendSayWhy)
{
    // The link does not run yet.
    for (const uint32_t number :
         {kRequestLogin, kRequestCheckout, kRequestChangePassword, kRequestProductList, kRequestGiveOrder}) {
        EXPECT_EQ(Request(number, L"anna|x"), 0) << number;
        EXPECT_EQ(answer_, L"Cannot connect to the control service.") << number;
    }
    // The refresh cannot be sent either, but its result does not tell; only the stored values
    // would show it.
    EXPECT_EQ(Request(kRequestRefresh), 1) << "a refresh always answers 1";
    EXPECT_TRUE(billing_.Requests().empty());

    Start();
    billing_.SetReply("changepassword", "-ERR The old password is wrong.\r\n");
    // A refusal by the server keeps its own text, while a failed connection further down gives the
    // client's message and -1.
    EXPECT_EQ(Request(kRequestChangePassword, L"anna\told\tnew"), -3);
    EXPECT_EQ(answer_, L"The old password is wrong.");
    EXPECT_EQ(billing_.Requests().back(), "changepassword anna\told\tnew\r\n");
    client_.SetServerAddress(L"127.0.0.1", 1);
    EXPECT_EQ(Request(kRequestLogin, L"anna|x"), -1);
    EXPECT_EQ(answer_, L"Connect server failed.");
}

// The order dialog runs in the desktop part: its requests are sent by this link.
TEST_F(ControlRequestTest, TheOrderDialogsRequestsGoOnTheLink)
{
    billing_.SetReply("productgetlistall", "+OK 2\r\n1\tTea\r\n2\tCaf\xc3\xa9\r\n");
    billing_.SetReply("giveorder", "+OK Order was added successfully!\r\n");
    Start();
    EXPECT_EQ(Request(kRequestProductList), 1);
    // The answer joins the records with line breaks and leaves out the count in the reply's first
    // line. The break after the last record is what ProductLines needs to accept it.
    EXPECT_EQ(answer_, L"1\tTea\n2\tCaf\x00e9\n") << "each record line ends with its line break";
    EXPECT_EQ(Request(kRequestGiveOrder, L"Tea\t2"), 1);
    EXPECT_EQ(answer_, L"Order was added successfully!");
    EXPECT_EQ(billing_.Requests().back(), "giveorder Tea\t2\r\n");

    billing_.SetReply("productgetlistall", "-ERR Database busy.\r\n");
    billing_.SetReply("giveorder", "-ERR Stock is not enough.\r\n");
    EXPECT_EQ(Request(kRequestProductList), -3);
    EXPECT_EQ(answer_, L"Database busy.");
    EXPECT_EQ(Request(kRequestGiveOrder, L"Tea\t99"), -3);
    EXPECT_EQ(answer_, L"Stock is not enough.");
}

// ProductLines takes a record only when its line break is there. An answer cut by its size limit
// can end in half a name, such as "2\tCof", which would otherwise be offered as a product;
// dropping the tail loses one entry instead.
TEST(ProductLines, AreTheLinesEndedByALineBreak)
{
    const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> table = {
        {L"", {}},
        {L"1\tTea\n", {L"1\tTea"}},
        {L"1\tTea\n2\tCaf\x00e9\n", {L"1\tTea", L"2\tCaf\x00e9"}},
        {L"1\tTea\n2\tCof", {L"1\tTea"}}, // cut by the answer's size
        {L"2\tCof", {}},
    };
    for (const auto& [answer, lines] : table)
        EXPECT_EQ(client::ProductLines(answer), lines) << platform::ToUtf8(answer);
}

TEST_F(ControlRequestTest, CheckoutRunsTheCafesActionOnlyWhenTheSessionEnded)
{
    struct Case {
        std::string reply;
        long result;
        int status;
        size_t actions;
    };
    // Only CLIENTCHECKOUT, in any case, ends the session: the status becomes 3 and the action
    // runs. CLIENTEXIT is a success too but leaves status 2 and runs nothing, so the result alone
    // does not decide.
    const Case cases[] = {
        {"+OK CLIENTCHECKOUT\r\n", 1, 3, 1},
        {"+OK clientCheckout\r\n", 1, 3, 1},
        {"+OK CLIENTEXIT\r\n", 1, 2, 0},
        {"-ERR No session runs on this PC.\r\n", -3, 2, 0},
    };
    billing_.SetReply("updateinfo", "+OK aftercheckout=4&status=2&username=anna\r\n");
    Start();
    ASSERT_EQ(Request(kRequestRefresh), 1);
    size_t actions = 0;
    for (const Case& c : cases) {
        SessionInfo session = client_.GetSessionInfo();
        // A case that ended the session leaves status 3 behind, so the next one is put back into a
        // running session.
        session.status = 2;
        client_.SetSessionInfo(session);
        billing_.SetReply("checkout", c.reply);
        EXPECT_EQ(Request(kRequestCheckout), c.result) << c.reply;
        EXPECT_EQ(billing_.Requests().back(), "checkout anna|\r\n");
        EXPECT_EQ(client_.GetSessionInfo().status, c.status) << c.reply;
        // The control is shared by the cases, so the expected number is a running total: 1, 2, 2,
        // 2.
        actions += c.actions;
        EXPECT_EQ(control_.Count("after checkout 4"), actions) << c.reply;
    }
}

TEST_F(ControlRequestTest, TheProtectionTakesOnlyAProcessIdOfThisProgram)
{
    DesktopPartGuard guard([](const LostDesktopPart&) {});
    EXPECT_EQ(Request(kRequestProtectDesktopPart, L"123\t:5"), 0) << "no guard";
    guard_ = &guard;
    DesktopPartProcess part;
    const std::wstring pid = std::to_wstring(part.Pid());
    // The text must be digits only and fit a process id: no sign, space or rest. The number must
    // also belong to a process of this program, which is why 1 is refused although such a process
    // exists.
    for (const std::wstring& refused :
         {std::wstring(), std::wstring(L"abc"), pid + L"x", L"-" + pid, L" " + pid,
          std::wstring(L"99999999999999"), std::wstring(L"0"), std::wstring(L"1")}) {
        EXPECT_EQ(Request(kRequestProtectDesktopPart, refused + L"\t:5"), 0) << refused;
        EXPECT_EQ(Request(kRequestEndProtection, refused), 0) << refused;
    }
    EXPECT_EQ(Request(kRequestProtectDesktopPart, pid + L"\t:5"), 1);
    EXPECT_EQ(Request(kRequestEndProtection, pid), 1);
    // The tab and the display may be left out, and a process whose protection was ended can be
    // protected again.
    EXPECT_EQ(Request(kRequestProtectDesktopPart, pid), 1) << "without a display";
    guard_ = nullptr;
}

// A desktop part killed while it protects the PC: the running session is checked out (the
// café's action after it included) and the desktop part's session is logged off, once.
TEST_F(ControlRequestTest, ALostDesktopPartChecksOutAndLogsItsSessionOff)
{
    struct Case {
        const char* what;
        int status;
        int afterCheckout;
        std::string checkoutReply;
        bool sessionKnown;
        size_t checkouts;
        std::vector<std::string> actions;
        size_t logOffs;
    };
    // A checkout is asked for only when a session runs. The direct log-off is left out when the
    // checkout action 1 has run, since that one logs off itself, and when no session is known. If
    // the checkout is refused, the action does not run and the log-off is still needed.
    const Case cases[] = {
        {"in a session",
         PC_STATUS_MEMBER_SESSION,
         0,
         "+OK CLIENTCHECKOUT\r\n",
         true,
         1,
         {"after checkout 0"},
         1},
        {"on the lock screen", PC_STATUS_AVAILABLE, 0, "+OK CLIENTCHECKOUT\r\n", true, 0, {}, 1},
        {"the café logs off after a checkout",
         PC_STATUS_MEMBER_SESSION,
         1,
         "+OK CLIENTCHECKOUT\r\n",
         true,
         1,
         {"after checkout 1"},
         0},
        {"the checkout refused",
         PC_STATUS_MEMBER_SESSION,
         1,
         "-ERR No session runs on this PC.\r\n",
         true,
         1,
         {},
         1},
        {"no session known",
         PC_STATUS_MEMBER_SESSION,
         0,
         "+OK CLIENTCHECKOUT\r\n",
         false,
         1,
         {"after checkout 0"},
         0},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        billing_.SetReply("updateinfo", "+OK aftercheckout=" + std::to_string(c.afterCheckout) +
                                            "&status=2&username=anna\r\n");
        billing_.SetReply("checkout", c.checkoutReply);
        // Stands in for the current power actions during this case, so no session is really ended;
        // the old ones return at the end of the round.
        const auto power = std::make_shared<platform::RecordingPowerActions>();
        const platform::ScopedReplacement<platform::PowerActions> powerSlot(platform::CurrentPowerActions(),
                                                                            power);
        RecordingPcControl control;
        ClientControlContext context{client_, &control, settingsFile_.wstring()};
        std::wstring reply;
        ASSERT_EQ(client_.UpdateInfo(reply), 1);
        SessionInfo session = client_.GetSessionInfo();
        // The refresh has just set status 2, so the case's own status goes in after it.
        session.status = c.status;
        client_.SetSessionInfo(session);
        const size_t checkouts = billing_.Count("checkout anna|\r\n");

        LostDesktopPart lost{4321, std::nullopt};
        if (c.sessionKnown)
            lost.session = platform::InteractiveSession{"c7", 1000, L"cafe", 4242, ":0"};
        EndLostDesktopPart(context, lost);
        EXPECT_EQ(billing_.Count("checkout anna|\r\n") - checkouts, c.checkouts);
        EXPECT_EQ(control.Calls(), c.actions);
        // A vector of logOffs equal calls: with 0 it is empty, so a log-off that should not happen
        // fails the comparison as well.
        EXPECT_EQ(power->Calls(), std::vector<platform::RecordingPowerActions::Call>(
                                      c.logOffs, {platform::PowerAction::TerminateSession, "c7"}));
    }
}

TEST_F(ControlRequestTest, ANewServerIsTakenOnlyWhenItAnswersAndNoSessionRuns)
{
    // Nothing answers at the first address, so the run loop never finds a server of its own.
    client_.SetServerAddress(L"127.0.0.9", 1);
    Start();
    // The PC gets an address of its own only now, so the probes can go out.
    const platform::ScopedReplacement<platform::AddressSource> own(
        platform::LocalAddressSource(), std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{
                                            platform::ParseIpv4("127.0.0.2", 0)->sin_addr.s_addr}));
    EXPECT_EQ(Request(kRequestDiscoverServer), 0);
    EXPECT_EQ(answer_, L"");

    SessionInfo session;
    // This status also counts as a running session, so even a server that answers is refused; the
    // one after a checkout no longer stands in the way.
    session.status = PC_STATUS_TIME_LIMIT;
    client_.SetSessionInfo(session);
    EXPECT_EQ(Request(kRequestSetServer, L"127.0.0.1"), 0) << "a session runs";
    session.status = PC_STATUS_CHECKOUT;
    client_.SetSessionInfo(session);
    // An empty text, one whose second line would add a key to the settings file, a host name, and
    // an address where no server answers.
    for (const wchar_t* refused : {L"", L"127.0.0.1\r\nServerIP=10.0.0.1", L"server.example", L"127.0.0.3"}) {
        EXPECT_EQ(Request(kRequestSetServer, refused), 0) << refused;
    }
    // A refusal must leave both places alone, the settings file and the address in use.
    EXPECT_EQ(StoredServer(), L"(none)");
    std::wstring address;
    int serverPort = 0;
    client_.GetServerAddress(address, serverPort);
    EXPECT_EQ(address, L"127.0.0.9");

    EXPECT_EQ(Request(kRequestSetServer, L"127.0.0.1"), 1);
    EXPECT_EQ(StoredServer(), L"127.0.0.1");
    client_.GetServerAddress(address, serverPort);
    EXPECT_EQ(address, L"127.0.0.1");
    // The request names only an address, and the client had port 1 before. Now it holds the
    // billing server's port, so the port was found and not kept.
    EXPECT_EQ(serverPort, billing_.server.port());
    EXPECT_EQ(Request(kRequestDiscoverServer), 1);
    EXPECT_EQ(answer_, L"127.0.0.1:" + std::to_wstring(billing_.server.port()));
}

} // namespace
