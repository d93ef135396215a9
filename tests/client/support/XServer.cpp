#include "client/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

namespace {

constexpr auto kStartTime = std::chrono::seconds(20);

// The window manager has finished its start once it keeps the list of the windows it manages:
// a window mapped earlier may never be managed.
bool WindowManagerReady(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 0), nullptr);
            ready = property && property->type == XCB_ATOM_WINDOW;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return ready;
}

} // namespace

XServer::XServer(bool withWindowManager)
{
    int displayFds[2];
    if (::pipe2(displayFds, O_CLOEXEC) != 0) {
        return;
    }
    // Xvfb picks a free display and writes its number to the descriptor.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(displayFds[1]), "-nolisten", "tcp", "-screen",
                                 "0", "1024x768x24", "-noreset"},
        std::vector<std::string>{}, displayFds[1]);
    ::close(displayFds[1]);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + kStartTime;
    for (char c = 0; c != '\n' && std::chrono::steady_clock::now() < end;) {
        pollfd entry{displayFds[0], POLLIN, 0};
        if (::poll(&entry, 1, 1000) > 0) {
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
        while (!WindowManagerReady(display)) {
            if (std::chrono::steady_clock::now() >= end || !windowManager_->Running()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    display_ = display;
}
