/*
 * Drives RemoteAssistanceSession against a small fake program copied into a temporary folder. A
 * session removes its old unit, ends its own program's processes, then installs, sets the password
 * and asks for the id. The tests follow this through three records: the fake's log, the calls to
 * the service manager and the texts given to the observer. Environment variables steer the fake
 * and are inherited when it starts, so they must be set before Start(). The session works while
 * the test goes on, hence the bounded waits before results are read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/LauncherSettings.h"
#include "launcher/RemoteAssistanceSession.h"
#include "platform/Format.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const wchar_t* const kUnit = L"HalvixTest";

// Keeps what the session reports. Callbacks and the test's reads may come from different threads,
// so both fields are touched only under the mutex. It must outlive the session that refers to it,
// which is why the tests declare it first.
class RecordingObserver : public RemoteSessionObserver {
public:
    void OnStatus(const std::wstring& text) override
    {
        const std::lock_guard lock(mutex_);
        statuses_.push_back(text);
        changed_.notify_all();
    }
    void OnReady(const std::wstring& id, const std::wstring& password) override
    {
        const std::lock_guard lock(mutex_);
        // Id and password joined by "#" make one string to compare, such as "123456789#" followed
        // by six digits.
        shown_ = id + L"#" + password;
        changed_.notify_all();
    }
    // Waits (bounded) until count statuses were shown.
    bool WaitForStatuses(size_t count)
    {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so statuses that came earlier count as well.
        // False means that 60 seconds passed without enough of them.
        return changed_.wait_for(lock, 60s, [&] { return statuses_.size() >= count; });
    }
    std::vector<std::wstring> Statuses() const
    {
        const std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can compare it after the lock is released.
        return statuses_;
    }
    std::wstring Shown() const
    {
        const std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::wstring> statuses_;
    std::wstring shown_;
};

// Every process whose executable is the file.
int ProcessesOf(const fs::path& program)
{
    int count = 0;
    // Compares whole paths, so two programs of the same name in different folders are counted
    // apart.
    for (const platform::ProcessEntry& entry : platform::ListProcesses())
        count += entry.exePath == program.wstring() ? 1 : 0;
    return count;
}

// Sets up two copies of the fake under the same file name: program_, which the session drives, and
// otherCopy_, which it must leave alone.
class RemoteSessionTest : public ::testing::Test {
protected:
    RemoteSessionTest()
    {
        // The environment belongs to the whole test process. A test that stops at a failed ASSERT
        // never reaches its own unsetenv, so leftovers are cleared here.
        for (const char* name : {"FAKE_ID", "FAKE_FLOOD", "FAKE_EXIT_GET_ID", "FAKE_EXIT_SET_PASSWORD",
                                 "FAKE_SLEEP_MS_INSTALL", "FAKE_SLEEP_MS_GET_ID"})
            ::unsetenv(name);
        ::setenv("FAKE_LOG", log_.c_str(), 1);
        ::setenv("FAKE_SLEEP_MS_LINGER", "300000", 1);
        Install(program_);
    }
    // This body runs before the members are destroyed, so lingering processes are ended while the
    // folder with their programs still exists.
    ~RemoteSessionTest() override
    {
        (void)platform::EndProcessesOfExecutable(program_.wstring(), 1s);
        (void)platform::EndProcessesOfExecutable(otherCopy_.wstring(), 1s);
    }

    static void Install(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        fs::copy_file(FAKE_REMOTE_TOOL, file, fs::copy_options::overwrite_existing);
    }
    // The defaults, with the program in this test's folder.
    LauncherSettings Settings() const
    {
        // The defaults are built from the "own" folder, which makes the program own/AnyDesk, the
        // same path as program_, and the install folder own/AnyDesk-install.
        LauncherSettings settings =
            ReadLauncherSettings((folder_ / "Halvix.ini").wstring(), (folder_ / "own").wstring());
        settings.unit = kUnit;
        return settings;
    }
    // The fake's runs, each "arguments| stdin=input", without the lingering ones.
    std::vector<std::string> Runs() const
    {
        std::vector<std::string> runs;
        std::istringstream lines(folder_.Read(log_));
        for (std::string line; std::getline(lines, line);) {
            // Lingering runs are started by the test and not by the session, so they would disturb
            // the comparison of its steps.
            if (!line.starts_with("--linger"))
                runs.push_back(line);
        }
        return runs;
    }
    // Waits (bounded) until the fake logged a run starting so.
    bool AwaitRun(const std::string& start) const
    {
        // Polls for at least 30 seconds, 3000 times 10 ms. The fake writes its log line before it
        // floods or sleeps, so a run is found here while it still hangs.
        for (int i = 0; i < 3000; ++i) {
            for (const std::string& run : Runs()) {
                if (run.starts_with(start))
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    pid_t Linger(const fs::path& file) const
    {
        const platform::StartResult started = platform::StartProgram({file.wstring(), L"--linger"});
        EXPECT_TRUE(started.started);
        // Right after the start the child may still appear under another executable. Waiting for
        // the right path keeps ProcessesOf from missing it. After 500 tries the loop simply ends,
        // and the caller's count has to reveal the problem.
        for (int i = 0; i < 500 && platform::ProcessExePath(started.pid) != file.wstring(); ++i)
            std::this_thread::sleep_for(5ms);
        return started.pid;
    }

    // Stands first because the paths below are built from it.
    testfs::TempFolder folder_{"remote_session"};
    fs::path program_ = folder_ / "own" / "AnyDesk";
    fs::path otherCopy_ = folder_ / "user" / "AnyDesk";
    fs::path log_ = folder_ / "fake.log";
    platform::RecordingServiceManager services_;
    RecordingObserver observer_;
};

TEST_F(RemoteSessionTest, ASessionInstallsSetsItsPasswordShowsTheIdAndStopRemovesOnlyItsOwn)
{
    Install(otherCopy_);
    (void)Linger(program_);
    (void)Linger(otherCopy_); // the user's own copy of the program
    ASSERT_EQ(ProcessesOf(program_), 1);
    const LauncherSettings settings = Settings();
    RemoteAssistanceSession session(settings, observer_, services_);
    session.Start();
    // The second status is the ready one. Shown() is read without another wait, so OnReady has to
    // come before that status.
    ASSERT_TRUE(observer_.WaitForStatuses(2));

    EXPECT_EQ(observer_.Statuses(),
              (std::vector<std::wstring>{L"Remote assistance session is being prepared.",
                                         L"Remote support session is ready."}));
    EXPECT_EQ(session.SessionReady(), 1);
    const std::wstring shown = observer_.Shown();
    // Nine digits of id, the "#" and six digits of password.
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_TRUE(shown.starts_with(L"123456789#"));
    const std::string password = platform::ToUtf8(shown.substr(10));
    EXPECT_EQ(password.find_first_not_of("0123456789"), std::string::npos);
    const std::string folder = platform::ToUtf8(settings.installFolder);
    // The order matters as much as the content. The password travels on standard input and not
    // among the arguments, which other users can often see in a process list. The fake spells out
    // the line end as \r\n.
    EXPECT_EQ(Runs(),
              (std::vector<std::string>{"--install|" + folder + "|--silent| stdin=",
                                        "--set-password| stdin=" + password + "\\r\\n", "--get-id| stdin="}));
    EXPECT_TRUE(fs::exists(folder + "/marker"));
    // Before the install: the own unit removed and the own program's processes ended.
    EXPECT_EQ(services_.Calls(), std::vector<std::wstring>{L"uninstall HalvixTest"});
    EXPECT_EQ(ProcessesOf(program_), 0);
    EXPECT_EQ(ProcessesOf(otherCopy_), 1);

    session.Stop();
    // One removal came before the install, the other from Stop().
    EXPECT_EQ(services_.Calls(),
              (std::vector<std::wstring>{L"uninstall HalvixTest", L"uninstall HalvixTest"}));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(program_)) << "the configured program stays for the next session";
    EXPECT_EQ(ProcessesOf(otherCopy_), 1);
    session.Stop();
    // A second Stop() repeats nothing, so the count stays at two.
    EXPECT_EQ(services_.Calls().size(), 2u);
}

TEST_F(RemoteSessionTest, TheIdIsThePrintedTextWithoutBlanksAndLineEnds)
{
    // The expected texts end in "#", so a blank or line end left after the id would make the
    // comparison fail.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"123 456 789\r\n", L"123456789#"},
        {"\t987654321", L"987654321#"},
    };
    for (const auto& [printed, shown] : cases) {
        ::setenv("FAKE_ID", printed, 1);
        // A new observer per case starts with no statuses; with a shared one the wait for two
        // would be met at once by the earlier case.
        RecordingObserver observer;
        RemoteAssistanceSession session(Settings(), observer, services_);
        session.Start();
        ASSERT_TRUE(observer.WaitForStatuses(2));
        EXPECT_TRUE(observer.Shown().starts_with(shown)) << platform::ToUtf8(observer.Shown());
    }
}

TEST_F(RemoteSessionTest, AFailingAttemptShowsItsCodeAndIsTriedThreeTimes)
{
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        int code;
        // Steps that reach the fake in one attempt: three when it gets as far as the id query, two
        // when the password is refused, none when the program cannot be started.
        int runsPerAttempt;
    };
    // A bare line end counts as no output, while blanks before it count as an empty id. A failing
    // query is reported as no output even though the fake prints an id.
    const Case cases[] = {
        {"no output", "FAKE_ID", "\r\n", kNoIdOutput, 3},
        {"only blanks", "FAKE_ID", "   \r\n", kEmptyId, 3},
        {"id query fails", "FAKE_EXIT_GET_ID", "1", kNoIdOutput, 3},
        {"password refused", "FAKE_EXIT_SET_PASSWORD", "2", kPasswordNotSet, 2},
        {"program gone", nullptr, nullptr, kProgramGone, 0},
        {"no program", nullptr, nullptr, kNoProgram, 0},
    };
    for (const Case& c : cases) {
        fs::remove(log_);
        LauncherSettings settings = Settings();
        if (c.variable)
            ::setenv(c.variable, c.value, 1);
        else if (c.code == kProgramGone)
            settings.program += L".missing";
        else
            settings.program.clear();
        RecordingObserver observer;
        // The replaced pause notes the time asked for and returns at once, so three attempts take
        // no real waiting. The vector is declared before the session, which goes on using it.
        std::vector<std::chrono::milliseconds> pauses;
        RemoteAssistanceSession session(settings, observer, services_);
        session.SetPause([&](std::chrono::milliseconds time) {
            pauses.push_back(time);
            return true;
        });
        session.Start();
        // Three attempts with two statuses each.
        ASSERT_TRUE(observer.WaitForStatuses(6)) << c.name;
        const std::wstring failed =
            platform::Format(L"Remote assistance session failed to start. [%d]", c.code);
        const std::wstring preparing = L"Remote assistance session is being prepared.";
        EXPECT_EQ(observer.Statuses(),
                  (std::vector<std::wstring>{preparing, failed, preparing, failed, preparing, failed}))
            << c.name;
        // Stopping first ends the session's work, so pauses is no longer written to when it is
        // read below. The code of the failure must survive the stop.
        session.Stop();
        EXPECT_EQ(session.SessionReady(), c.code) << c.name;
        // Two pauses for three attempts: none follows the last one.
        EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 2000ms})) << c.name;
        EXPECT_EQ(static_cast<int>(Runs().size()), 3 * c.runsPerAttempt) << c.name;
        EXPECT_TRUE(observer.Shown().empty()) << c.name;
        if (c.variable)
            ::unsetenv(c.variable);
    }
}

TEST_F(RemoteSessionTest, StopEndsAHangingOrFloodingStepAndLeavesNothingBehind)
{
    struct Case {
        const char* verb;
        std::vector<std::pair<const char*, const char*>> variables;
    };
    // The first case hangs during the install. The second also writes 1 MB, more than a pipe
    // usually holds, so the fake blocks in writing unless its output is read while it runs.
    const Case cases[] = {
        {"--install", {{"FAKE_SLEEP_MS_INSTALL", "60000"}}},
        {"--get-id", {{"FAKE_SLEEP_MS_GET_ID", "60000"}, {"FAKE_FLOOD", "1"}}},
    };
    for (const Case& c : cases) {
        fs::remove(log_);
        for (const auto& [name, value] : c.variables)
            ::setenv(name, value, 1);
        platform::RecordingServiceManager services;
        RecordingObserver observer;
        RemoteAssistanceSession session(Settings(), observer, services);
        session.Start();
        // Waiting for the log line makes sure that Stop() meets a running step and not a session
        // that has hardly begun.
        ASSERT_TRUE(AwaitRun(c.verb)) << c.verb;
        session.Stop();
        // Checked without a wait, so Stop() may return only after the process is gone and the
        // folder removed.
        EXPECT_EQ(ProcessesOf(program_), 0) << c.verb;
        EXPECT_FALSE(fs::exists(platform::ToUtf8(Settings().installFolder))) << c.verb;
        EXPECT_EQ(services.Calls(),
                  (std::vector<std::wstring>{L"uninstall HalvixTest", L"uninstall HalvixTest"}));
        // A stopped attempt is not reported as a failure, and SessionReady() stays at 0 instead of
        // taking an error code.
        EXPECT_EQ(observer.Statuses(),
                  std::vector<std::wstring>{L"Remote assistance session is being prepared."});
        EXPECT_EQ(session.SessionReady(), 0) << c.verb;
        for (const auto& variable : c.variables)
            ::unsetenv(variable.first);
    }
}

} // namespace
