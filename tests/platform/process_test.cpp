/*
 * Checks command line splitting and the starting of programs: exit codes, refused input, what a
 * child inherits, captured output and starts as another user. Small shell scripts act as probes,
 * reporting what they see through an exit code, standard output or a file in the fixture's
 * temporary folder. Some starts wait, so their exit code can be checked directly; for the others
 * the tests poll /proc or a marker file within a time limit.
 */
#include "platform/Process.h"

#include "platform/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One command line and the arguments it must split into; the program comes first.
struct SplitCase {
    const wchar_t* line;
    std::vector<std::wstring> expected;
};

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    // After the program name, backslashes are special only before a quote: the run is halved, and
    // an odd one makes the quote literal. Three and a quote in a\\\"b give a\"b; four in a\\\\"b
    // c" give a\\b c, with the quote opening a quoted part; a\\\b keeps its three. A doubled quote
    // inside quotes gives one quote and stays inside, so a"b"" c d is the single argument ab" c d.
    const std::vector<SplitCase> cases = {
        {L"prog \"a b c\" d e", {L"prog", L"a b c", L"d", L"e"}},
        {L"prog \"ab\\\"c\" \"\\\\\" d", {L"prog", L"ab\"c", L"\\", L"d"}},
        {L"prog a\\\\\\b d\"e f\"g h", {L"prog", L"a\\\\\\b", L"de fg", L"h"}},
        {L"prog a\\\\\\\"b c d", {L"prog", L"a\\\"b", L"c", L"d"}},
        {L"prog a\\\\\\\\\"b c\" d e", {L"prog", L"a\\\\b c", L"d", L"e"}},
        {L"prog a\"b\"\" c d", {L"prog", L"ab\" c d"}},
        // The program keeps its backslashes and ends at its closing quote.
        {L"\"C:\\Program Files\\x.exe\" -notification hi", {L"C:\\Program Files\\x.exe", L"-notification", L"hi"}},
        {L"C:\\dir\\x.exe\targ", {L"C:\\dir\\x.exe", L"arg"}},
        {L"\"/opt/a b/prog\"", {L"/opt/a b/prog"}},
        {L"\"/unclosed prog", {L"/unclosed prog"}},
        {L"prog \"\"", {L"prog", L""}},
        {L"prog \"unclosed arg", {L"prog", L"unclosed arg"}},
        {L"prog trailing\\", {L"prog", L"trailing\\"}},
        {L"  prog   spaced   ", {L"prog", L"spaced"}},
        {L"", {}},
        {L" \t ", {}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.expected) << c.line;
}

// GoogleTest builds a new fixture for each test, so files written by one test are not seen by
// another.
class ProcessTest : public ::testing::Test {
protected:
    std::string Read(const std::string& name) const { return folder_.Read(name); }
    // Waits (bounded) for a file that a program not waited for writes.
    std::string AwaitFile(const std::string& name) const
    {
        // The writer creates the .done marker last, so once it exists the file itself is complete.
        // After about 5 s the file is read anyway and the caller's comparison decides.
        for (int i = 0; i < 500 && !fs::exists(folder_ / (name + ".done")); ++i)
            std::this_thread::sleep_for(10ms);
        return Read(name);
    }
    std::wstring Path(const std::string& name) const { return (folder_ / name).wstring(); }

    testfs::TempFolder folder_{"process_test"};
};

TEST_F(ProcessTest, WaitsAndGivesTheExitCode)
{
    // The true in the options asks to wait for the end; only then is there an exit code to
    // compare.
    const platform::StartResult exited = platform::StartProgram({L"/bin/sh", L"-c", L"exit 3"}, {L"", true});
    EXPECT_TRUE(exited.started);
    EXPECT_GT(exited.pid, 0);
    EXPECT_EQ(exited.exitCode, 3);
    const platform::StartResult killed = platform::StartProgram({L"/bin/sh", L"-c", L"kill -9 $$"}, {L"", true});
    // A death by signal is reported the way shells do it: SIGKILL is 9, so the code is 137.
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
    // A bare name is looked up in PATH.
    EXPECT_EQ(platform::StartProgram({L"true"}, {L"", true}).exitCode, 0);
}

TEST_F(ProcessTest, RefusesWhatCannotStart)
{
    EXPECT_FALSE(platform::StartProgram({}, {}).started);
    EXPECT_FALSE(platform::StartProgram({L""}, {}).started);
    EXPECT_FALSE(platform::StartProgram({L"/nonexistent/program"}, {L"", true}).started);
    // The explicit length keeps the NUL in the string. Passed on as a C string, the argument would
    // silently shrink to "a".
    EXPECT_FALSE(platform::StartProgram({L"/bin/true", std::wstring(L"a\0b", 3)}, {L"", true}).started);
    EXPECT_FALSE(platform::StartProgram({L"/bin/true"}, {Path("missing-folder"), true}).started);
    // Cut at its NUL this folder would be "/", which exists, so the start must fail because of the
    // NUL itself.
    EXPECT_FALSE(platform::StartProgram({L"/bin/true"}, {std::wstring(L"/\0/x", 4), true}).started);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchangedAndNoShellReadsThem)
{
    // Holds separators, a command substitution and quotes. If a shell parsed the text on the way,
    // one of the touch commands could create the file "injected".
    const std::wstring hostile = L"a b; touch " + Path("injected") + L" $(touch " + Path("injected") + L") \"'`";
    // After the script, sh -c takes the next argument as $0, so the hostile text becomes $1. The
    // relative name "out" also shows that the child runs in the given folder.
    const platform::StartResult result = platform::StartProgram(
        {L"/bin/sh", L"-c", L"printf %s \"$1\" > out", L"sh", hostile}, {folder_.path().wstring(), true});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(Read("out"), "a b; touch " + (folder_ / "injected").string() + " $(touch " +
                               (folder_ / "injected").string() + ") \"'`");
    EXPECT_FALSE(fs::exists(folder_ / "injected"));
}

TEST_F(ProcessTest, ChildGetsNoOtherDescriptorsAndDefaultSignals)
{
    // A descriptor without close-on-exec, as a library might leave one.
    const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 50);
    // F_DUPFD gives the lowest free descriptor from 50 up, well clear of the standard three.
    ASSERT_GE(leaked, 50);
    // The kernel resolves /proc/self for whichever process uses the path, so in the child it shows
    // the child's own descriptors.
    const std::wstring probe = L"/proc/self/fd/" + std::to_wstring(leaked);
    struct sigaction ignore {}, previous {};
    // An ignored signal stays ignored across exec, while a handler is reset. SIG_IGN is therefore
    // the setting that a child would inherit.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &previous);

    const platform::StartResult fds =
        platform::StartProgram({L"/bin/sh", L"-c", L"test -e \"$1\"", L"sh", probe}, {L"", true});
    // The child's shell ends itself with SIGTERM: only a default disposition lets it.
    const platform::StartResult signals = platform::StartProgram({L"/bin/sh", L"-c", L"kill -TERM $$; exit 0"}, {L"", true});
    ::sigaction(SIGTERM, &previous, nullptr);
    ::close(leaked);
    // test -e exits with 1 for a missing path; 0 would mean the descriptor got through.
    EXPECT_EQ(fds.exitCode, 1);
    // SIGTERM is 15, so 143 is expected. Were it still ignored, the shell would go on to exit 0.
    EXPECT_EQ(signals.exitCode, 128 + SIGTERM);
}

TEST_F(ProcessTest, ProgramNotWaitedForIsReaped)
{
    const platform::StartResult result = platform::StartProgram({L"/bin/true"}, {});
    ASSERT_TRUE(result.started);
    const fs::path entry = "/proc/" + std::to_string(result.pid);
    // An ended child stays in /proc as a zombie until its parent collects it, so the entry
    // vanishes only if someone does that, here within about 5 s.
    for (int i = 0; i < 500 && fs::exists(entry); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(entry)) << "left as a zombie";
}

TEST_F(ProcessTest, RunForOutputReadsStandardOutput)
{
    EXPECT_EQ(platform::RunForOutput({L"/bin/sh", L"-c", L"printf 'A=1\\nB=2\\n'"}, 10s), "A=1\nB=2\n");
    // The last argument caps the output: four of the ten bytes are kept, and the call still
    // succeeds.
    EXPECT_EQ(platform::RunForOutput({L"/bin/sh", L"-c", L"printf 0123456789"}, 10s, 4), "0123");
    // A non-zero exit code discards even the output that was already written.
    EXPECT_FALSE(platform::RunForOutput({L"/bin/sh", L"-c", L"echo partial; exit 1"}, 10s));
    EXPECT_FALSE(platform::RunForOutput({L"/nonexistent/program"}, 10s));
    // Standard input is empty, so a program reading it does not hang.
    EXPECT_EQ(platform::RunForOutput({L"/bin/cat"}, 10s), "");
}

TEST_F(ProcessTest, RunForOutputKillsAProgramThatOverrunsItsTime)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::RunForOutput({L"/bin/sleep", L"30"}, 100ms));
    // The limit is loose for slow machines, yet far below the 30 s sleep, so waiting for the
    // program to end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Also when it closed its output but keeps running.
    EXPECT_FALSE(platform::RunForOutput({L"/bin/sh", L"-c", L"exec >&-; sleep 30"}, 100ms));
}

TEST(SessionEnvironment, TakesTheSessionVariablesAndFillsTheRest)
{
    using namespace std::string_literals;
    // The s suffix keeps the NULs between the entries; a plain literal would end at the first one.
    // DISPLAYX checks that names are compared whole, not by prefix.
    const std::string block = "SHELL=/bin/bash\0DISPLAY=:0\0XAUTHORITY=/run/user/1000/gdm/Xauthority\0"
                              "XDG_RUNTIME_DIR=/run/user/1000\0DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\0"
                              "HOME=/home/ann\0DISPLAYX=:9\0SECRET=x\0"s;
    // HOME comes from the block and beats the /home/other passed in, while USER is missing there
    // and is taken from the argument. SHELL, DISPLAYX and SECRET are left out.
    EXPECT_EQ(platform::SessionEnvironment(block, 1000, "ann", "/home/other"),
              (std::vector<std::string>{"DISPLAY=:0", "XAUTHORITY=/run/user/1000/gdm/Xauthority",
                                        "XDG_RUNTIME_DIR=/run/user/1000",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "HOME=/home/ann",
                                        "USER=ann", "PATH=/usr/local/bin:/usr/bin:/bin"}));
    // With nothing to copy, the runtime folder and bus address are built from the user id 1001.
    // DISPLAY and XAUTHORITY have no substitute and stay absent.
    EXPECT_EQ(platform::SessionEnvironment("", 1001, "bob", "/home/bob"),
              (std::vector<std::string>{"XDG_RUNTIME_DIR=/run/user/1001",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1001/bus", "HOME=/home/bob",
                                        "USER=bob", "PATH=/usr/local/bin:/usr/bin:/bin"}));
    // A block cut inside an entry is read as far as it goes.
    EXPECT_EQ(platform::SessionEnvironment("DISPLAY="s, 5, "c", "/c").front(), "DISPLAY=");
}

TEST_F(ProcessTest, StartsAsTheSessionUserWithTheLeadersEnvironment)
{
    // A leader process whose environment names a display.
    ::setenv("DISPLAY", ":42", 1);
    // The child inherits DISPLAY at its start and the test drops it right after, so a later ":42"
    // can only come from the leader.
    const platform::StartResult leader = platform::StartProgram({L"/bin/sleep", L"30"}, {});
    ::unsetenv("DISPLAY");
    ASSERT_TRUE(leader.started);
    // The kernel lets posix_spawn return before the new program's environment is readable.
    const std::string environ = "/proc/" + std::to_string(leader.pid) + "/environ";
    for (int i = 0; i < 500 && Read(environ).find("DISPLAY=:42") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);

    // Switching to another user needs root. Without it the start uses the test's own id, and a
    // different one must be refused below.
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid(); // nobody
    ::chmod(folder_.path().c_str(), 0777);
    // The script writes the user id with a line end, then DISPLAY without one, and touches the
    // marker last. The folder was opened to everybody so that the other user can write there.
    const platform::StartResult started = platform::StartProgramAsUser(
        {L"sh", L"-c", L"{ id -u; printf %s \"$DISPLAY\"; } > \"$1\"; touch \"$1.done\"", L"sh", Path("who")}, user,
        leader.pid);
    ::kill(leader.pid, SIGKILL);
    ASSERT_TRUE(started.started);
    EXPECT_EQ(AwaitFile("who"), std::to_string(user) + "\n:42");
    if (!root) {
        EXPECT_FALSE(platform::StartProgramAsUser({L"/bin/true"}, 65534, leader.pid).started);
    }
}

TEST_F(ProcessTest, StartAsUserRefusesBadInput)
{
    EXPECT_FALSE(platform::StartProgramAsUser({L"/bin/true"}, ::geteuid(), 0).started);
    EXPECT_FALSE(platform::StartProgramAsUser({}, ::geteuid(), ::getpid()).started);
    EXPECT_FALSE(platform::StartProgramAsUser({L"/bin/true"}, 4000000000u, ::getpid()).started);
    // A bare name that the search does not find and a full path that does not exist must both be
    // reported as not started.
    EXPECT_FALSE(platform::StartProgramAsUser({L"no-such-program-anywhere"}, ::geteuid(), ::getpid()).started);
    EXPECT_FALSE(platform::StartProgramAsUser({L"/nonexistent/program"}, ::geteuid(), ::getpid()).started);
}

} // namespace
