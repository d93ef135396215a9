// A program with X windows for the tests: one window per argument ("normal", "dock", "tool",
// "transient", "hidden"), each taking WM_DELETE_WINDOW, or "plain", which does not. It ends when asked to
// close a window, unless "--stay" comes first, and prints "ready" once its windows are shown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Waits for the server's answer on each call. The 0 asks for the atom to be created if absent, so
// a 0 result means that the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

void SetAtoms(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
              const std::vector<uint32_t>& values)
{
    // With format 32 the length counts 32-bit values, not bytes: 18 hints give 18.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

} // namespace

int main(int argc, char** argv)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(connection)) {
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t windowType = Atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t wmPid = Atom(connection, "_NET_WM_PID");
    bool stay = false;
    xcb_window_t first = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string kind = argv[i];
        if (kind == "--stay") {
            stay = true;
            continue;
        }
        const xcb_window_t window = xcb_generate_id(connection);
        // i counts "--stay" too: after it, the first window sits at 20,20 instead of 10,10.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10 * i, 10 * i, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // A place of its own, which window managers take without asking the user.
        constexpr uint32_t kUserPosition = 1;
        SetAtoms(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                 {kUserPosition, static_cast<uint32_t>(10 * i), static_cast<uint32_t>(10 * i), 200, 100, 0, 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // A "plain" window gets no such message; when its connection is cut instead, the event
        // loop ends and the program returns 1.
        if (kind != "plain") {
            SetAtoms(connection, window, protocols, XCB_ATOM_ATOM, {deleteWindow});
        }
        SetAtoms(connection, window, wmPid, XCB_ATOM_CARDINAL, {static_cast<uint32_t>(getpid())});
        if (kind == "dock" || kind == "tool") {
            const char* type = kind == "dock" ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_UTILITY";
            SetAtoms(connection, window, windowType, XCB_ATOM_ATOM, {Atom(connection, type)});
        }
        if (kind == "transient") {
            // With no earlier window the root stands in.
            SetAtoms(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                     {first ? first : screen->root});
        }
        if (kind != "hidden") {
            xcb_map_window(connection, window);
        }
        // Set after the transient step, so a window is never transient for itself.
        if (!first) {
            first = window;
        }
    }
    // The server handles requests in order, so this reply means that the windows above exist
    // before "ready" is printed. The reply itself is not used.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("ready\n");
    // Output to a pipe is buffered; unflushed, "ready" would not reach a waiting test.
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // The mask removes the bit that marks events sent by another client, as a close request
        // is. The result is taken before the event is freed.
        const bool close =
            (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0] == deleteWindow;
        std::free(event);
        if (close && !stay) {
            xcb_disconnect(connection);
            return 0;
        }
    }
    // The connection broke: the window manager or the server dropped it.
    xcb_disconnect(connection);
    return 1;
}
