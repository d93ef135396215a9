/*
 * Plays the PC and console side of the service's push channels over loopback: a test opens a
 * channel, reads each "servercmd" line the service sends and writes the answer. Commands enter
 * through the server's queues, and their results are read back from those queues or from the test
 * database. A batch of commands starts with a keep-alive, which has to be answered before the
 * first command comes. The keep-alive interval runs on a counter that the tests advance by hand,
 * while read limits and answer timeouts run in real time.
 */
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "billing/PushChannels.h"
#include "billing/ServiceServer.h"
#include "billing/support/EmulatedPc.h"
#include "billing/support/LoopbackBilling.h"
#include "framework/support/TestServices.h"
#include "platform/TextCodec.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/support/DataTestDatabase.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kKeepAlive = "servercmd checkconnect\r\n";

// Declaration order matters here: the clock and the timing come before the replacement, and the
// replacement before the server, so the server starts with the test's timing and is gone before
// the old timing returns.
class PushChannel : public DataTestDatabase {
protected:
    PushChannel()
    {
        // The counter is atomic because the service reads it from its own threads while the test
        // moves it.
        timing_->now = [this] { return std::chrono::milliseconds(clockMs_.load()); };
        timing_->answerTimeout = 500ms;
        // Without the entry a channel starts with "systeminfo" alone.
        g_localDB.Execute(L"DELETE FROM table_config WHERE config_key = 'HideGameDisk'");
    }

    // The service tells PCs apart by their peer address, so each 127.0.0.x address acts as a PC of
    // its own on the one loopback interface.
    EmulatedPc Pc(const char* address) { return EmulatedPc(address, loopback_.Server().GetPort()); }
    ServerQueues& Queues() { return loopback_.Server().Queues(); }
    void OpenOperatorSession(const wchar_t* address)
    {
        loopback_.Server().Operators().Open(address,
                                            OperatorSession{.account = L"till", .group = L"Cashier"});
    }
    // Moving the clock wakes nobody: a sleeping channel sees the new time when its current wait
    // ends, at most longestWait later.
    void Advance(std::chrono::milliseconds step) { clockMs_ += step.count(); }

    // Reads the keep-alive before a batch and answers it.
    static void ExpectBatchStart(PcChannel& channel)
    {
        EXPECT_EQ(channel.ReadLine(), kKeepAlive);
        channel.Write("normal connection\r\n");
    }
    // Opens the channel and answers its first batch: systeminfo with the given name.
    PcChannel Register(const char* address, const std::string& hostname)
    {
        // The channel comes back still open and possibly in the middle of its first batch, so a
        // further command of that batch follows without another keep-alive.
        PcChannel channel = OpenChannel(Pc(address));
        ExpectBatchStart(channel);
        EXPECT_EQ(channel.ReadLine(), "servercmd systeminfo\r\n");
        channel.Write("hostname=" + hostname + "&mac=00-11&netmask=255.0.0.0&dns=1.1.1.1+8.8.8.8\r\n");
        return channel;
    }

    std::atomic<int64_t> clockMs_{1000000};
    // The short longestWait lets an idle channel look at the fake clock every 20 ms of real time,
    // well inside the 200 ms for which the tests listen.
    std::shared_ptr<PushChannelTiming> timing_ = std::make_shared<PushChannelTiming>(
        PushChannelTiming{.now = {}, .answerTimeout = 500ms, .longestWait = 20ms});
    platform::ScopedReplacement<PushChannelTiming> fakeTiming_{CurrentPushChannelTiming(), timing_};
    LoopbackBilling loopback_;
};

TEST_F(PushChannel, OpeningSendsSystemInfoFirstAndHideGameDisk)
{
    // No entry sends nothing, "0" is passed on as 0, and "2" goes out as 1, so the setting reaches
    // the PC as a plain on or off.
    for (const auto& [entry, expected] : std::vector<std::pair<const wchar_t*, std::string>>{
             {nullptr, ""}, {L"0", "servercmd hidegamedisk 0\r\n"}, {L"2", "servercmd hidegamedisk 1\r\n"}}) {
        if (entry != nullptr) {
            g_localDB.Execute(L"DELETE FROM table_config WHERE config_key = 'HideGameDisk'");
            ExecuteBound(g_localDB,
                         L"INSERT INTO table_config (config_key, config_value) VALUES ('HideGameDisk', ?)",
                         std::wstring(entry));
        }
        // Commands queued while the PC had no channel are dropped.
        ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.21"), 1, ID_SERVER_POWER), 1);
        PcChannel channel = Register("127.0.0.21", "PC21");
        // The setting belongs to the same batch as systeminfo, so no keep-alive is expected before
        // it.
        if (!expected.empty()) {
            EXPECT_EQ(channel.ReadLine(), expected);
            channel.Write("+OK\r\n");
        }
        // Silence here also proves that the power command queued before the channel opened was
        // dropped.
        EXPECT_EQ(channel.ReadLine(300ms), std::nullopt);
    }
    PcInfo pc;
    ASSERT_EQ(g_localDB.PcGetListByIp(L"127.0.0.21", pc), 1);
    EXPECT_EQ(pc.name, L"PC21");
    // The '+' that separated the two addresses in the answer is stored as a comma.
    EXPECT_EQ(pc.dns, L"1.1.1.1,8.8.8.8");
}

TEST_F(PushChannel, RunningSessionIsUnlockedAfterRegisteringUntilThePcAgrees)
{
    // The row alone makes the running session: state 2, an account and a connect time. No login
    // goes through the service.
    const int pc = AddPc(L"PC22", L"127.0.0.22", 2, L"bob");
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_conn_time = 1700000000 WHERE pc_id = ?", pc);
    PcChannel channel = Register("127.0.0.22", "PC22");
    // The unlock is not part of the opening batch; it comes in a batch of its own, once the PC is
    // registered.
    ExpectBatchStart(channel);
    EXPECT_EQ(channel.ReadLine(), "servercmd unlockui\r\n");
    channel.Write("-ERR NOTREADY\r\n");
    // A refusal leaves the unlock due, so a whole new batch follows, keep-alive included. Only the
    // "+OK" below ends the asking.
    ExpectBatchStart(channel);
    EXPECT_EQ(channel.ReadLine(), "servercmd unlockui\r\n");
    channel.Write("+OK Send CMD unlockui\r\n");
    EXPECT_EQ(channel.ReadLine(300ms), std::nullopt);

    // A PC without a session is not unlocked.
    PcChannel other = Register("127.0.0.23", "PC23");
    EXPECT_EQ(other.ReadLine(300ms), std::nullopt);
}

TEST_F(PushChannel, IdleChannelGetsKeepAliveEveryThirtyOneSeconds)
{
    PcChannel channel = Register("127.0.0.24", "PC24");
    // The silence gives the service time to finish the opening batch before the clock moves.
    EXPECT_EQ(channel.ReadLine(200ms), std::nullopt);
    for (int round = 0; round < 3; ++round) {
        // The limit is checked to the millisecond: nothing at 30999 ms, the keep-alive at 31000
        // ms.
        Advance(30999ms);
        EXPECT_EQ(channel.ReadLine(200ms), std::nullopt) << round;
        Advance(1ms);
        EXPECT_EQ(channel.ReadLine(), kKeepAlive) << round;
        channel.Write("normal connection\r\n");
        // The service takes the new check time once it has the answer.
        EXPECT_EQ(channel.ReadLine(200ms), std::nullopt);
        // A batch's own keep-alive does not move the periodic one.
        if (round == 1) {
            Advance(10s);
            ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.24"), 0, ID_SERVER_PROCESSINFO), 1);
            ExpectBatchStart(channel);
            EXPECT_EQ(channel.ReadLine(), "servercmd processinfo\r\n");
            channel.Write("1;init;/sbin/init|\r\n");
            // 10 s before the batch and 21 s after it make 31 s since the last periodic
            // keep-alive. Had the batch's own keep-alive restarted the count, the next one would
            // be due only after 41 s.
            Advance(21s);
            EXPECT_EQ(channel.ReadLine(), kKeepAlive);
            channel.Write("normal connection\r\n");
            EXPECT_EQ(channel.ReadLine(200ms), std::nullopt);
        }
    }
}

TEST_F(PushChannel, LongAnswersStayPairedWithTheirCommands)
{
    // Register is not used because this test gives systeminfo an oversized answer of its own.
    PcChannel channel = OpenChannel(Pc("127.0.0.25"));
    ExpectBatchStart(channel);
    EXPECT_EQ(channel.ReadLine(), "servercmd systeminfo\r\n");
    // An answer longer than the buffer is dropped whole: no PC is registered from its tail.
    channel.Write(std::string(5000, 'x') + "&hostname=TAIL\r\n");
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.25"), 0, ID_SERVER_PROCESSINFO), 1);
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.25"), 0, ID_SERVER_VNC_START), 1);
    // The console registered here is the one that gets the "vnc ready" line checked below.
    Queues().AddConsole(L"127.0.0.2");
    ExpectBatchStart(channel);
    EXPECT_EQ(channel.ReadLine(), "servercmd processinfo\r\n");
    std::string list;
    // The list grows past 10000 characters, twice the systeminfo answer that was dropped, and
    // still has to arrive whole: the limit on systeminfo does not hold for processinfo. The next
    // command may come only after the end of this line.
    for (int i = 0; list.size() < 10000; ++i)
        list += std::to_string(i) + ";proc;/usr/bin/proc|";
    channel.Write(list + "\r\n");
    EXPECT_EQ(channel.ReadLine(), "servercmd vnc start admin\r\n");
    channel.Write("vnc ready for admin 5901\r\n");
    EXPECT_EQ(channel.ReadLine(300ms), std::nullopt);
    EXPECT_EQ(Queues().GetProcessList(inet_addr("127.0.0.25")), platform::FromUtf8(list));
    // The PC's "vnc ready for admin 5901" is rewritten for the console with the PC's address and
    // the port. Taking the commands empties the console's queue, so the later check for an empty
    // queue sees new lines only.
    EXPECT_EQ(Queues().TakeServerCmds(inet_addr("127.0.0.2")),
              std::vector<std::wstring>{L"vnc ready 127.0.0.25|5901"});
    PcInfo none;
    EXPECT_EQ(g_localDB.PcGetListByName(L"TAIL", none), 0);

    // A peer that does not know the word is neither forwarded nor asked again.
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.25"), 0, ID_SERVER_VNC_MONITOR), 1);
    ExpectBatchStart(channel);
    EXPECT_EQ(channel.ReadLine(), "servercmd vnc monitor admin\r\n");
    channel.Write("cmd unknown\r\n");
    EXPECT_EQ(channel.ReadLine(300ms), std::nullopt);
    EXPECT_TRUE(Queues().TakeServerCmds(inet_addr("127.0.0.2")).empty());
}

TEST_F(PushChannel, BadPeersLoseOnlyTheirOwnChannel)
{
    PcChannel healthy = Register("127.0.0.26", "PC26");
    EXPECT_EQ(healthy.ReadLine(200ms), std::nullopt);

    // Silent, closed mid-line, closed before answering.
    PcChannel silent = OpenChannel(Pc("127.0.0.27"));
    EXPECT_EQ(silent.ReadLine(), kKeepAlive);
    // The peer never answers, so the 500 ms answer timeout closes the channel; 3 s leaves room for
    // a slow machine.
    EXPECT_TRUE(silent.WaitForClose(3s));

    PcChannel halfLine = OpenChannel(Pc("127.0.0.28"));
    EXPECT_EQ(halfLine.ReadLine(), kKeepAlive);
    halfLine.Write("normal connection\r\n");
    EXPECT_EQ(halfLine.ReadLine(), "servercmd systeminfo\r\n");
    // The hostname is complete but the line is not. Without its line end the answer does not
    // count, so the timeout closes the channel and no PC is registered.
    halfLine.Write("hostname=HALF&mac=");
    EXPECT_TRUE(halfLine.WaitForClose(3s));
    PcInfo none;
    EXPECT_EQ(g_localDB.PcGetListByName(L"HALF", none), 0);

    // Garbage bytes, control characters included, are only an answer.
    PcChannel garbage = OpenChannel(Pc("127.0.0.29"));
    EXPECT_EQ(garbage.ReadLine(), kKeepAlive);
    // The length is given because the bytes include a zero, at which a plain literal would end.
    // The line passes as the answer to the keep-alive, and systeminfo follows.
    garbage.Write(std::string("\x01\xff\x00zz", 5) + "\r\n");
    EXPECT_EQ(garbage.ReadLine(), "servercmd systeminfo\r\n");
    garbage.Write("hostname=EVIL%0D%0Aforged%09x&mac=%00\r\n");
    EXPECT_EQ(garbage.ReadLine(300ms), std::nullopt);
    // The escapes are decoded first, then each control character becomes one space: %0D%0A gives
    // the two spaces after EVIL and %09 the one before x.
    EXPECT_EQ(Column(L"SELECT pc_name FROM table_pc WHERE pc_ip = '127.0.0.29'"),
              std::vector<std::wstring>{L"EVIL  forged x"});

    // The channel opened before the bad peers still gets its commands. The clock has not moved, so
    // this keep-alive can only be the start of a batch.
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.26"), 0, ID_SERVER_LOCKUI), 1);
    ExpectBatchStart(healthy);
    EXPECT_EQ(healthy.ReadLine(), "servercmd lockui\r\n");
}

TEST_F(PushChannel, InstallerIsPushedWithItsSize)
{
    PcChannel channel = Register("127.0.0.31", "PC31");
    const std::filesystem::path setup = folder_.Path() / "Client" / "ClientSetup";
    // Missing: logged, nothing sent, the next command still goes.
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.31"), 0, ID_SERVER_UPDATECLIENT), 1);
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.31"), 0, ID_SERVER_LOCKUI), 1);
    ExpectBatchStart(channel);
    EXPECT_EQ(channel.ReadLine(), "servercmd lockui\r\n");
    channel.Write("+OK\r\n");

    std::filesystem::create_directories(setup.parent_path());
    // The sizes differ by one byte, so the number in the header and the bytes sent have to agree
    // exactly.
    for (const size_t size : {size_t{8192}, size_t{8193}}) {
        std::string bytes;
        // 7 and 256 share no factor, so every 256 bytes contain each byte value once, line breaks
        // and zero included. A transfer that treated the file as text would change it.
        for (size_t i = 0; i < size; ++i)
            bytes += static_cast<char>(i * 7 % 256);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the command is queued.
        std::ofstream(setup, std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.31"), 0, ID_SERVER_UPDATECLIENT), 1);
        ExpectBatchStart(channel);
        EXPECT_EQ(channel.ReadLine(), "servercmd updateclient " + std::to_string(size) + "\r\n");
        // The file follows the header line directly and has no line end of its own, so it is read
        // by count.
        EXPECT_EQ(channel.ReadBytes(size), bytes);
        channel.Write("+OK\r\n");
    }
    // The publisher's signature beside it goes in the header, its line break as "|"; one that
    // does not read is left out.
    const std::string signature = "release=2026-12-26 21:00:00\nsignature=" + std::string(86, 'A') + "==\n";
    // The second text holds a line that looks like a command. None of it may reach the channel,
    // and the installer still goes out with its size alone.
    for (const std::string& sig : {signature, std::string("release=now\nsignature=x\r\nservercmd reboot\n")}) {
        std::ofstream(setup.string() + ".sig", std::ios::binary | std::ios::trunc) << sig;
        ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.31"), 0, ID_SERVER_UPDATECLIENT), 1);
        ExpectBatchStart(channel);
        // The line break between release and signature becomes "|", and the one at the end is
        // dropped. The size is 8193 because the last file of the loop above is still in place.
        EXPECT_EQ(channel.ReadLine(), sig == signature ? "servercmd updateclient 8193 release=2026-12-26 21:00:00|signature=" +
                                                             std::string(86, 'A') + "==\r\n"
                                                       : "servercmd updateclient 8193\r\n");
        EXPECT_EQ(channel.ReadBytes(8193).value_or("").size(), 8193u);
        channel.Write("+OK\r\n");
    }
    EXPECT_EQ(channel.ReadLine(300ms), std::nullopt);
}

TEST_F(PushChannel, LogLinesReachALoggedInConsoleOnly)
{
    ASSERT_EQ(Queues().QueueLogInfo(L"first\tline\r\nforged"), 1);
    // An address without an operator session is refused at once and drops nothing.
    PcChannel stranger = OpenChannel(Pc("127.0.0.2"), "getlog \r\n");
    EXPECT_EQ(stranger.ReadLine(), "-ERR You have no permission to do this.\r\n");
    EXPECT_TRUE(stranger.WaitForClose());
    // A console's channel drops the lines that waited before it opened.
    OpenOperatorSession(L"127.0.0.2");
    PcChannel console = OpenChannel(Pc("127.0.0.2"), "getlog \r\n");
    EXPECT_EQ(console.ReadLine(300ms), std::nullopt);
    ASSERT_EQ(Queues().QueueLogInfo(L"first\tline\r\nforged"), 1);
    ExpectBatchStart(console);
    // The tab becomes one space and the "\r\n" two, so a log text cannot start a protocol line of
    // its own.
    EXPECT_EQ(console.ReadLine(), "servercmd loginfo first line  forged\r\n");
    console.Write("get loginfo\r\n");
    // A console's channel keeps the same 31 s interval as a PC's.
    Advance(31s);
    EXPECT_EQ(console.ReadLine(), kKeepAlive);
}

// A PC that keeps answering unlockui with a refusal is asked again after a pause, not in a
// tight loop.
TEST_F(PushChannel, RefusedUnlockIsAskedAgainAfterAPause)
{
    // The pause runs in real time, so the loop below measures it with the steady clock.
    timing_->batchPause = 100ms;
    const int pc = AddPc(L"PC33", L"127.0.0.33", 2, L"bob");
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_conn_time = 1700000000 WHERE pc_id = ?", pc);
    PcChannel channel = Register("127.0.0.33", "PC33");
    int asked = 0;
    const auto end = std::chrono::steady_clock::now() + 1s;
    // The limit of 1000 ends the loop early if the pause does not work.
    while (std::chrono::steady_clock::now() < end && asked < 1000) {
        ExpectBatchStart(channel);
        // The assertion leaves the test at the first wrong line; otherwise the loop would repeat
        // the failure until its time is up.
        ASSERT_EQ(channel.ReadLine(), "servercmd unlockui\r\n");
        channel.Write("-ERR NOTREADY\r\n");
        ++asked;
    }
    // About ten in the second; without the pause each round trip would ask again at once.
    EXPECT_GE(asked, 3);
    // One second at 100 ms a pause gives about ten rounds; the bounds leave room for a slow
    // machine below and for timing jitter above.
    EXPECT_LE(asked, 15);
}

// Idle channels sleep until the keep-alive is due: a queued command, a log line for a console,
// the peer's close and a stop end their waits at once.
TEST_F(PushChannel, IdleChannelsWakeForTheirQueueTheirPeersCloseAndAStop)
{
    // A wait may now outlast every read limit in this test, so whatever arrives in time was caused
    // by a wake-up and not by the end of a wait.
    timing_->longestWait = 60s;
    const in_addr_t leaving = inet_addr("127.0.0.33");
    {
        // The end of this block destroys the channel, which is how the PC leaves while the service
        // sleeps.
        PcChannel gone = Register("127.0.0.33", "PC33");
        ASSERT_TRUE(Queues().HasCommandChannel(leaving));
        EXPECT_EQ(gone.ReadLine(300ms), std::nullopt);
    }
    EXPECT_TRUE(WaitUntil([&] { return !Queues().HasCommandChannel(leaving); }, 10s))
        << "a closed channel kept its worker";

    PcChannel pc = Register("127.0.0.32", "PC32");
    OpenOperatorSession(L"127.0.0.3");
    PcChannel log = OpenChannel(Pc("127.0.0.3"), "getlog \r\n");
    // The quiet time lets the channels finish opening and go to sleep before the command is
    // queued.
    EXPECT_EQ(pc.ReadLine(300ms), std::nullopt);
    ASSERT_EQ(Queues().QueueServerCmd(inet_addr("127.0.0.32"), 0, ID_SERVER_PROCESSINFO), 1);
    ExpectBatchStart(pc);
    EXPECT_EQ(pc.ReadLine(), "servercmd processinfo\r\n");
    pc.Write("1;init;/sbin/init|\r\n");

    ASSERT_EQ(Queues().QueueLogInfo(L"a line"), 1);
    ExpectBatchStart(log);
    EXPECT_EQ(log.ReadLine(), "servercmd loginfo a line\r\n");
    log.Write("get loginfo\r\n");

    // A console whose operator logged out keeps its channel open, without lines.
    OpenOperatorSession(L"127.0.0.4");
    PcChannel other = OpenChannel(Pc("127.0.0.4"), "getlog \r\n");
    EXPECT_EQ(other.ReadLine(300ms), std::nullopt);
    // Logging out ends the session but not the connection: the channel stays open and silent until
    // the stop.
    loopback_.Server().Operators().Close(L"127.0.0.4");
    ASSERT_EQ(Queues().QueueLogInfo(L"another line"), 1);
    EXPECT_EQ(other.ReadLine(300ms), std::nullopt);
    // The three channels are idle at this point, so their closing shows that the stop reaches
    // sleeping ones too.
    loopback_.Server().Stop();
    EXPECT_TRUE(pc.WaitForClose());
    EXPECT_TRUE(log.WaitForClose());
    EXPECT_TRUE(other.WaitForClose());
}

} // namespace
