#include "platform/x11/DisplayProbe.h"

#include <poll.h>

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {

DisplayProbe::DisplayProbe(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
}

DisplayProbe::~DisplayProbe()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool DisplayProbe::ServerGone(std::chrono::milliseconds limit)
{
    if (!connection_)
        return false;
    // The smallest round trip; the reply is waited for with a time limit of our own, since xcb
    // would wait for ever on a server that stopped answering.
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection_);
    if (xcb_flush(connection_) <= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Reads what has arrived; on a closed connection it gives up at once, without a reply.
        const bool done = xcb_poll_for_reply(connection_, cookie.sequence, &reply, &error) != 0;
        const bool answered = reply || error;
        std::free(reply);
        std::free(error);
        if (done || xcb_connection_has_error(connection_))
            return !answered;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
        (void)::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

} // namespace platform
