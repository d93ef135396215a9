// The display probe on an X server of the test's own: it answers while the server serves its
// clients, also after another client was cut off, and tells when the server is gone.
#include "platform/x11/DisplayProbe.h"

#include <gtest/gtest.h>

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

TEST(DisplayProbeTest, TellsAGoneServerFromAClientCutOff)
{
    std::optional<XServer> x(std::in_place);
    ASSERT_FALSE(x->Display().empty());
    platform::DisplayProbe probe(x->Display());
    ASSERT_TRUE(probe.Connected());
    EXPECT_FALSE(probe.ServerGone(kLimit));

    // Another program kills one client (as xkill does): the server still serves the probe.
    xcb_connection_t* killer = xcb_connect(x->Display().c_str(), nullptr);
    xcb_connection_t* victim = xcb_connect(x->Display().c_str(), nullptr);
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

    x.reset();
    EXPECT_TRUE(probe.ServerGone(kLimit));
    EXPECT_TRUE(probe.ServerGone(kLimit)) << "asked again";
}

TEST(DisplayProbeTest, WithoutAServerItTellsNothing)
{
    std::optional<XServer> x(std::in_place);
    ASSERT_FALSE(x->Display().empty());
    const std::string display = x->Display();
    x.reset();
    platform::DisplayProbe probe(display);
    EXPECT_FALSE(probe.Connected());
    EXPECT_FALSE(probe.ServerGone(kLimit));
}

} // namespace
