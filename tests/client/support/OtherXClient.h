/*
 * Wraps one xcb connection, opened by the constructor and closed by the destructor. Methods that
 * need an answer wait for the server's reply. Those that only send, such as OpenWindow, Click and
 * Type, flush so that the requests leave at once, which does not mean the server has carried them
 * out. Window ids from OpenWindow go on to Focus and TopOf, and KeyPressesReceived tells how many
 * key presses arrived there. Check Connected() first, because the other methods rely on the setup
 * data and a working connection.
 */
#pragma once
// The test's own client of a real X server: the "other program" at a café PC, which tries to take
// the keyboard and the pointer, opens windows, lists the mapped ones with their processes, and
// types and clicks through the XTEST extension as a user would.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// The test's own client of the X server: the "other program" at a locked PC.
class OtherClient {
public:
    // xcb_connect returns an object even when it fails, so the destructor has something to
    // disconnect either way and Connected() reports the failure.
    explicit OtherClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection_); }
    // A copy would disconnect the same connection a second time.
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    [[nodiscard]] bool Connected() const { return xcb_connection_has_error(connection_) == 0; }
    // The pointers lead into the connection's own setup data: nobody frees them, and they are
    // valid until the disconnect.
    [[nodiscard]] std::vector<xcb_screen_t*> Screens() const
    {
        std::vector<xcb_screen_t*> screens;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it))
            screens.push_back(it.data);
        return screens;
    }
    // The grab's status (XCB_GRAB_STATUS_SUCCESS, ALREADY_GRABBED, ...); a won grab is given back.
    int GrabKeyboard()
    {
        // A root window is always viewable, so the grab cannot be refused because its window is
        // not.
        const xcb_window_t root = Screens()[0]->root;
        auto* reply = xcb_grab_keyboard_reply(connection_,
                                              xcb_grab_keyboard(connection_, 0, root, XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                              nullptr);
        // The X statuses start at 0 for success, so -1 is free to mean that no reply came.
        const int status = reply ? reply->status : -1;
        free(reply);
        // A grab left in place would keep the keyboard from every other client until this
        // connection closed.
        if (status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return status;
    }
    // Works as GrabKeyboard does and returns the same values. The pointer is not confined to a
    // window and keeps its cursor.
    int GrabPointer()
    {
        const xcb_window_t root = Screens()[0]->root;
        auto* reply = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const int status = reply ? reply->status : -1;
        free(reply);
        if (status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return status;
    }
    // A plain window of the first screen that asks for the keys and the focus.
    xcb_window_t OpenWindow()
    {
        xcb_screen_t* screen = Screens()[0];
        const xcb_window_t window = xcb_generate_id(connection_);
        // Without the key press mask the server would send no key events here and
        // KeyPressesReceived would count nothing.
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        return window;
    }
    // The window must be viewable when the server handles this. Otherwise the server answers with
    // an error, which lands in the event queue, and the focus stays where it was.
    void Focus(xcb_window_t window)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    // The key presses that reached the test's own windows so far.
    int KeyPressesReceived()
    {
        // Polling does not block, so this counts what has arrived by now. Other events and errors
        // in the queue are dropped.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit marks an event sent by another client. Masking it counts those too: 0x82
            // and 0x02 are both key presses.
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
                ++keyPresses_;
            free(event);
        }
        return keyPresses_;
    }
    // The mapped children of the root, bottom first, with their process (_NET_WM_PID; 0 when none).
    struct TopWindow {
        xcb_window_t id;
        uint32_t pid;
        // The position is relative to the root, because the geometry of a window is given relative
        // to its parent.
        int x, y, width, height;
    };
    // Asks for the attributes and the geometry of each child in turn. A window may vanish between
    // these requests; its reply is then null and the window is left out.
    std::vector<TopWindow> MappedTopWindows(xcb_screen_t* screen)
    {
        std::vector<TopWindow> windows;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen->root), nullptr);
        if (!tree)
            return windows;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
            if (mapped && geometry)
                windows.push_back({children[i], Pid(children[i]), geometry->x, geometry->y, geometry->width,
                                   geometry->height});
            free(geometry);
        }
        free(tree);
        return windows;
    }
    // The root's child that holds the window (its frame under a window manager).
    xcb_window_t TopOf(xcb_window_t window)
    {
        // Climbs one parent at a time: for a window in a frame under the root, the first round
        // moves to the frame, and the second finds the root as its parent and returns the frame.
        // The root itself has no parent and comes back unchanged.
        for (;;) {
            auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (!tree)
                return window;
            const xcb_window_t parent = tree->parent, root = tree->root;
            free(tree);
            if (parent == root || parent == XCB_NONE)
                return window;
            window = parent;
        }
    }
    // The detail 0 makes x and y absolute positions on the first screen's root, not a relative
    // move.
    void MovePointer(int x, int y)
    {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Screens()[0]->root, x, y, 0);
        xcb_flush(connection_);
    }
    // Presses and releases button 1 wherever the pointer is, so call MovePointer first.
    void Click()
    {
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }
    // Types the keys (keysyms) as presses and releases.
    void Type(const std::vector<uint32_t>& keysyms)
    {
        for (const uint32_t keysym : keysyms) {
            const uint8_t key = KeyOf(keysym);
            // The assertion leaves Type at the first unknown keysym, with the keys before it
            // already typed.
            ASSERT_NE(key, 0) << "no key for keysym " << keysym;
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(connection_);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(20)); // the lock screen's widgets take them in order
        }
    }

private:
    uint32_t Pid(xcb_window_t window)
    {
        static const char kName[] = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(connection_,
                                           xcb_intern_atom(connection_, 0, sizeof kName - 1, kName), nullptr);
        if (!atom)
            return 0;
        auto* property = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        free(atom);
        uint32_t pid = 0;
        // One 32-bit value was asked for, so a window with the property gives 4 bytes and one
        // without it gives 0.
        if (property && xcb_get_property_value_length(property) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(property));
        free(property);
        return pid;
    }
    // Returns 0 when no key has the keysym, which cannot be mistaken for a key because X keycodes
    // start at 8.
    uint8_t KeyOf(uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        uint8_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int key = 0; key < count && !found; ++key)
                if (syms[key * map->keysyms_per_keycode] == keysym)
                    found = static_cast<uint8_t>(setup->min_keycode + key);
            free(map);
        }
        return found;
    }

    xcb_connection_t* connection_;
    // Kept across calls: three presses and then two more give 3 and then 5.
    int keyPresses_ = 0;
};

// For unshifted characters, since Type holds no modifier: "pw1" gives 0x70, 0x77, 0x31.
inline std::vector<uint32_t> Keys(const std::string& text)
{
    return {text.begin(), text.end()}; // Latin letters and digits are their own keysyms
}

// Keysyms of keys that Keys cannot make from letters and digits; pass them to Type as they are.
inline constexpr uint32_t kTab = 0xff09;
inline constexpr uint32_t kReturn = 0xff0d;
inline constexpr uint32_t kEscape = 0xff1b;
