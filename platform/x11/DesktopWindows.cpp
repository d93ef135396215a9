/*
 * Lists the windows of an X11 desktop, finds the window manager's process and asks windows to
 * close, over an xcb connection of its own. List, WindowManagerProcess and RequestClose each take
 * the mutex, then call Connection, which opens or replaces the connection and fills root_ and
 * atoms_. The other members rely on both steps and do neither themselves. Where the window manager
 * publishes a client list, that list is used; otherwise the tree below the root is walked. Most
 * questions to the server wait for its reply, and windows may vanish between two of them, so a
 * failed reply counts as an absent window or property.
 */
#include "platform/x11/DesktopWindows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include <xcb/res.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// ICCCM WM_STATE values.
constexpr uint32_t kIconicState = 3;
// _NET_CLOSE_WINDOW's source: a pager or another tool acting for the user.
constexpr uint32_t kSourcePager = 2;
// How deep below a frame a window manager puts the window it frames.
constexpr int kMaxFrameDepth = 3;
// More windows than any desktop holds; a longer list is cut.
constexpr uint32_t kMaxListLength = 65536;

// xcb hands out replies and errors as malloc'ed blocks that the caller must free, so delete would
// be wrong here.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// The 32-bit values of a property; nothing when it is missing or of another format.
std::optional<std::vector<uint32_t>> ReadProperty(xcb_connection_t* connection, uint32_t window,
                                                  xcb_atom_t property, uint32_t maxLength = kMaxListLength)
{
    // The length counts 32-bit units, so a maxLength of 1 fetches at most 4 bytes. With a null
    // error pointer a failure, such as a window that is gone, shows only as a null reply.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLength), nullptr));
    // A missing property comes back as a reply with format 0, so this test covers it too. A
    // property that exists with format 32 but holds nothing passes and gives an empty vector,
    // which callers can tell from nullopt.
    if (!reply || reply->format != 32) {
        return std::nullopt;
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 12 bytes make 3 values. The values lie inside the reply, so
    // they are copied before it is freed.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// For callers to whom a missing property and an empty one mean the same.
std::vector<uint32_t> ReadValues(xcb_connection_t* connection, uint32_t window, xcb_atom_t property,
                                 uint32_t maxLength = kMaxListLength)
{
    return ReadProperty(connection, window, property, maxLength).value_or(std::vector<uint32_t>());
}

} // namespace

// Atom numbers belong to one server's run, so Connection builds a new set with each new
// connection. An atom the server did not deliver stays 0 (XCB_ATOM_NONE).
struct X11DesktopWindows::Atoms {
    xcb_atom_t clientList = 0;
    xcb_atom_t windowType = 0;
    xcb_atom_t wmState = 0;
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t deleteWindow = 0;
    xcb_atom_t wmPid = 0;
    xcb_atom_t closeWindow = 0;
    xcb_atom_t supportingWmCheck = 0;
    std::vector<xcb_atom_t> desktopTypes;
    std::vector<xcb_atom_t> toolTypes;
};

// Opens nothing: the first call that needs the server connects.
X11DesktopWindows::X11DesktopWindows(std::string displayName) : displayName_(std::move(displayName)) {}

X11DesktopWindows::~X11DesktopWindows()
{
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

// Returns the working connection, or null when none can be made; a later call then tries again.
// Call it with the mutex held, and before anything that uses connection_, root_ or atoms_.
xcb_connection_t* X11DesktopWindows::Connection()
{
    // An xcb connection that has failed stays failed, for instance after the server ended, so it
    // is dropped and a new one opened.
    if (connection_ && !xcb_connection_has_error(connection_)) {
        return connection_;
    }
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    int screenNumber = 0;
    // A null name makes xcb use the DISPLAY variable. xcb_connect returns an object even on
    // failure, which is why the error is tested separately and the object still has to be
    // disconnected.
    xcb_connection_t* connection =
        xcb_connect(displayName_.empty() ? nullptr : displayName_.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The roots come as a list that can only be stepped through. A display name ending in ".1"
    // gives screenNumber 1, so one step reaches the second screen's root.
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i) {
        xcb_screen_next(&screen);
    }
    if (screen.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    root_ = screen.data->root;

    // The order is fixed: the first eight names are read by index below, and the rest are split by
    // the two constants that follow. A name added or moved here needs those indices changed as
    // well.
    static constexpr std::array kNames = {
        "_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "WM_STATE", "WM_PROTOCOLS", "WM_DELETE_WINDOW",
        "_NET_WM_PID", "_NET_CLOSE_WINDOW", "_NET_SUPPORTING_WM_CHECK",
        // The session's own parts, then the tool-like kinds.
        "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"};
    // Indices 8 and 9 (desktop, dock) become desktopTypes; 10 to the end, toolbar to
    // drag-and-drop, become toolTypes.
    constexpr size_t kFirstDesktopType = 8;
    constexpr size_t kFirstToolType = 10;
    std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
    // All requests go out before the first reply is awaited, so the 20 names cost about one round
    // trip instead of 20.
    for (size_t i = 0; i < kNames.size(); ++i) {
        cookies[i] = xcb_intern_atom(
            connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(kNames[i])), kNames[i]);
    }
    std::array<xcb_atom_t, kNames.size()> atoms{};
    for (size_t i = 0; i < kNames.size(); ++i) {
        const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    auto names = std::make_unique<Atoms>();
    names->clientList = atoms[0];
    names->windowType = atoms[1];
    names->wmState = atoms[2];
    names->wmProtocols = atoms[3];
    names->deleteWindow = atoms[4];
    names->wmPid = atoms[5];
    names->closeWindow = atoms[6];
    names->supportingWmCheck = atoms[7];
    names->desktopTypes.assign(atoms.begin() + kFirstDesktopType, atoms.begin() + kFirstToolType);
    names->toolTypes.assign(atoms.begin() + kFirstToolType, atoms.end());
    // The members are set only once everything has succeeded, so a non-null connection_ implies a
    // filled atoms_.
    atoms_ = std::move(names);
    connection_ = connection;
    return connection_;
}

// The process that owns a window, or 0 when neither the server nor the window tells.
pid_t X11DesktopWindows::ClientProcess(uint32_t window)
{
    // The server knows the process of a local client for certain; _NET_WM_PID is only what
    // the program says of itself.
    if (const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
        extension && extension->present) {
        // The X-Resource extension finds the client from any window id it created. A server whose
        // version lacks this request answers with an error, hence a null reply, and the property
        // below is used.
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const ReplyPtr<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
            connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
        if (reply) {
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
                 xcb_res_client_id_value_next(&ids)) {
                // The process id is a single 32-bit value; an entry of another kind or length is
                // skipped.
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                    xcb_res_client_id_value_value_length(ids.data) == 1) {
                    return static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
                }
            }
        }
    }
    const std::vector<uint32_t> pid = ReadValues(connection_, window, atoms_->wmPid, 1);
    return pid.empty() ? 0 : static_cast<pid_t>(pid[0]);
}

// Gathers what is known of one window. One that closed meanwhile still yields an entry, carrying
// little more than its id.
DesktopWindow X11DesktopWindows::Describe(uint32_t window)
{
    DesktopWindow described;
    described.id = window;
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    if (!attributes) {
        return described; // gone: not shown
    }
    const std::vector<uint32_t> state = ReadValues(connection_, window, atoms_->wmState, 1);
    // A minimised window is usually unmapped, so the map state alone would report it as not shown;
    // WM_STATE's first value tells it apart from a hidden one.
    described.shown =
        attributes->map_state == XCB_MAP_STATE_VIEWABLE || (!state.empty() && state[0] == kIconicState);
    // Having WM_TRANSIENT_FOR is enough; which window it names is not looked at.
    described.owned = !ReadValues(connection_, window, XCB_ATOM_WM_TRANSIENT_FOR, 1).empty();
    // A window may list several types in order of preference. The first one found in either set
    // decides, and types in neither set are passed over.
    for (const uint32_t type : ReadValues(connection_, window, atoms_->windowType)) {
        const auto is = [type](const std::vector<xcb_atom_t>& kinds) {
            return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
        };
        if (is(atoms_->desktopTypes)) {
            described.kind = WindowKind::DesktopPart;
            break;
        }
        if (is(atoms_->toolTypes)) {
            described.kind = WindowKind::Tool;
            break;
        }
    }
    described.pid = ClientProcess(window);
    return described;
}

// Window managers put WM_STATE on the client windows they manage, so its presence marks a client
// whatever state it holds.
bool X11DesktopWindows::HasWmState(uint32_t window)
{
    return ReadProperty(connection_, window, atoms_->wmState, 1).has_value();
}

// Finds the first client window below a frame, or 0. The children are all tested before any is
// entered, so a nearer client wins over a deeper one. With depth 3 the search covers children,
// grandchildren and great-grandchildren; each window tested costs a round trip.
uint32_t X11DesktopWindows::ClientInside(uint32_t frame, int depth)
{
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, frame), nullptr));
    if (!tree) {
        return 0;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        if (HasWmState(children[i])) {
            return children[i];
        }
    }
    for (int i = 0; depth > 1 && i < count; ++i) {
        if (const uint32_t client = ClientInside(children[i], depth - 1)) {
            return client;
        }
    }
    return 0;
}

// Collects the top-level windows from the root's children, which the server returns bottom of the
// stack first. It also notes the process behind the frames, if there are any.
X11DesktopWindows::RootChildren X11DesktopWindows::WalkRootChildren()
{
    RootChildren walk;
    const ReplyPtr<xcb_get_window_attributes_reply_t> rootAttributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    // Some program redirects the root's children: a window manager, which may frame them.
    const bool managed =
        rootAttributes && (rootAttributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) {
        return walk;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // Override-redirect windows, such as menus and tooltips, bypass the window manager, and
        // input-only windows show nothing; neither counts as a top-level window.
        if (!attributes || attributes->override_redirect ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        // Three cases: a child with WM_STATE is itself a client; under a window manager, a child
        // may be a frame with the client inside; with no window manager, every remaining child
        // counts as a top-level window.
        if (HasWmState(children[i])) {
            walk.clients.push_back(children[i]);
        } else if (const uint32_t client = managed ? ClientInside(children[i], kMaxFrameDepth) : 0) {
            walk.clients.push_back(client);
            // The frame was created by the window manager, so the frame's process, not the
            // client's, is the one wanted. With several frames the last one stands.
            walk.framer = ClientProcess(children[i]);
        } else if (!managed) {
            walk.clients.push_back(children[i]);
        }
        // Otherwise a window of the window manager's own, or one it has not taken on yet.
    }
    return walk;
}

std::vector<DesktopWindow> X11DesktopWindows::List()
{
    const std::lock_guard lock(mutex_);
    if (!Connection()) {
        return {};
    }
    // Without a window manager that keeps the list, the top-level windows are the root's
    // children, or the windows inside the frames a window manager made for them.
    std::optional<std::vector<uint32_t>> windows = ReadProperty(connection_, root_, atoms_->clientList);
    // Only a missing list leads to the walk; a list that is present but empty means there are no
    // windows.
    if (!windows) {
        windows = WalkRootChildren().clients;
    }
    std::vector<DesktopWindow> described;
    described.reserve(windows->size());
    for (const uint32_t window : *windows) {
        described.push_back(Describe(window));
    }
    return described;
}

// The window by which a running EWMH window manager identifies itself, or 0. Its property must
// name the window itself: if the root names window 500, window 500 must hold 500 too.
uint32_t X11DesktopWindows::WindowManagerCheckWindow()
{
    const std::vector<uint32_t> check = ReadValues(connection_, root_, atoms_->supportingWmCheck, 1);
    if (check.empty()) {
        return 0;
    }
    // A window manager that ended leaves the root's property behind, not its window's.
    const std::vector<uint32_t> own = ReadValues(connection_, check[0], atoms_->supportingWmCheck, 1);
    return !own.empty() && own[0] == check[0] ? check[0] : 0;
}

pid_t X11DesktopWindows::WindowManagerProcess()
{
    const std::lock_guard lock(mutex_);
    if (!Connection()) {
        return 0;
    }
    if (const uint32_t check = WindowManagerCheckWindow()) {
        return ClientProcess(check);
    }
    // A window manager without EWMH shows itself by the frames it puts around the windows.
    return WalkRootChildren().framer;
}

// Asks the window to close and never forces it. True means the server accepted the event; the
// program may still ask its user or stay open.
bool X11DesktopWindows::RequestClose(uint32_t window)
{
    const std::lock_guard lock(mutex_);
    if (!Connection()) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    xcb_window_t destination = window;
    uint32_t eventMask = XCB_EVENT_MASK_NO_EVENT;
    const std::vector<uint32_t> protocols = ReadValues(connection_, window, atoms_->wmProtocols);
    // A window that supports WM_DELETE_WINDOW is told directly. Sent with an empty event mask, the
    // event goes to the client that created the window.
    if (std::find(protocols.begin(), protocols.end(), atoms_->deleteWindow) != protocols.end()) {
        message.type = atoms_->wmProtocols;
        message.data.data32[0] = atoms_->deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
    } else if (WindowManagerCheckWindow() != 0) {
        // Otherwise the window manager is asked. The message still names the window to close but
        // is sent to the root, where the substructure masks bring it to the window manager.
        message.type = atoms_->closeWindow;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = kSourcePager;
        destination = root_;
        eventMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    } else {
        return false;
    }
    // The checked request waits for the server's verdict, so a refusal, such as a destination
    // window that no longer exists, is seen here as an error.
    const ReplyPtr<xcb_generic_error_t> error(
        xcb_request_check(connection_, xcb_send_event_checked(connection_, 0, destination, eventMask,
                                                              reinterpret_cast<const char*>(&message))));
    return !error;
}

CurrentInstance<DesktopWindows>& CurrentDesktopWindows()
{
    // Built on the first call, which C++ makes safe even when several threads arrive together.
    static CurrentInstance<DesktopWindows> instance(std::make_shared<X11DesktopWindows>());
    return instance;
}

} // namespace platform
