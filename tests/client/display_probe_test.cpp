// The display probe on X servers of the test's own: it answers while the server serves its
// clients, also after another client was cut off, and tells when the server ended or reset (a
// reset server serves new clients again, but none of those it had).
#include "platform/x11/DisplayProbe.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include <xcb/xcb.h>

#include "framework_ui/support/XServer.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 10s;

// Does a round trip; false when the server closed the connection.
bool Answers(xcb_connection_t* connection)
{
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(reply);
    return reply != nullptr && !xcb_connection_has_error(connection);
}

// An X server that writes its display number once it accepts clients.
class OwnXServer {
public:
    OwnXServer() : server_("Xvfb", {"-displayfd", "1", "-nolisten", "tcp"}, {})
    {
        if (const std::optional<std::string> number = server_.ReadLine(kLimit))
            display_ = ":" + *number;
    }
    [[nodiscard]] const std::string& Display() const { return display_; }
    [[nodiscard]] pid_t Pid() const { return server_.Pid(); }

private:
    ChildProgram server_;
    std::string display_;
};

TEST(DisplayProbeTest, AnswersWhileTheServerServesAnotherClientCutOff)
{
    OwnXServer x;
    ASSERT_FALSE(x.Display().empty());
    platform::DisplayProbe probe(x.Display());
    ASSERT_TRUE(probe.Connected());
    EXPECT_FALSE(probe.ServerGone(kLimit));

    // Another program kills one client (as xkill does): the server still serves the probe.
    xcb_connection_t* killer = xcb_connect(x.Display().c_str(), nullptr);
    xcb_connection_t* victim = xcb_connect(x.Display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(victim)).data;
    const xcb_window_t window = xcb_generate_id(victim);
    xcb_create_window(victim, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    ASSERT_TRUE(Answers(victim));
    xcb_kill_client(killer, window);
    ASSERT_TRUE(Answers(killer));
    EXPECT_FALSE(Answers(victim)) << "the killed client is cut off";
    EXPECT_FALSE(probe.ServerGone(kLimit));
    xcb_disconnect(victim);
    xcb_disconnect(killer);
}

TEST(DisplayProbeTest, TellsAServerThatEndedOrReset)
{
    struct Case {
        const char* what;
        int signal;
        bool servesNewClients;
    };
    const Case cases[] = {{"ended", SIGKILL, false}, {"reset", SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnXServer x;
        ASSERT_FALSE(x.Display().empty());
        platform::DisplayProbe probe(x.Display());
        ASSERT_TRUE(probe.Connected());
        ASSERT_EQ(::kill(x.Pid(), c.signal), 0);
        EXPECT_TRUE(probe.ServerGone(kLimit));
        EXPECT_TRUE(probe.ServerGone(kLimit)) << "asked again";
        xcb_connection_t* fresh = xcb_connect(x.Display().c_str(), nullptr);
        EXPECT_EQ(Answers(fresh), c.servesNewClients);
        xcb_disconnect(fresh);
    }
}

TEST(DisplayProbeTest, WithoutAServerItTellsNothing)
{
    std::string display;
    {
        OwnXServer x;
        ASSERT_FALSE(x.Display().empty());
        display = x.Display();
    }
    platform::DisplayProbe probe(display);
    EXPECT_FALSE(probe.Connected());
    EXPECT_FALSE(probe.ServerGone(kLimit));
}

} // namespace
