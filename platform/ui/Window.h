#pragma once
// A window of the layer: a numeric handle, a numeric control id and a window procedure that
// receives the numbered messages. Qt events of the widget are turned into those messages; a
// message the procedure passes to DefWindowProc gets Qt's own handling.
// Windows and their widgets are touched on the GUI thread only; PostMessage and SendMessage
// (the free functions) work from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Geometry.h"
#include "platform/WindowMessages.h"

class QKeyEvent;
class QPainter;
class QTimer;

namespace ui {

class Menu;

enum class Show { Hide, Normal, Minimized, Maximized, Restore, NoActivate };

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle Handle() const { return handle_; }
    // The frame (title, geometry, showing) and the client area (children, painting, mouse); the
    // same widget unless the window has a menu bar.
    QWidget* Widget() const { return widget_.data(); }
    QWidget* ClientWidget() const { return client_ ? client_.data() : widget_.data(); }
    bool IsWindow() const { return !widget_.isNull(); }

    // The control id (0 for top-level windows).
    int GetDlgCtrlID() const { return id_; }
    void SetDlgCtrlID(int id) { id_ = id; }
    // The class name that code enumerating children tests ("Static", "Button", "#32770", ...).
    virtual std::wstring ClassName() const;

    virtual intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Key and button presses for this window or any window inside it (the target), before the
    // target gets them; the target first, then each window around it. True consumes the input.
    virtual bool PreTranslateMessage(Window& /*target*/, unsigned /*msg*/, uintptr_t /*wParam*/, intptr_t /*lParam*/)
    {
        return false;
    }
    intptr_t DefWindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Calls the procedure now; GUI thread only.
    intptr_t SendMessage(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    bool PostMessage(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0) const;

    virtual std::wstring GetWindowText() const;
    virtual void SetWindowText(const std::wstring& text);

    void ShowWindow(Show how);
    bool IsWindowVisible() const;
    bool IsIconic() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetFocus();

    // Screen coordinates for top-level windows, parent client coordinates for children.
    Rect GetWindowRect() const;
    Rect GetClientRect() const;
    void MoveWindow(const Rect& rect);
    void SetWindowPos(Point position);
    Point ScreenToClient(Point screen) const;
    Point ClientToScreen(Point client) const;
    void CenterWindow();
    void SetTopmost(bool topmost);
    void SetForegroundWindow();
    void SetFullScreen(bool fullScreen);
    // A top-level window over the whole of one screen (0: the primary; see ScreenCount):
    // frameless, outside the window manager's control and above the other windows (a lock
    // screen). Boxes the program shows meanwhile come above it.
    void CoverScreen(int screen);
    // True for a shown window of CoverScreen.
    static bool AnyCoverShown();
    void Invalidate();
    // The window's own drawing of its client area, handed the painter of each paint; the
    // window's usual painting is replaced.
    void SetPaintHandler(std::function<void(QPainter&)> paint) { paint_ = std::move(paint); }

    uint32_t GetStyle() const { return style_; }
    uint32_t GetExStyle() const { return exStyle_; }
    void ModifyStyle(uint32_t remove, uint32_t add);
    void ModifyStyleEx(uint32_t remove, uint32_t add);

    Window* GetParent() const;
    // Direct children that are layer windows, bottom of the z-order first (creation order).
    std::vector<Window*> GetChildren() const;
    Window* GetDlgItem(int id) const;

    // The window's menu bar (top-level windows); the window does not own it.
    void SetMenu(Menu* menu);
    Menu* GetMenu() const { return menu_; }
    // The big and small icons of a top-level window.
    void SetIcon(const QIcon& icon);
    // The window's own model of its title-bar menu (restore, move, size, minimise, maximise,
    // close). Desktops do not let programs extend theirs: programs show added items elsewhere.
    Menu& GetSystemMenu();

    // WM_TIMER(id) every interval on the GUI thread; a second SetTimer with the id restarts it.
    bool SetTimer(unsigned id, unsigned intervalMs);
    bool KillTimer(unsigned id);

    // Pointer and keyboard grab (lock screen); released by ReleaseCapture or destruction.
    void SetCapture();
    static void ReleaseCapture();
    void GrabKeyboard(bool grab);

    void DestroyWindow();

    // The layer window of a widget, or null.
    static Window* FromWidget(const QWidget* widget);

protected:
    // Binds the window to its widget; an owned widget is deleted with the window.
    void Attach(QWidget* widget, bool owned, QWidget* client = nullptr);
    // The style bits changed: controls map them to their widget.
    virtual void ApplyStyle() {}
    // Called after the window is destroyed; self-deleting windows delete themselves here.
    virtual void PostNcDestroy() {}
    // WM_COMMAND or WM_NOTIFY to the parent.
    void NotifyParentCommand(unsigned code) const;
    intptr_t NotifyParent(int code, NotifyHeader& header) const;

    uint32_t style_ = WS_VISIBLE;
    uint32_t exStyle_ = 0;

private:
    friend class EventBridge;
    struct State {
        bool alive = true;
        bool defaulted = false;
        int depth = 0;
    };
    intptr_t DispatchEvent(unsigned msg, uintptr_t wParam, intptr_t lParam, bool& defaulted);
    void ReleaseWidget();
    void StopTimer(QTimer* timer);

    WindowHandle handle_;
    int id_ = 0;
    QPointer<QWidget> widget_;
    QPointer<QWidget> client_;
    bool owned_ = false;
    std::shared_ptr<State> state_;
    std::map<unsigned, QPointer<QTimer>> timers_; // children of the widget
    Menu* menu_ = nullptr;
    std::unique_ptr<Menu> systemMenu_;
    std::function<void(QPainter&)> paint_;
};

// A window of the program's own drawing (splash, overlays): no caption; a tool window (no
// taskbar button) and topmost with the extended styles; kept above its owner.
class PopupWindow : public Window {
public:
    bool Create(Window* owner, const Rect& rect, uint32_t exStyle = 0);
};

// The virtual-key code of a Qt key (0 for keys without one).
unsigned VirtualKeyOf(const QKeyEvent& event);

// From any thread. A message to a window that no longer exists is dropped.
bool PostMessage(WindowHandle window, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// From any thread, with a text that travels as a copy: the procedure gets it as a
// const wchar_t* lParam, valid during the call (a name handed from a worker to a window).
bool PostTextMessage(WindowHandle window, unsigned msg, uintptr_t wParam, std::wstring text);
// From any thread: waits until the GUI thread has run the window procedure and returns its
// result (0 when the window no longer exists or no GUI runs). Messages keep the sender's order.
intptr_t SendMessage(WindowHandle window, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
bool IsWindow(WindowHandle window);
// GUI thread only.
Window* FromHandle(WindowHandle window);
// A top-level window registered under a class name (FindWindow within the process).
Window* FindWindowByClass(const std::wstring& className);

} // namespace ui
