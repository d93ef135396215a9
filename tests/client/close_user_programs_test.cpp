/*
 * Starts real programs with windows on an X display of the test's own and checks which of them
 * CloseUserPrograms ends, under three kinds of desktop. Each test brings up the display, then a
 * window of the test process itself, then the programs, and waits until the windows are listed
 * before it closes anything, as the closing works on that list. The returned process ids are
 * compared with the expected ones, and the exit codes tell a program that left on request from one
 * that was killed.
 */
#include "client/CloseUserPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <unistd.h>
#include <xcb/xcb.h>

#include "framework/support/TestServices.h"
#include "framework_ui/support/XServer.h"
#include "platform/x11/DesktopWindows.h"

namespace {

using namespace std::chrono_literals;

// Upper limit for a program's "ready" line and for its exit; a passing run goes on as soon as
// either comes.
constexpr auto kWait = 10s;

// A connection of the test's own with one shown window.
class OwnWindow {
public:
    explicit OwnWindow(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        // A place of its own, which window managers take without asking the user.
        const uint32_t hints[18] = {1, 0, 0, 300, 200};
        // The property is 18 values of 32 bits. The leading 1 is the flag for a position chosen by
        // the user, followed by x 0, y 0, width 300 and height 200.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(connection_, window_);
        // The calls above only queue requests. Waiting for this reply makes sure the server has
        // handled them before the constructor returns.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~OwnWindow() { xcb_disconnect(connection_); }
    [[nodiscard]] uint32_t id() const { return window_; }

    // True once a window manager took the window on (ICCCM WM_STATE); a window mapped while
    // the window manager is still starting may never be, so it is mapped again meanwhile.
    bool WaitUntilManaged()
    {
        const char name[] = "WM_STATE";
        // The 0 lets the server create the atom when nobody has named it yet, so the wait may
        // begin before the window manager has started. The length leaves out the closing zero: 9 -
        // 1 = 8.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t wmState = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(atom);
        // Each attempt polls 50 times with 20 ms between, about one second, so the method gives up
        // after some ten seconds.
        for (int attempt = 0; attempt < 10; ++attempt) {
            for (int i = 0; i < 50; ++i) {
                xcb_get_property_reply_t* state = xcb_get_property_reply(
                    connection_, xcb_get_property(connection_, 0, window_, wmState, wmState, 0, 2), nullptr);
                // A property that is not set comes back with format 0, so 32 means that the window
                // manager has written it.
                const bool managed = state && state->format == 32;
                std::free(state);
                if (managed) {
                    return true;
                }
                std::this_thread::sleep_for(20ms);
            }
            // Mapping a window that is already mapped does nothing, so it has to be unmapped first
            // to make a new map request.
            xcb_unmap_window(connection_, window_);
            xcb_map_window(connection_, window_);
            xcb_flush(connection_);
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
};

// A program with the windows named (see TestWindow.cpp), started on the display.
class TestWindow {
public:
    // Blocks until the program has written its first line or kWait is over; another line or none
    // leaves ready_ false. child_ must stay declared before ready_, which reads from it.
    TestWindow(const std::string& display, const std::vector<std::string>& windows)
        : child_(TEST_WINDOW_PROGRAM, windows, {"DISPLAY=" + display}),
          ready_(child_.ReadLine(kWait) == "ready")
    {
    }
    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] pid_t pid() const { return child_.Pid(); }
    // A wait of zero only asks: no exit code means that the program still runs.
    [[nodiscard]] bool Running() { return !child_.WaitExit(0ms); }
    // The exit code, 128 + the signal that ended it, or -1 when it still runs.
    int Exit() { return child_.WaitExit(kWait).value_or(-1); }

private:
    ChildProgram child_;
    bool ready_;
};

// Lists the windows afresh on each call, so it can be polled. One shown window of the process is
// enough.
bool Shown(platform::DesktopWindows& windows, pid_t pid)
{
    const auto all = windows.List();
    return std::any_of(all.begin(), all.end(),
                       [pid](const auto& window) { return window.pid == pid && window.shown; });
}

enum class Desktop { Bare, Ewmh, Framing };

// A display of the test's own: no window manager, one that keeps the EWMH window list
// (openbox), or one that only frames the windows (twm).
class TestDisplay {
public:
    explicit TestDisplay(Desktop desktop) : server_(desktop == Desktop::Framing)
    {
        // An empty display name means that no X server came up. openbox is then not started, and
        // the test stops at its own check of the name.
        if (desktop == Desktop::Ewmh && !server_.Display().empty()) {
            openbox_ =
                std::make_unique<ChildProgram>("openbox", std::vector<std::string>{"--sm-disable"},
                                               std::vector<std::string>{"DISPLAY=" + server_.Display()});
        }
    }
    [[nodiscard]] const std::string& name() const { return server_.Display(); }
    // True while the window manager runs, and always without one.
    [[nodiscard]] bool WindowManagerRunning() { return openbox_ ? !openbox_->WaitExit(0ms) : true; }

private:
    XServer server_;
    // Declared after server_ so that it is destroyed first: the window manager goes before its
    // display.
    std::unique_ptr<ChildProgram> openbox_;
};

class CloseUserProgramsTest : public ::testing::TestWithParam<Desktop> {};

TEST_P(CloseUserProgramsTest, ClosesTheUsersProgramsAndSparesTheSession)
{
    TestDisplay display(GetParam());
    ASSERT_FALSE(display.name().empty()) << "Xvfb, openbox and twm are installed by scripts/build.sh";
    platform::X11DesktopWindows windows(display.name());
    // This window belongs to the test process, which runs as the user whose programs are closed
    // and so must be spared as the caller.
    OwnWindow own(display.name());
    if (GetParam() != Desktop::Bare) {
        ASSERT_TRUE(own.WaitUntilManaged());
        ASSERT_NE(windows.WindowManagerProcess(), 0);
    }
    // Kept to compare after the closing, which must leave the window manager alone.
    const pid_t windowManager = windows.WindowManagerProcess();

    // The first three are to be ended. The other five are spared, each for a reason of its own:
    // panel has a dock besides its normal window, leader is named in the call, and the last three
    // have only a hidden, a tool or a transient window.
    TestWindow closes(display.name(), {"normal", "transient"});
    TestWindow stays(display.name(), {"--stay", "normal"});
    TestWindow plain(display.name(), {"plain"});
    TestWindow panel(display.name(), {"dock", "normal"});
    TestWindow leader(display.name(), {"normal"});
    TestWindow hiddenOnly(display.name(), {"hidden"});
    TestWindow toolOnly(display.name(), {"tool"});
    TestWindow ownedOnly(display.name(), {"transient"});
    for (TestWindow* program :
         {&closes, &stays, &plain, &panel, &leader, &hiddenOnly, &toolOnly, &ownedOnly}) {
        ASSERT_TRUE(program->ready());
    }
    // leader and the test itself are awaited too, so that they are spared by rule and not because
    // their windows came late.
    ASSERT_TRUE(WaitUntil([&] {
        return Shown(windows, closes.pid()) && Shown(windows, stays.pid()) && Shown(windows, plain.pid()) &&
               Shown(windows, leader.pid()) && Shown(windows, ::getpid());
    })) << "the windows were never listed";

    // Only leader is named as spared; the test's own process is not, yet its window must still be
    // shown at the end.
    std::vector<pid_t> ended = CloseUserPrograms(windows, ::getuid(), {leader.pid()});
    // Both lists are sorted because the order in which programs are ended does not matter here.
    std::sort(ended.begin(), ended.end());
    std::vector<pid_t> expected = {closes.pid(), stays.pid(), plain.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ended, expected);

    EXPECT_EQ(closes.Exit(), 0) << "it ended on the close request";
    // A program ended by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    EXPECT_EQ(stays.Exit(), 128 + SIGKILL) << "it was ended after the wait";
    // A window that takes no close request is closed by an EWMH window manager, which drops its
    // program's connection; otherwise the program is ended after the wait.
    EXPECT_EQ(plain.Exit(), GetParam() == Desktop::Ewmh ? 1 : 128 + SIGKILL);
    for (TestWindow* spared : {&panel, &leader, &hiddenOnly, &toolOnly, &ownedOnly}) {
        EXPECT_TRUE(spared->Running()) << spared->pid();
    }
    EXPECT_TRUE(display.WindowManagerRunning());
    // The same process id as before shows that the window manager was neither ended nor replaced.
    EXPECT_EQ(windows.WindowManagerProcess(), windowManager);
    EXPECT_TRUE(Shown(windows, ::getpid()));
}

TEST_P(CloseUserProgramsTest, AnotherUsersProgramsAndAnUnreachableDisplayAreLeftAlone)
{
    TestDisplay display(GetParam());
    ASSERT_FALSE(display.name().empty());
    platform::X11DesktopWindows windows(display.name());
    OwnWindow own(display.name());
    if (GetParam() != Desktop::Bare) {
        ASSERT_TRUE(own.WaitUntilManaged());
    }
    TestWindow program(display.name(), {"normal"});
    ASSERT_TRUE(program.ready());
    ASSERT_TRUE(WaitUntil([&] { return Shown(windows, program.pid()); }));
    // The next user id stands for another user, as the test cannot count on the right to start
    // programs under a second account. The program runs under the real id, so nothing matches.
    EXPECT_TRUE(CloseUserPrograms(windows, ::getuid() + 1, {}).empty());
    EXPECT_TRUE(program.Running());

    // A display number from 65000 to 65499, where no X server is expected. Without a connection
    // the list is empty, so even the right user id ends nothing.
    platform::X11DesktopWindows nowhere(":" + std::to_string(65000 + (::getpid() % 500)));
    EXPECT_TRUE(nowhere.List().empty());
    EXPECT_EQ(nowhere.WindowManagerProcess(), 0);
    EXPECT_TRUE(CloseUserPrograms(nowhere, ::getuid(), {}).empty());
}

INSTANTIATE_TEST_SUITE_P(Desktops, CloseUserProgramsTest,
                         ::testing::Values(Desktop::Bare, Desktop::Ewmh, Desktop::Framing),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             // Names may hold only letters, digits and underscores and must
                             // differ; without this function the cases would be called 0, 1 and 2.
                             return std::string(info.param == Desktop::Bare   ? "WithoutWindowManager"
                                                : info.param == Desktop::Ewmh ? "WithEwmhWindowManager"
                                                                              : "WithFramingWindowManager");
                         });

} // namespace
