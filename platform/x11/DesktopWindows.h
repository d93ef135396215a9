#pragma once
// The top-level windows of the X display, as the window manager lists them (EWMH
// _NET_CLIENT_LIST), else the root window's children or the windows framed in them.
// Tests replace the process-wide instance or run their own X server.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/CurrentInstance.h"

struct xcb_connection_t;

namespace platform {

enum class WindowKind {
    Normal,
    Tool,        // toolbar, utility, splash, menus, tooltips, notifications
    DesktopPart, // the desktop or a dock: its program belongs to the session itself
};

struct DesktopWindow {
    uint32_t id = 0;
    pid_t pid = 0;      // the process of the X client that made it; 0 when not known
    bool shown = false; // mapped, or minimised by the window manager
    bool owned = false; // transient for another window
    WindowKind kind = WindowKind::Normal;
};

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // Empty when the display cannot be reached.
    virtual std::vector<DesktopWindow> List() = 0;
    // The window manager's process; 0 when none announces itself.
    virtual pid_t WindowManagerProcess() = 0;
    // Asks the window's program to close it: WM_DELETE_WINDOW when the window takes it, else
    // the window manager's _NET_CLOSE_WINDOW. False when neither can be asked.
    virtual bool RequestClose(uint32_t window) = 0;
};

// The display of DISPLAY (or the one named); connects on first use and again after the
// connection broke.
class X11DesktopWindows final : public DesktopWindows {
public:
    explicit X11DesktopWindows(std::string displayName = {});
    ~X11DesktopWindows() override;
    X11DesktopWindows(const X11DesktopWindows&) = delete;
    X11DesktopWindows& operator=(const X11DesktopWindows&) = delete;

    std::vector<DesktopWindow> List() override;
    pid_t WindowManagerProcess() override;
    bool RequestClose(uint32_t window) override;

private:
    struct Atoms;
    struct RootChildren {
        std::vector<uint32_t> clients;
        pid_t framer = 0; // the process of the frames around them, the window manager's
    };
    // The open connection, or null.
    xcb_connection_t* Connection();
    DesktopWindow Describe(uint32_t window);
    pid_t ClientProcess(uint32_t window);
    uint32_t WindowManagerCheckWindow();
    bool HasWmState(uint32_t window);
    // The window with WM_STATE below the frame, searched to the depth given; 0 when none.
    uint32_t ClientInside(uint32_t frame, int depth);
    RootChildren WalkRootChildren();

    const std::string displayName_;
    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    std::unique_ptr<Atoms> atoms_;
};

// X11DesktopWindows of DISPLAY unless replaced.
CurrentInstance<DesktopWindows>& CurrentDesktopWindows();

} // namespace platform
