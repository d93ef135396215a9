/*
 * Starts an Xvfb process, learns its display number through a pipe, and can then start openbox on
 * that display. display_ is set as the very last step, so an early return from any failed one
 * leaves it empty, which is how callers see the failure. One deadline covers both the server and
 * the window manager. WindowManagerReady decides about the latter by mapping a probe window and
 * asking Managed whether it was listed.
 */
#include "client/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

namespace {

// The time for the whole start, not for each process.
constexpr auto kStartTime = std::chrono::seconds(20);

// Whether the window lists the window among those it manages.
bool Managed(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window)
{
    // The length is counted in 32-bit units, so up to 65536 windows are read.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 65536), nullptr);
    bool found = false;
    // The format is 0 while the property does not exist, so a window manager that has not written
    // its list yet counts as not managing the window.
    if (property && property->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        const int count = xcb_get_property_value_length(property) / 4;
        found = std::find(windows, windows + count, window) != windows + count;
    }
    std::free(property);
    return found;
}

// The window manager takes on new windows: a window mapped while it is still starting may never
// be managed, so a probe window is mapped (again) until it is.
bool WindowManagerReady(const std::string& display, std::chrono::steady_clock::time_point end)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    // A failed connection is still an object that must be disconnected, so this skips the probing
    // but not the end of the function.
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const char name[] = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_window_t probe = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The deadline is looked at once per round, so a round already begun may run past it.
        while (atom && !ready && std::chrono::steady_clock::now() < end) {
            xcb_map_window(connection, probe);
            xcb_flush(connection);
            // Gives the window manager 50 waits of 20 ms, about a second, before the probe is
            // unmapped and mapped anew.
            for (int i = 0; i < 50 && !ready; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ready = Managed(connection, screen->root, atom->atom, probe);
            }
            xcb_unmap_window(connection, probe);
        }
        xcb_destroy_window(connection, probe);
        // The reply itself is not used. Waiting for it makes sure that the server has handled the
        // unmapping and the destruction before the connection closes.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::free(atom);
    }
    xcb_disconnect(connection);
    return ready;
}

} // namespace

// Blocks until the display can be used or the start has failed. Xvfb runs with -noreset, so it
// keeps its state when its last client leaves.
XServer::XServer(bool withWindowManager)
{
    int displayFds[2];
    if (::pipe2(displayFds, O_CLOEXEC) != 0) {
        return;
    }
    // Xvfb picks a free display and writes its number to the descriptor.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(displayFds[1]), "-nolisten", "tcp",
                                 "-screen", "0", "1024x768x24", "-noreset"},
        std::vector<std::string>{}, displayFds[1]);
    ::close(displayFds[1]);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + kStartTime;
    // Reads byte by byte up to the newline: "57" and a newline give the display ":57".
    for (char c = 0; c != '\n' && std::chrono::steady_clock::now() < end;) {
        pollfd entry{displayFds[0], POLLIN, 0};
        // Waits a second at most, so that the deadline is checked even when nothing arrives.
        if (::poll(&entry, 1, 1000) > 0) {
            // At the end of the pipe read returns 0, which ends the wait at once.
            if (::read(displayFds[0], &c, 1) != 1) {
                break;
            }
            if (c != '\n') {
                number += c;
            }
        }
    }
    ::close(displayFds[0]);
    if (number.empty()) {
        return;
    }
    const std::string display = ":" + number;
    if (withWindowManager) {
        windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                        std::vector<std::string>{"DISPLAY=" + display});
        // The process must also still be running after the probe was managed.
        if (!WindowManagerReady(display, end) || !windowManager_->Running()) {
            return;
        }
    }
    display_ = display;
}
