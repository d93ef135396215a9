// The lock screen on a real X server of two screens, once without and once with a window
// manager: its windows cover both screens and stay above a window opened later, no other X
// client can take the keyboard or the pointer, typed keys reach only the lock screen, and a
// member's login through the billing service (the built program in service mode on loopback)
// ends it, gives the input back and puts the PC in use.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "client/support/LoopbackMember.h"
#include "client/support/OtherXClient.h"
#include "faults/support/BillingClient.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "framework_ui/support/XServer.h"
#include "platform/x11/DesktopWindows.h"
#include "records/PcInfo.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;

template <typename Condition> bool WaitUntil(Condition condition, std::chrono::milliseconds limit = kWait)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class LockScreenOnX : public LoopbackMemberTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        LoopbackMemberTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(x_.Display().empty());
        if (GetParam())
            windowManager_ =
                std::make_unique<ChildProgram>("openbox", std::vector<std::string>{"--sm-disable"},
                                               std::vector<std::string>{"DISPLAY=" + x_.Display()});
    }

    XServer x_{XServerOptions{{"1024x768x24", "800x600x24"}, ""}};
    std::unique_ptr<ChildProgram> windowManager_;
};

TEST_P(LockScreenOnX, HoldsEveryScreenAndTheInputUntilAMemberLogsIn)
{
    OtherClient other(x_.Display());
    ASSERT_TRUE(other.Connected());
    if (windowManager_) { // the window manager runs before the lock screen starts, as on a café PC
        platform::X11DesktopWindows desktop(x_.Display());
        ASSERT_TRUE(WaitUntil([&] { return desktop.WindowManagerProcess() == windowManager_->Pid(); }));
    }
    ChildProgram lock(LOCK_PROGRAM, {}, {"DISPLAY=" + x_.Display(), "QT_QPA_PLATFORM=xcb"});
    ASSERT_EQ(lock.ReadLine(kWait), "held");
    const uint32_t pid = static_cast<uint32_t>(lock.Pid());

    // A lock window over each whole screen.
    for (xcb_screen_t* screen : other.Screens()) {
        SCOPED_TRACE(std::to_string(screen->width_in_pixels) + "x" +
                     std::to_string(screen->height_in_pixels));
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& window : other.MappedTopWindows(screen))
                if (window.pid == pid && window.x <= 0 && window.y <= 0 &&
                    window.x + window.width >= screen->width_in_pixels &&
                    window.y + window.height >= screen->height_in_pixels)
                    return true;
            return false;
        }));
    }
    EXPECT_EQ(other.GrabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(other.GrabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    // A window opened later, even one given the focus, ends up below and gets no keys.
    const xcb_window_t mine = other.OpenWindow();
    other.Focus(mine);
    EXPECT_TRUE(WaitUntil([&] {
        const auto windows = other.MappedTopWindows(other.Screens()[0]);
        const xcb_window_t frame = other.TopOf(mine);
        const auto below =
            std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.id == frame; });
        return below != windows.end() &&
               std::any_of(below + 1, windows.end(), [&](const auto& w) { return w.pid == pid; });
    })) << "the lock screen is raised above the newer window"
        << [&] {
               std::string text;
               for (const auto& w : other.MappedTopWindows(other.Screens()[0]))
                   text += " " + std::to_string(w.id) + "/" + std::to_string(w.pid) + "/" +
                           std::to_string(w.width);
               return text + " mine " + std::to_string(mine) + " top " + std::to_string(other.TopOf(mine));
           }();

    // The member logs in with the keys typed.
    other.MovePointer(512, 384);
    other.Click();
    ASSERT_EQ(lock.ReadLine(kWait), "login");
    other.Focus(mine);
    auto keys = Keys("anna");
    keys.push_back(kTab);
    for (const uint32_t key : Keys("pw1"))
        keys.push_back(key);
    keys.push_back(kReturn);
    other.Type(keys);
    ASSERT_EQ(lock.ReadLine(kWait), "unlocked");
    EXPECT_EQ(lock.WaitExit(kWait), 0);
    EXPECT_EQ(other.KeyPressesReceived(), 0) << "keys reached another program while locked";
    EXPECT_EQ(other.GrabKeyboard(), XCB_GRAB_STATUS_SUCCESS) << "the keyboard is free again";
    EXPECT_EQ(other.GrabPointer(), XCB_GRAB_STATUS_SUCCESS);

    FolderDatabase db(run_.folder);
    PcInfo pc;
    ASSERT_EQ(db.Db().PcGetListByIp(L"127.0.0.1", pc), 1);
    EXPECT_EQ(pc.loginAccount, L"anna");
    EXPECT_EQ(pc.status, PC_STATUS_MEMBER_SESSION);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LockScreenOnX, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

} // namespace
