// This PC's parts behind the pushed commands, on the recording power actions and a fixed
// desktop session: nothing here powers off, suspends or logs off the machine.
#include "billing/SystemPcControl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "billing/RemoteViewServer.h"
#include "platform/Drives.h"
#include "platform/InteractiveUser.h"
#include "platform/PowerActions.h"
#include "platform/ProcessList.h"

namespace {

using namespace std::chrono_literals;
using platform::PowerAction;
using Call = platform::RecordingPowerActions::Call;

// Swaps the process-wide power actions and session source for recording ones before a test body
// runs, and holds the replacements as members, so they last until the fixture is destroyed.
class SystemPcControlTest : public ::testing::Test {
protected:
    // Optional, so that a derived fixture can ask for no session at all. The id "c7" is the one a
    // log-off has to name.
    explicit SystemPcControlTest(std::optional<platform::InteractiveSession> session =
                                     platform::InteractiveSession{"c7", 1000, L"anna", 4242})
        : power_(platform::CurrentPowerActions(), recordingPower_),
          session_(platform::InteractiveSessionSource(), std::make_shared<platform::FixedSession>(session))
    {
    }

    // The callbacks capture this, so a control built from them must not outlive the fixture. The
    // notifier takes mutex_ because the control also works on a timer; wait returns at once.
    SystemPcControl::Parts Parts()
    {
        return {.remoteView = nullptr,
                .notifier =
                    [this](const std::wstring& text) {
                        const std::lock_guard lock(mutex_);
                        notices_.push_back(text);
                    },
                .wait = [](std::chrono::milliseconds) {},
                .afterCheckout = [this](int action) { afterCheckout_.push_back(action); }};
    }

    // Has to stand before power_: members are initialised in the order of their declaration, and
    // power_ is given this pointer.
    std::shared_ptr<platform::RecordingPowerActions> recordingPower_ =
        std::make_shared<platform::RecordingPowerActions>();
    platform::ScopedReplacement<platform::PowerActions> power_;
    platform::ScopedReplacement<platform::SessionSource> session_;
    std::mutex mutex_;
    std::vector<std::wstring> notices_;
    std::vector<int> afterCheckout_;
};

TEST_F(SystemPcControlTest, PowerAndSessionGoToThePowerActions)
{
    SystemPcControl control(Parts());
    EXPECT_TRUE(control.Reboot());
    EXPECT_TRUE(control.Shutdown());
    EXPECT_TRUE(control.Sleep());
    EXPECT_TRUE(control.LogOff());
    control.RunAfterCheckoutAction(4);
    EXPECT_EQ(recordingPower_->Calls(), (std::vector<Call>{{PowerAction::Reboot, {}},
                                                           {PowerAction::PowerOff, {}},
                                                           {PowerAction::Suspend, {}},
                                                           {PowerAction::TerminateSession, "c7"}}));
    // The action number reaches the callback as it is and adds no fifth entry to the power
    // actions.
    EXPECT_EQ(afterCheckout_, std::vector<int>{4});
}

class NoSessionTest : public SystemPcControlTest {
protected:
    NoSessionTest() : SystemPcControlTest(std::nullopt) {}
};

TEST_F(NoSessionTest, LogOffWithoutADesktopSessionFails)
{
    SystemPcControl control(Parts());
    EXPECT_FALSE(control.LogOff());
    // The failure comes before the power actions are asked, so no request with an empty session id
    // is recorded.
    EXPECT_TRUE(recordingPower_->Calls().empty());
}

TEST_F(SystemPcControlTest, HidesTheGameDrivesAndShowsThemAgain)
{
    using platform::DriveInfo;
    using platform::DriveKind;
    // Of the four drives only these two are to be hidden: sda1 carries the flag that sets it
    // apart, and sr0 is optical.
    const DriveInfo games{"sdb1", "/srv/games", DriveKind::Fixed, false};
    const DriveInfo stick{"sdc1", "/media/stick", DriveKind::Removable, false};
    const platform::ScopedReplacement<platform::DriveProvider> drives(
        platform::CurrentDriveProvider(), std::make_shared<platform::FixedDrives>(std::vector<DriveInfo>{
                                              {"sda1", "/", DriveKind::Fixed, true},
                                              games,
                                              {"sr0", "/media/cd", DriveKind::Optical, false},
                                              stick}));
    const auto visibility = std::make_shared<platform::RecordingDriveVisibility>();
    const platform::ScopedReplacement<platform::DriveVisibility> hider(platform::CurrentDriveVisibility(),
                                                                       visibility);
    SystemPcControl control(Parts());
    control.HideDrives(true);
    control.HideDrives(false);
    // Showing the drives again is a call with an empty list, not the absence of a call.
    EXPECT_EQ(visibility->Calls(), (std::vector<std::vector<DriveInfo>>{{games, stick}, {}}));
}

TEST_F(SystemPcControlTest, DelayedRebootShowsTheNoticeAndRebootsOnItsTimer)
{
    {
        SystemPcControl control(Parts());
        control.DelayedReboot(0);
        // A delay of 0 is carried out before the call returns, so no waiting is needed here.
        EXPECT_EQ(recordingPower_->Calls(), (std::vector<Call>{{PowerAction::Reboot, {}}}));
        control.DelayedReboot(1);
        // The caller is not held for the delay.
        EXPECT_EQ(recordingPower_->Calls().size(), 1u);
        // Waits at most 500 x 20 ms, or ten seconds, for a timer of one second, and stops as soon
        // as the reboot is recorded.
        for (int i = 0; i < 500 && recordingPower_->Calls().size() < 2; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(recordingPower_->Calls().size(), 2u);
        // A reboot still waiting when the program ends never comes.
        control.DelayedReboot(3600);
    }
    // Leaving the block destroyed the control, which must drop the hour-long timer without waiting
    // for it or firing it.
    EXPECT_EQ(recordingPower_->Calls().size(), 2u);
    const std::lock_guard lock(mutex_);
    // One notice for each of the delays 0, 1 and 3600, so index 1 belongs to the delay of one
    // second.
    ASSERT_EQ(notices_.size(), 3u);
    EXPECT_EQ(notices_[1], L"Write back data is over quota, system will reboot in 1 seconds.");
}

TEST_F(SystemPcControlTest, ListsARealProcessWithItsOwnerAndNoKernelThreads)
{
    // A real child gives the list a known id and name. If exec fails the child leaves through
    // _exit, so it never runs the rest of the tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    SystemPcControl control(Parts());
    std::wstring list;
    const std::wstring mine = std::to_wstring(child) + L";sleep;";
    // Between fork and exec the child still carries the name of the test program, so the list is
    // read again for up to five seconds.
    for (int i = 0; i < 250 && list.find(mine) == std::wstring::npos; ++i) {
        std::this_thread::sleep_for(20ms);
        list = control.ProcessList();
    }
    EXPECT_NE(list.find(mine), std::wstring::npos);
    // Process 2 is the parent of the kernel threads on Linux. Looking at the start of the list and
    // behind a bar keeps an id such as 12 from matching.
    EXPECT_EQ(list.rfind(L"2;", 0), std::wstring::npos);
    EXPECT_EQ(list.find(L"|2;"), std::wstring::npos);
    EXPECT_EQ(list.find(L"\n"), std::wstring::npos);

    // Only the real id is ended; the guards leave init, groups and this program alone.
    control.EndProcesses({0, 1, -1, static_cast<int>(::getpid()), child});
    // For kill, 0 would mean the caller's own process group and -1 every process it may signal.
    // SIGKILL as the cause shows that the child was ended and did not just finish its sleep.
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(FormatProcessList, CleansNamesThatCouldBreakTheList)
{
    // Separators and control characters in names and owners become one blank each, so CR LF leaves
    // two. Each entry ends with a bar, and an empty owner also loses its semicolon, as in
    // "13;bash|".
    EXPECT_EQ(FormatProcessList({{12, L"a;b|c\r\n", L"anna"}, {13, L"bash", L""}, {14, L"x", L"b;o\x7f"}}),
              L"12;a b c  ;anna|13;bash|14;x;b o |");
    EXPECT_EQ(FormatProcessList({}), L"");
}

} // namespace
