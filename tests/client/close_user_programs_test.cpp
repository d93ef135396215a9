#include "client/CloseUserPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "client/support/ChildProcess.h"
#include "client/support/XServer.h"
#include "platform/x11/DesktopWindows.h"

namespace {

using namespace std::chrono_literals;

// A program with the windows named (see TestWindow.cpp), started on the display.
class TestWindow {
public:
    TestWindow(const std::string& display, std::vector<std::string> windows)
    {
        windows.insert(windows.begin(), TEST_WINDOW_PROGRAM);
        child_ = std::make_unique<ChildProcess>(windows, std::vector<std::string>{"DISPLAY=" + display});
        ready_ = child_->ReadLine() == "ready";
    }
    [[nodiscard]] bool ready() const { return ready_; }
    ChildProcess& process() { return *child_; }
    [[nodiscard]] pid_t pid() const { return child_->pid(); }

private:
    std::unique_ptr<ChildProcess> child_;
    bool ready_ = false;
};

// A shown window of this test's own process.
class OwnWindow {
public:
    explicit OwnWindow(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~OwnWindow() { xcb_disconnect(connection_); }
    [[nodiscard]] uint32_t id() const { return window_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

bool Listed(platform::DesktopWindows& windows, pid_t pid)
{
    const auto all = windows.List();
    return std::any_of(all.begin(), all.end(),
                       [pid](const auto& window) { return window.pid == pid && window.shown; });
}

class CloseUserProgramsTest : public ::testing::TestWithParam<bool> {};

TEST_P(CloseUserProgramsTest, ClosesTheUsersProgramsAndSparesTheSession)
{
    const XServer x(GetParam());
    ASSERT_FALSE(x.display().empty()) << "Xvfb (and openbox) are installed by scripts/build.sh";
    platform::X11DesktopWindows windows(x.display());
    const OwnWindow own(x.display());

    TestWindow closes(x.display(), {"normal", "transient"});
    TestWindow stays(x.display(), {"--stay", "normal"});
    TestWindow plain(x.display(), {"plain"});
    TestWindow panel(x.display(), {"dock", "normal"});
    TestWindow leader(x.display(), {"normal"});
    TestWindow hiddenOnly(x.display(), {"hidden"});
    TestWindow toolOnly(x.display(), {"tool"});
    TestWindow ownedOnly(x.display(), {"transient"});
    for (TestWindow* program :
         {&closes, &stays, &plain, &panel, &leader, &hiddenOnly, &toolOnly, &ownedOnly}) {
        ASSERT_TRUE(program->ready());
    }
    // A window manager lists a window once it has taken it on.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!(Listed(windows, closes.pid()) && Listed(windows, stays.pid()) && Listed(windows, plain.pid()) &&
             Listed(windows, leader.pid()) && Listed(windows, ::getpid()))) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the windows were never listed";
        std::this_thread::sleep_for(20ms);
    }

    std::vector<pid_t> ended = CloseUserPrograms(windows, ::getuid(), {leader.pid()});
    std::sort(ended.begin(), ended.end());
    std::vector<pid_t> expected = {closes.pid(), stays.pid(), plain.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ended, expected);

    const std::optional<int> closed = closes.process().Wait();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(WIFEXITED(*closed) && WEXITSTATUS(*closed) == 0) << "it ended on the close request";
    const std::optional<int> killed = stays.process().Wait();
    ASSERT_TRUE(killed);
    EXPECT_TRUE(WIFSIGNALED(*killed) && WTERMSIG(*killed) == SIGKILL) << "it was ended after the wait";
    // A window that takes no close request is closed by the window manager, which drops its
    // program's connection; without one the program is ended after the wait.
    const std::optional<int> plainEnd = plain.process().Wait();
    ASSERT_TRUE(plainEnd);
    EXPECT_EQ(WIFSIGNALED(*plainEnd) && WTERMSIG(*plainEnd) == SIGKILL, !x.windowManager());
    for (TestWindow* spared : {&panel, &leader, &hiddenOnly, &toolOnly, &ownedOnly}) {
        EXPECT_TRUE(spared->process().Running()) << spared->pid();
    }
    if (x.windowManager()) {
        EXPECT_TRUE(x.windowManager()->Running());
    }
    const auto all = windows.List();
    EXPECT_TRUE(
        std::any_of(all.begin(), all.end(), [&](const auto& window) { return window.id == own.id(); }));
}

TEST_P(CloseUserProgramsTest, AnotherUsersProgramsAndAnUnreachableDisplayAreLeftAlone)
{
    const XServer x(GetParam());
    ASSERT_FALSE(x.display().empty());
    platform::X11DesktopWindows windows(x.display());
    TestWindow program(x.display(), {"normal"});
    ASSERT_TRUE(program.ready());
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!Listed(windows, program.pid())) {
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(CloseUserPrograms(windows, ::getuid() + 1, {}).empty());
    EXPECT_TRUE(program.process().Running());

    platform::X11DesktopWindows nowhere(":" + std::to_string(65000 + (::getpid() % 500)));
    EXPECT_TRUE(nowhere.List().empty());
    EXPECT_EQ(nowhere.WindowManagerProcess(), 0);
    EXPECT_TRUE(CloseUserPrograms(nowhere, ::getuid(), {}).empty());
}

INSTANTIATE_TEST_SUITE_P(Desktop, CloseUserProgramsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithWindowManager" : "WithoutWindowManager");
                         });

} // namespace
