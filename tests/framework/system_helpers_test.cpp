#include "framework/FirewallHelper.h"
#include "framework/Md5.h"
#include "framework/NetworkHelpers.h"
#include "framework/SystemHelpers.h"
#include "platform/InteractiveUser.h"
#include "platform/LocalAddresses.h"
#include "platform/MachineInfo.h"
#include "platform/PowerActions.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/support/Loopback.h"
#include "platform/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Call = platform::RecordingPowerActions::Call;

bool IsLowerHex(const std::wstring& text, size_t length)
{
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswdigit(c) || (c >= L'a' && c <= L'f'); });
}

// Waits (bounded) for a marker file that a program not waited for writes last.
bool AwaitFile(const fs::path& path)
{
    // At most 500 rounds of 10 ms, about 5 seconds. The last look after the loop decides the
    // result.
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(10ms);
    return fs::exists(path);
}

// Runs the helpers as if the program lived in a folder of its own.
class SystemHelpersTest : public ::testing::Test {
protected:
    // The path names a file that is not created here; a test that needs it to run writes it first.
    // The folder is a member, so it exists before SetUp and outlasts TearDown.
    void SetUp() override { platform::OverrideExecutablePath((folder_ / "Vantrel").wstring()); }
    void TearDown() override { platform::OverrideExecutablePath(L""); }
    std::wstring Wide(const fs::path& path) const { return path.wstring(); }

    testfs::TempFolder folder_{"system_helpers"};
};

TEST_F(SystemHelpersTest, RunProcessSplitsTheTextAndStartsInTheProgramFolder)
{
    fs::create_directories(folder_ / "sub dir");
    // The shell gets its script as one argument and the last text as $0, which printf writes
    // without a newline. Reading both files from the program folder shows where the relative names
    // landed. They are read at once, so the call must not return before the program has ended.
    EXPECT_TRUE(RunProcess(L"/bin/sh -c \"pwd > here; printf %s \\\"$0\\\" > arg\" \"a \\\"quoted\\\" b\"", L"", true));
    EXPECT_EQ(folder_.Read("here"), folder_.path().string() + "\n");
    EXPECT_EQ(folder_.Read("arg"), "a \"quoted\" b");

    // A quoted program name is accepted, and the given folder takes the place of the program
    // folder as the working folder.
    EXPECT_TRUE(RunProcess(L"\"/bin/sh\" -c \"pwd > here\"", Wide(folder_ / "sub dir"), true, true));
    EXPECT_EQ(folder_.Read("sub dir/here"), (folder_ / "sub dir").string() + "\n");

    // An empty text and a program that does not exist are both reported as false.
    EXPECT_FALSE(RunProcess(L"", L"", true));
    EXPECT_FALSE(RunProcess(L"/nonexistent/program -x", L"", true));
    // Shell syntax in the text is no command of its own.
    EXPECT_TRUE(RunProcess(L"/bin/echo x; touch injected", L"", true));
    EXPECT_FALSE(fs::exists(folder_ / "injected"));
}

TEST_F(SystemHelpersTest, SeesTheClientProgramByItsFileNameInAnyCase)
{
    // A real client may already be running on the machine; then the final check for none cannot be
    // made.
    const bool before = IsClientProgramRunning();
    // A copy of sleep gives a harmless process whose file name differs from the usual one in case
    // only.
    fs::copy_file("/bin/sleep", folder_ / "vantrelCLIENT");
    const platform::StartResult client = platform::StartProgram({Wide(folder_ / "vantrelCLIENT"), L"30"});
    ASSERT_TRUE(client.started);
    EXPECT_TRUE(IsClientProgramRunning());
    ::kill(client.pid, SIGKILL);
    const fs::path entry = "/proc/" + std::to_string(client.pid);
    // The /proc entry of a killed process stays until it has been reaped, so the second look waits
    // up to about 5 seconds for it to vanish.
    for (int i = 0; i < 500 && fs::exists(entry); ++i)
        std::this_thread::sleep_for(10ms);
    if (!before) {
        EXPECT_FALSE(IsClientProgramRunning());
    }
}

TEST_F(SystemHelpersTest, CopyFolderCopiesTheFolderIntoTheDestination)
{
    fs::create_directories(folder_ / "tightvnc" / "sub");
    folder_.Write("tightvnc/a.txt", "new");
    folder_.Write("tightvnc/sub/b.txt", "deep");
    // The link leads back to the folder it is in. A copy that followed it would go round in
    // circles, so it has to arrive as a link.
    fs::create_directory_symlink(folder_ / "tightvnc", folder_ / "tightvnc" / "loop");
    fs::create_directories(folder_ / "ThirdParty" / "tightvnc");
    // An older file of the same name is already there, so the first copy has to overwrite as well.
    folder_.Write("ThirdParty/tightvnc/a.txt", "old");

    // The slash at the end leaves the path without a last name, yet the copy must still land in
    // "ThirdParty/tightvnc".
    ASSERT_TRUE(CopyFolder(Wide(folder_ / "tightvnc") + L"/", Wide(folder_ / "ThirdParty")));
    EXPECT_EQ(folder_.Read("ThirdParty/tightvnc/a.txt"), "new");
    EXPECT_EQ(folder_.Read("ThirdParty/tightvnc/sub/b.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(folder_ / "ThirdParty" / "tightvnc" / "loop"));

    // Again over the first copy: files and links are replaced.
    folder_.Write("tightvnc/a.txt", "newer");
    ASSERT_TRUE(CopyFolder(Wide(folder_ / "tightvnc"), Wide(folder_ / "ThirdParty")));
    EXPECT_EQ(folder_.Read("ThirdParty/tightvnc/a.txt"), "newer");
    EXPECT_TRUE(fs::is_symlink(folder_ / "ThirdParty" / "tightvnc" / "loop"));

    // Neither level of this destination exists yet; both have to be made.
    ASSERT_TRUE(CopyFolder(Wide(folder_ / "tightvnc"), Wide(folder_ / "new" / "place")));
    EXPECT_EQ(folder_.Read("new/place/tightvnc/a.txt"), "newer");

    EXPECT_FALSE(CopyFolder(Wide(folder_ / "missing"), Wide(folder_ / "ThirdParty")));
    // A text that is no valid Unicode is refused, not thrown.
    EXPECT_FALSE(CopyFolder(Wide(folder_.path()) + L"/\xD800", Wide(folder_ / "ThirdParty")));
    // The source has to be a folder; a plain file is refused.
    EXPECT_FALSE(CopyFolder(Wide(folder_ / "tightvnc" / "a.txt"), Wide(folder_ / "ThirdParty")));
    // Into itself: refused before anything is made.
    EXPECT_FALSE(CopyFolder(Wide(folder_ / "tightvnc"), Wide(folder_ / "tightvnc" / "sub")));
    EXPECT_FALSE(fs::exists(folder_ / "tightvnc" / "sub" / "tightvnc"));
}

TEST(BuildRecords, ReadAsTheCompilerWritesThem)
{
    // The compiler pads a day below 10 with a space, so "Jan  2 2024" has 11 characters and gives
    // 20240102, while "Jan 2 2024" with one space is refused. A leading zero is accepted too.
    // Unreadable input gives empty text. The build date does not depend on the time: "13:5:09"
    // empties the release time and leaves 20240102.
    struct {
        const char* date;
        const char* time;
        const wchar_t* release;
        const wchar_t* build;
    } cases[] = {
        {"Jan  2 2024", "13:05:09", L"2024-01-02 13:05:09", L"20240102"},
        {"Dec 31 1999", "00:00:00", L"1999-12-31 00:00:00", L"19991231"},
        {"Sep 09 2025", "23:59:59", L"2025-09-09 23:59:59", L"20250909"},
        {"Foo  2 2024", "13:05:09", L"", L""},
        {"Jan 2 2024", "13:05:09", L"", L""},
        {"Jan  2 2024", "13:5:09", L"", L"20240102"},
        {"Jan 32 2024", "13:05:09", L"", L""},
        {"", "", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatReleaseTime(c.date, c.time), c.release) << c.date;
        EXPECT_EQ(FormatBuildDate(c.date), c.build) << c.date;
    }
    EXPECT_EQ(GetReleaseTime(), FormatReleaseTime(platform::BuildDateRecord(), platform::BuildTimeRecord()));
    EXPECT_EQ(GetBuildDate(), FormatBuildDate(platform::BuildDateRecord()));
    // The comparisons above would also hold for two empty texts; the length shows that the real
    // record was read.
    EXPECT_EQ(GetBuildDate().size(), 8u);
}

TEST(MachineIdentity, IdsAndTheSystemLine)
{
    // 0 asks for the processor's id, 1 for the volume's and 3 for the two combined.
    const std::wstring cpu = GetMachineId(0);
    const std::wstring volume = GetMachineId(1);
    const std::wstring both = GetMachineId(3);
    for (const std::wstring* id : {&cpu, &volume, &both})
        EXPECT_TRUE(IsLowerHex(*id, 16)) << *id;
    EXPECT_EQ(cpu, GetMd5Text(GetCpuIdText()).substr(0, 16));
    // The combined id hashes the two 16-digit ids joined into 32 characters, processor first, and
    // keeps the first 16 digits. Swapping the order would give another id.
    EXPECT_EQ(both, GetMd5Text(cpu + volume).substr(0, 16));
    EXPECT_NE(both, cpu);
    EXPECT_NE(both, volume);
    // 7 gives the same id as 1, and asking for 3 again gives the same text as before.
    EXPECT_EQ(GetMachineId(7), volume);
    EXPECT_EQ(GetMachineId(3), both);
    EXPECT_EQ(GetOsVersionText(),
              platform::OsVersionText() + L", PageSize " + std::to_wstring(::sysconf(_SC_PAGESIZE)) + L", " + both);
}

TEST(Privileges, DebugPrivilegeOnlyWhenPrivileged)
{
    // An ordinary user can check the refusal only; the rest needs root, which can also give up its
    // rights.
    if (::geteuid() != 0) {
        EXPECT_FALSE(EnableDebugPrivilege());
        return;
    }
    EXPECT_TRUE(EnableDebugPrivilege());
    // The same program as an ordinary user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed first, because after setuid the process may no longer change it. The
    // child reports through its exit code: 0 for the expected refusal, 1 for a privilege granted,
    // 2 when the rights could not be dropped. It leaves by _exit so that it does not run the test
    // program's own exit steps.
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(EnableDebugPrivilege() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A desktop session of this test's own user, led by a process whose environment names a display.
class InteractiveUserTest : public SystemHelpersTest {
protected:
    void SetUp() override
    {
        SystemHelpersTest::SetUp();
        ::setenv("DISPLAY", ":42", 1);
        // The display is set around this start only. The test's own environment has none
        // afterwards, so a program that later shows ":42" must have got it through the session.
        leader_ = platform::StartProgram({L"/bin/sleep", L"30"});
        ::unsetenv("DISPLAY");
        ASSERT_TRUE(leader_.started);
        // The kernel lets posix_spawn return before the new program's environment is readable.
        const std::string environ = "/proc/" + std::to_string(leader_.pid) + "/environ";
        for (int i = 0; i < 500 && folder_.Read(environ).find("DISPLAY=:42") == std::string::npos; ++i)
            std::this_thread::sleep_for(10ms);
        // The user is the test's own, so that its own process counts as one of the session's.
        session_ = platform::InteractiveSession{"c7", ::geteuid(), L"tester", leader_.pid};
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp failed. Without the check a pid of 0 or
        // below could signal a whole group of processes.
        if (leader_.started)
            ::kill(leader_.pid, SIGKILL);
        SystemHelpersTest::TearDown();
    }
    // The result has to be kept in a named variable for as long as the session is needed; a
    // discarded one is destroyed at once. An empty optional stands for nobody being logged in.
    platform::ScopedReplacement<platform::SessionSource> UseSession(std::optional<platform::InteractiveSession> session)
    {
        return {platform::InteractiveSessionSource(), std::make_shared<platform::FixedSession>(std::move(session))};
    }

    platform::StartResult leader_;
    platform::InteractiveSession session_;
};

TEST_F(InteractiveUserTest, NamesTheSessionUser)
{
    {
        const auto scope = UseSession(session_);
        InteractiveUserToken token;
        ASSERT_TRUE(GetInteractiveUserToken(token));
        EXPECT_EQ(token.uid, ::geteuid());
        EXPECT_EQ(token.userName, L"tester");
        EXPECT_EQ(token.sessionId, "c7");
        EXPECT_EQ(token.sessionLeader, leader_.pid);
        EXPECT_TRUE(IsInteractiveUserProcess(::getpid()));
        // Process id 0 is refused even while a session exists.
        EXPECT_FALSE(IsInteractiveUserProcess(0));
    }
    {
        platform::InteractiveSession other = session_;
        // The process stays the same and just the session's user differs, so the answer must come
        // from comparing the two.
        other.uid = ::geteuid() + 1;
        const auto scope = UseSession(other);
        EXPECT_FALSE(IsInteractiveUserProcess(::getpid()));
    }
    {
        // With nobody logged in, the lookup, the process check and both ways of starting a program
        // all report false.
        const auto scope = UseSession(std::nullopt);
        InteractiveUserToken token;
        EXPECT_FALSE(GetInteractiveUserToken(token));
        EXPECT_FALSE(IsInteractiveUserProcess(::getpid()));
        EXPECT_FALSE(RunAsInteractiveUser(L"/bin/true"));
        EXPECT_FALSE(LaunchUserNotification(L"hello"));
    }
}

TEST_F(InteractiveUserTest, RunsInTheSessionWithItsDisplay)
{
    const auto scope = UseSession(session_);
    const fs::path out = folder_ / "display";
    // After splitting, the shell runs printf with its own $DISPLAY and then touches the marker.
    // The single quotes keep the output path whole for the shell.
    ASSERT_TRUE(RunAsInteractiveUser(L"/bin/sh -c \"printf %s \\\"$DISPLAY\\\" > '" + Wide(out) + L"'; touch '" +
                                     Wide(out) + L".done'\""));
    ASSERT_TRUE(AwaitFile(out.string() + ".done"));
    // The marker exists only after printf has finished, so the file is complete here.
    EXPECT_EQ(folder_.Read(out), ":42");

    // 10 characters of command and 4095 of argument make 4105, which is refused although the
    // program exists.
    EXPECT_FALSE(RunAsInteractiveUser(L"/bin/true " + std::wstring(4095, L'x')));
    EXPECT_FALSE(RunAsInteractiveUser(L""));
}

TEST_F(InteractiveUserTest, NotificationTextStaysOneArgument)
{
    // The "program" records the arguments it was started with.
    const fs::path program = folder_ / "Vantrel";
    // Writes one line for each argument, so a text split in two would show as an extra line. The
    // marker follows once the list is complete.
    folder_.Write(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\ntouch \"$(dirname \"$0\")/args.done\"\n");
    // Without the execute permission the script could not be started.
    fs::permissions(program, fs::perms::owner_all);
    const auto scope = UseSession(session_);
    // The text holds what could break it apart: quotes, something that looks like another option,
    // and a shell command.
    ASSERT_TRUE(LaunchUserNotification(L"PC-7 \" -soundpath=/x \"$(reboot)"));
    ASSERT_TRUE(AwaitFile(folder_ / "args.done"));
    // Two lines mean two arguments. The quotes are kept, and $(reboot) is still plain text, so no
    // shell has read it.
    EXPECT_EQ(folder_.Read("args"), "-notification\nPC-7 \" -soundpath=/x \"$(reboot)\n");
}

TEST_F(InteractiveUserTest, ExitWindowsSessionGoesThroughThePowerActions)
{
    // Records the requests, so nothing really shuts down while the test runs.
    const auto power = std::make_shared<platform::RecordingPowerActions>();
    const platform::ScopedReplacement<platform::PowerActions> powerScope(platform::CurrentPowerActions(), power);
    {
        const auto scope = UseSession(session_);
        // 0 ends the session, 1 switches off and 2 restarts; 3 and -1 are outside the range and
        // refused.
        EXPECT_TRUE(ExitWindowsSession(0));
        EXPECT_TRUE(ExitWindowsSession(1));
        EXPECT_TRUE(ExitWindowsSession(2));
        EXPECT_FALSE(ExitWindowsSession(3));
        EXPECT_FALSE(ExitWindowsSession(-1));
    }
    {
        const auto scope = UseSession(std::nullopt);
        // Ending a session needs one, so 0 is refused when nobody is logged in.
        EXPECT_FALSE(ExitWindowsSession(0));
    }
    // Comparing the whole list also shows that the refused calls reached no power action.
    EXPECT_EQ(power->Calls(), (std::vector<Call>{{platform::PowerAction::TerminateSession, "c7"},
                                                 {platform::PowerAction::PowerOff, ""},
                                                 {platform::PowerAction::Reboot, ""}}));
}

TEST_F(SystemHelpersTest, FirewallStandInOnlyLogs)
{
    // The result is 0 for a full path, for no path, and for a text with a lone surrogate, which is
    // no valid Unicode.
    EXPECT_EQ(SetFirewallExceptionAll(true, L"/opt/vantrel/ThirdParty/tightvnc/tvnserver.exe"), 0);
    EXPECT_EQ(SetFirewallException(L"", false, 2), 0);
    EXPECT_EQ(SetFirewallException(L"/opt/\xD800.exe", true, 1), 0);
    std::string log;
    // The lines may be spread over several log files, so all are joined before counting.
    for (const auto& entry : fs::directory_iterator(folder_ / "Log"))
        log += folder_.Read(entry.path());
    const std::string line = "Authorized application tvnserver is enabled in the firewall.";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_NE(log.find("Authorized application Vantrel is enabled in the firewall."), std::string::npos);
}

// Own addresses come from an injected source.
class NetworkHelpersTest : public ::testing::Test {
protected:
    // inet_addr gives the addresses in network byte order, the form IsLocalIp is also called with
    // below. The caller keeps the result for as long as the addresses should count as the
    // machine's own.
    platform::ScopedReplacement<platform::AddressSource> UseAddresses(std::vector<const char*> dotted)
    {
        std::vector<in_addr_t> addresses;
        for (const char* text : dotted)
            addresses.push_back(inet_addr(text));
        return {platform::LocalAddressSource(), std::make_shared<platform::FixedAddresses>(addresses)};
    }
};

TEST_F(NetworkHelpersTest, PicksAndRecognisesOwnAddresses)
{
    const struct {
        std::vector<const char*> own;
        const wchar_t* chosen;
    } cases[] = {
        {{"10.0.0.5", "192.168.1.20"}, L"192.168.1.20"},
        {{"10.0.0.5", "172.16.0.1"}, L"10.0.0.5"},
        {{"224.0.0.9", "223.255.255.1"}, L"223.255.255.1"},
        {{"191.255.0.1"}, L"191.255.0.1"},
        {{}, L""},
    };
    for (const auto& c : cases) {
        const auto scope = UseAddresses(c.own);
        EXPECT_EQ(GetLocalIpAddress(), c.chosen);
    }
    const auto scope = UseAddresses({"10.0.0.5", "192.168.1.20"});
    EXPECT_TRUE(IsLocalHostAddress(L"127.0.0.1"));
    EXPECT_TRUE(IsLocalHostAddress(L"10.0.0.5"));
    EXPECT_FALSE(IsLocalHostAddress(L"10.0.0.6"));
    EXPECT_FALSE(IsLocalHostAddress(L" 10.0.0.5"));
    EXPECT_FALSE(IsLocalHostAddress(L"127.0.1.1"));
    EXPECT_FALSE(IsLocalHostAddress(L""));
    EXPECT_TRUE(IsLocalIp(inet_addr("192.168.1.20")));
    EXPECT_FALSE(IsLocalIp(inet_addr("127.0.0.1")));
}

// A UDP receiver on loopback that stands in for the broadcast address.
class WakeOnLanTest : public NetworkHelpersTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::BindSocket(receiver_.get(), loopback::Address("127.0.0.1")));
        // The port is read after binding, when the socket has its final number.
        target_ = WakeOnLanTarget{inet_addr("127.0.0.1"), loopback::PortOf(receiver_.get())};
    }
    // The packets that arrived, with their senders; waits at most a second for the first.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Received()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> packets;
        // The first round waits up to 1000 ms and later ones not at all, so it collects what is
        // already queued. The cap of 16 ends the loop even if packets keep coming.
        for (auto wait = 1000ms; packets.size() < 16 && platform::WaitReadable(receiver_.get(), wait) == 1; wait = 0ms) {
            // Larger than the 108 bytes expected, so a packet that is too long shows up in the
            // comparison and is not cut to fit.
            std::vector<uint8_t> bytes(512);
            sockaddr_in from{};
            const ptrdiff_t got = platform::ReceiveDatagram(receiver_.get(), bytes.data(), bytes.size(), from);
            if (got < 0)
                break;
            bytes.resize(static_cast<size_t>(got));
            packets.emplace_back(platform::AddressText(from.sin_addr), bytes);
        }
        return packets;
    }
    static std::vector<uint8_t> Packet(std::array<uint8_t, 6> mac)
    {
        // Six bytes of 0xFF and 16 copies of the 6-byte address make 102 bytes; zeros fill the
        // rest up to 108.
        std::vector<uint8_t> packet(6, 0xFF);
        for (int i = 0; i < 16; ++i)
            packet.insert(packet.end(), mac.begin(), mac.end());
        packet.resize(108, 0);
        return packet;
    }

    platform::Socket receiver_ = platform::CreateUdpSocket();
    WakeOnLanTarget target_;
};

TEST_F(WakeOnLanTest, SendsThePacketFromEachOwnAddress)
{
    const auto scope = UseAddresses({"127.0.0.1", "127.0.0.2"});
    ASSERT_TRUE(SendWakeOnLan(L"01:23:45:67:89:AB", target_));
    const auto packets = Received();
    // One packet for each own address, with the senders in the order of the list.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].first, "127.0.0.1");
    EXPECT_EQ(packets[1].first, "127.0.0.2");
    for (const auto& [from, bytes] : packets)
        EXPECT_EQ(bytes, Packet({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB})) << from;
}

TEST_F(WakeOnLanTest, ReadsTheTextAsTheFormatDoes)
{
    const auto scope = UseAddresses({"127.0.0.1"});
    // In "1FF:02:03:04:05:6" the first number, 0x1FF, keeps its low byte 0xFF, and the single 6
    // becomes 0x06. The text still has the usual 17 characters, while a text of 16 is refused in
    // the next test.
    const struct {
        const wchar_t* text;
        std::array<uint8_t, 6> mac;
    } cases[] = {
        {L"aa:bb:cc:dd:ee:ff", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        // The form the system's own adapter texts take.
        {L"01-23-45-67-89-AB", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}},
        // The low byte of a longer number.
        {L"1FF:02:03:04:05:6", {0xFF, 0x02, 0x03, 0x04, 0x05, 0x06}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SendWakeOnLan(c.text, target_));
        const auto packets = Received();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].second, Packet(c.mac));
    }
}

TEST_F(WakeOnLanTest, AddressThatIsNoMacSendsNothing)
{
    const auto scope = UseAddresses({"127.0.0.1"});
    // Wrong lengths, numbers that are not hexadecimal, mixed separators.
    for (const wchar_t* text : {L"0123456789AB", L"01:23:45:67:89:AB:", L"", L"01:23:45:67:89:A",
                                L"zz:zz:zz:zz:zz:zz", L"01:23-45:67:89:AB", L"01.23.45.67.89.AB"})
        EXPECT_FALSE(SendWakeOnLan(text, target_)) << text;
    // No waiting is needed, as the calls have returned and a packet sent over loopback would
    // already be queued.
    EXPECT_EQ(platform::WaitReadable(receiver_.get(), 0ms), 0);
}

TEST(PortOwnerHelpers, NameTheListenerOfALoopbackPort)
{
    const platform::Socket listener = platform::ListenTcp(loopback::Address("127.0.0.1"), false, 1);
    ASSERT_TRUE(listener.valid());
    const uint16_t port = loopback::PortOf(listener.get());
    const std::wstring exe = fs::read_symlink("/proc/self/exe").wstring();

    EXPECT_EQ(GetPortOwnerPid(port, true), static_cast<uint32_t>(::getpid()));
    // The listener is a TCP one, so asking for the same number with false finds no owner and gives
    // 0.
    EXPECT_EQ(GetPortOwnerPid(port, false), 0u);
    // This helper cuts the path at 259 characters, while GetPortOwner below gives the whole of it.
    // The two differ only for a longer path.
    EXPECT_EQ(GetPortOwnerPath(port), exe.substr(0, 259));
    std::wstring path = L"unchanged";
    uint32_t pid = 0;
    EXPECT_TRUE(GetPortOwner(port, &path, &pid));
    EXPECT_EQ(pid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(path, exe);
    // Both outputs are optional, so a caller can pass null for what it does not need.
    EXPECT_TRUE(GetPortOwner(port, nullptr, nullptr));

    // Port 1 on loopback: nobody listens there in a test machine.
    path = L"unchanged";
    // A port without an owner is still a successful answer: the pid becomes 0 and the path keeps
    // its old text. A caller has to look at the pid before it uses the path.
    EXPECT_TRUE(GetPortOwner(1, &path, &pid));
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(path, L"unchanged");
    EXPECT_EQ(GetPortOwnerPath(1), L"");
}

} // namespace
