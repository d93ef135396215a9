/*
 * Checks how a command line selects a mode and which system actions InitInstance then takes, in
 * which order and with which exit code. RecordingApp replaces the overridable steps of
 * CWinAppBasic: each recorded step appends a text to one list, and a few public fields script the
 * answers, so a whole run compares as a single sequence without touching a real service. The
 * instance mark is tested with a forked process instead, because it is held per process. The last
 * test overrides the upgrade step alone to see which arguments reach it.
 */
#include "framework/Version.h"
#include "framework/WinAppBasic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "framework/ServiceControl.h"
#include "platform/TextCodec.h"

namespace {

using Calls = std::vector<std::wstring>;

TEST(AppMode, ParsesTheCommandLine)
{
    // The option must come first and its case is ignored. -restart, -dump and -Upgrade still match
    // with a further argument, and the first two even with a suffix, as in -restartX. -start and
    // -service count only when alone: "-start foo" falls back to Desktop, as does an empty command
    // line.
    const std::pair<std::vector<std::wstring>, AppMode> cases[] = {
        {{L"-START"}, AppMode::Start},
        {{L"-stop"}, AppMode::Stop},
        {{L"-restart", L"now"}, AppMode::Restart},
        {{L"-restartX"}, AppMode::Restart},
        {{L"-start", L"foo"}, AppMode::Desktop},
        {{L"-dumpX", L"1"}, AppMode::Dump},
        {{L"-Upgrade", L"x"}, AppMode::Upgrade},
        {{L"x", L"-Upgrade"}, AppMode::Desktop},
        {{L"/?"}, AppMode::Usage},
        {{L"-Uninstall"}, AppMode::Uninstall},
        {{L"-update"}, AppMode::Update},
        {{L"-service"}, AppMode::Service},
        {{L"-service", L"x"}, AppMode::Desktop},
        {{}, AppMode::Desktop},
    };
    for (const auto& [arguments, mode] : cases) {
        SCOPED_TRACE(platform::ToUtf8(JoinCommandLine(arguments)));
        EXPECT_EQ(ParseAppMode(arguments), mode);
    }
    EXPECT_TRUE(IsCommandLineOption(L"-INSTALL", L"-install"));
    // The whole argument must match: trailing text inside the same argument makes it a different
    // option.
    EXPECT_FALSE(IsCommandLineOption(L"-install now", L"-install"));
}

// Records what each mode asks of the system, in order.
class RecordingApp : public CWinAppBasic {
public:
    Calls calls;
    bool connects = true;
    // The reply to each control command; 0 counts as a failure and leads to exit code 1.
    long answer = 1;
    int instancesFor = 0; // how many more checks see another instance

protected:
    // False in dump mode alone; the -dump row below expects that run to end with exit code 0 and
    // nothing recorded.
    bool InstallCrashHandler() override { return Mode() != AppMode::Dump; } // no handler in the test process
    void UninstallProgram() override { calls.push_back(L"uninstall program"); }
    void ExitRunningDesktop() override { calls.push_back(L"exit desktop"); }
    bool InitDesktop() override
    {
        calls.push_back(L"desktop");
        return true;
    }
    // Ten characters are enough to tell the usage text, which begins with "-uninstall", from the
    // version text, and they keep the table independent of the remaining wording.
    void ShowUsage(const std::wstring& text) override { calls.push_back(L"usage " + text.substr(0, 10)); }
    void ReportFailure(const std::wstring& text) override { calls.push_back(L"failure " + text); }
    void ReportProgress(const std::wstring& text) override { calls.push_back(L"progress " + text.substr(0, 7)); }
    bool IsAnotherInstanceRunning() override
    {
        calls.push_back(L"instance check");
        // Counts down after the comparison: with 2 the answers are true, true, false, so a waiting
        // loop makes three checks. Below zero the answer stays false.
        return instancesFor-- > 0;
    }
    bool ConnectControl() override
    {
        calls.push_back(L"connect");
        return connects;
    }
    long SendControlCommand(uint32_t command) override
    {
        calls.push_back(L"send " + std::to_wstring(command));
        return answer;
    }
    void DisconnectControl() override { calls.push_back(L"disconnect"); }
    bool UninstallService() override
    {
        calls.push_back(L"uninstall service");
        return true;
    }
    bool RemoveAutostartEntry() override
    {
        calls.push_back(L"remove autostart");
        return true;
    }
    int RunService() override
    {
        calls.push_back(L"run service");
        // The -service row expects exit code 0 although this returns 1, so the value is not handed
        // on as the exit code.
        return 1;
    }
    void Pause(std::chrono::milliseconds duration) override
    {
        // Records the wait without sleeping, so even the uninstall wait that runs to its limit
        // costs no real time.
        calls.push_back(L"pause " + std::to_wstring(duration.count()));
    }
};

// Built in the format SendControlCommand records, so the table rows compare equal to the recorded
// texts.
const std::wstring kStop = L"send " + std::to_wstring(CMD_SERVICES_STOP);
const std::wstring kStart = L"send " + std::to_wstring(CMD_SERVICES_START);

TEST(WinAppBasic, RunsEachModeInItsOrder)
{
    struct Case {
        std::vector<std::wstring> arguments;
        // What InitInstance returns: true in the desktop row alone, since the other modes have
        // finished their work by then.
        bool result;
        int exitCode;
        Calls calls;
    };
    // -restart sends stop and start over one connection with a pause after each. -update sends no
    // command but still connects, pauses and disconnects. -uninstall stops the service before
    // removing it and checks for other instances last; with instancesFor at 0 one check is enough,
    // so no pause appears.
    const Case cases[] = {
        {{L"/?"}, false, 0, {L"usage -uninstall"}},
        {{L"--help"}, false, 0, {L"usage -uninstall"}},
        {{L"-H"}, false, 0, {L"usage -uninstall"}},
        {{L"--version"}, false, 0, {L"usage " + ProgramVersionText().substr(0, 10)}},
        {{L"-restart"}, false, 0, {L"connect", kStop, L"pause 1000", kStart, L"pause 1000", L"disconnect"}},
        {{L"-START"}, false, 0, {L"connect", kStart, L"pause 1000", L"disconnect"}},
        {{L"-stop"}, false, 0, {L"connect", kStop, L"pause 1000", L"disconnect"}},
        {{L"-update"}, false, 0, {L"connect", L"pause 1000", L"disconnect"}},
        {{L"-service"}, false, 0, {L"instance check", L"run service"}},
        {{L"-start", L"foo"}, true, 0, {L"instance check", L"desktop"}},
        {{L"-dump", L"7"}, false, 0, {}},
        {{L"-Upgrade"}, false, 0, {}},
        {{L"-uninstall"},
         false,
         0,
         {L"uninstall program", L"exit desktop", L"connect", kStop, L"disconnect", L"uninstall service",
          L"remove autostart", L"instance check"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(platform::ToUtf8(JoinCommandLine(test.arguments)));
        // A fresh object for each row, because the recorded calls and the exit code belong to one
        // run.
        RecordingApp app;
        EXPECT_EQ(app.InitInstance(test.arguments), test.result);
        EXPECT_EQ(app.ExitCode(), test.exitCode);
        EXPECT_EQ(app.calls, test.calls);
    }
}

TEST(WinAppBasic, ReportsCommandsThatDidNotReachTheService)
{
    RecordingApp unreachable;
    unreachable.connects = false;
    EXPECT_FALSE(unreachable.InitInstance({L"-stop"}));
    EXPECT_EQ(unreachable.ExitCode(), 1);
    // The three calls are connect, failure and disconnect: no command is sent after a failed
    // connect, yet the disconnect still runs.
    ASSERT_EQ(unreachable.calls.size(), 3u);
    EXPECT_EQ(unreachable.calls.front(), L"connect");
    // Once, with what to do about it.
    EXPECT_TRUE(unreachable.calls[1].starts_with(L"failure Cannot connect to the control service. The "))
        << platform::ToUtf8(unreachable.calls[1]);
    EXPECT_NE(unreachable.calls[1].find(L"-service"), std::wstring::npos);
    EXPECT_EQ(unreachable.calls.back(), L"disconnect");

    RecordingApp refused;
    // Here the connection works and only the reply is 0, which must also end in exit code 1.
    refused.answer = 0;
    EXPECT_FALSE(refused.InitInstance({L"-start"}));
    EXPECT_EQ(refused.ExitCode(), 1);
}

TEST(WinAppBasic, UninstallWaitsForOtherInstancesWithALimit)
{
    RecordingApp app;
    app.instancesFor = 2;
    EXPECT_FALSE(app.InitInstance({L"-uninstall"}));
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), L"instance check"), 3);
    // The wait says why it waits, once.
    EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), L"progress Waiting"), 1);

    RecordingApp stuck;
    // Far more than the loop will check, so the run ends by its limit: exactly kUninstallWaitSteps
    // checks, then the failure text and exit code 1.
    stuck.instancesFor = 1000;
    EXPECT_FALSE(stuck.InitInstance({L"-uninstall"}));
    EXPECT_EQ(stuck.ExitCode(), 1);
    EXPECT_EQ(std::count(stuck.calls.begin(), stuck.calls.end(), L"instance check"), CWinAppBasic::kUninstallWaitSteps);
    EXPECT_EQ(stuck.calls.back(), L"failure Another instance of the program is still running. Gave up waiting after "
                                  L"30 s; end it and run -uninstall again.");
}

TEST(WinAppBasic, OneProcessHoldsTheInstanceMark)
{
    // ready carries the child's result to the parent. Nothing is written to release, and the child
    // keeps its own copy of the write end, so its read blocks and it holds the mark until it is
    // killed.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The call both asks and claims: false means no other process had the mark and the child
        // has now taken it, reported as 'y'. The child leaves through _exit, so it does not run
        // the exit handlers inherited from the test program.
        const char held = IsAppAlreadyRunning() ? 'n' : 'y';
        char done = 0;
        ::_exit(::write(ready[1], &held, 1) == 1 && ::read(release[0], &done, 1) >= 0 ? 0 : 1);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    EXPECT_TRUE(IsAppAlreadyRunning());
    ::kill(holder, SIGKILL);
    // Waiting for the child makes sure it is gone before the next check. SIGKILL gives it no
    // chance to clean up, so the mark must fall free with the process itself.
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_FALSE(IsAppAlreadyRunning());
    EXPECT_FALSE(IsAppAlreadyRunning()); // this process holds it now
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

// The updater builds its query from the arguments as they were given, blanks and tabs kept.
TEST(WinAppBasic, TheUpdaterHookSeesTheArgumentsAsGiven)
{
    class UpgradeApp final : public CWinAppBasic {
    public:
        std::vector<std::wstring> seen;

    protected:
        int RunUpgrade() override
        {
            seen = Arguments();
            return Mode() == AppMode::Upgrade ? 0 : -1;
        }
    } app;
    // The percent escapes must arrive undecoded, and "-ProductName=A B" must stay one argument
    // despite its blank.
    const std::vector<std::wstring> arguments{L"-Upgrade", L"-UpdateUrl=https%3A%2F%2Fh", L"-ProductName=A B"};
    EXPECT_FALSE(app.InitInstance(arguments));
    EXPECT_EQ(app.seen, arguments);
}

} // namespace
