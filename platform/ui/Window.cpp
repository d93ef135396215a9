/*
 * Gives Qt widgets the behaviour of message-driven windows with handles, styles and timers. Attach
 * ties a Window to its widgets; EventBridge turns their events into messages, DispatchEvent runs
 * WindowProc, and DefWindowProc marks what was passed on so that Qt handles the event as well. A
 * locked registry maps handles to live windows, and the free PostMessage and SendMessage use it to
 * bring calls from other threads to the GUI thread. A shared State tells whether the window is
 * alive and how deeply it is dispatching, which lets handlers destroy their own window.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <unordered_map>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/Menu.h"

namespace ui {

namespace {

// Dynamic properties on the widgets: the handle leads FromWidget from a QWidget back to its
// Window, the cover mark is set by CoverScreen.
const char* const kHandleProperty = "ui.handle";
const char* const kCoverProperty = "ui.cover";

// Counts up from 1, so a handle kept past its window's end finds nothing instead of a newer
// window.
std::atomic<WindowHandle> g_nextHandle{1};

// The lock guards the map, not the windows in it: a pointer taken out can be used only on the GUI
// thread, where windows are destroyed. Other threads keep to handles.
struct Registry {
    std::mutex lock;
    std::unordered_map<WindowHandle, Window*> windows;
};

Registry& registry()
{
    // Built at first use, so it is there for a window constructed during static initialization.
    static Registry instance;
    return instance;
}

bool onGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

} // namespace

unsigned VirtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    // Qt's codes for letters and digits are the upper-case ASCII codes, as are the virtual-key
    // codes: Key_A is 0x41 in both.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<unsigned>(key);
    // Both series run without gaps: Key_F5 - Key_F1 is 4, and VK_F1 + 4 is the code of F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<unsigned>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Shift: return 0x10;
    // Zero makes the event filter leave the key to Qt.
    default: return 0;
    }
}

namespace {

uintptr_t mouseKeys(Qt::MouseButtons buttons)
{
    uintptr_t keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    return keys;
}

// A double click has its own message for the left button only; with the right or middle button the
// second press is one more button-down. WM_NULL marks a button without a message.
unsigned pressMessage(Qt::MouseButton button, bool doubleClick)
{
    switch (button) {
    case Qt::LeftButton: return doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    case Qt::RightButton: return WM_RBUTTONDOWN;
    case Qt::MiddleButton: return WM_MBUTTONDOWN;
    default: return WM_NULL;
    }
}

} // namespace

// Turns the Qt events of a window's frame and client widgets into its messages.
class EventBridge : public QObject {
public:
    // The filter holds its own share of the state, because window_ refers to a dead object once
    // the window is gone while the widget still waits for deletion.
    EventBridge(Window& window, QObject* parent) : QObject(parent), window_(window), state_(window.state_) {}

    // True ends the event here, false lets the widget handle it too. The paint, mouse and key
    // cases return the opposite of deliver(), so an event is swallowed when the procedure handled
    // it without calling DefWindowProc.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!state_->alive)
            return false; // the widget outlives its window until Qt deletes it
        // Both are true where one widget is frame and client. Where they differ, the filter sits
        // on both, and each case picks the one that counts so that nothing is reported twice.
        const bool isClient = watched == window_.ClientWidget();
        const bool isFrame = watched == window_.Widget();
        switch (event->type()) {
        case QEvent::Close:
            if (!isFrame)
                return false;
            // The close box; the procedure decides (a dialog cancels, a main window may hide).
            deliver(WM_SYSCOMMAND, SC_CLOSE, 0);
            // The window may be gone by now, so only the event is touched. It is refused whatever
            // the procedure did: destroying the widget is left to DestroyWindow, which WM_CLOSE
            // reaches by default.
            event->ignore();
            return true;
        case QEvent::Resize:
            if (isFrame) {
                auto* client = window_.ClientWidget();
                const auto kind = window_.IsIconic() ? SIZE_MINIMIZED
                                  : window_.Widget()->isMaximized() ? SIZE_MAXIMIZED
                                                                     : SIZE_RESTORED;
                deliver(WM_SIZE, kind, MakeLParam(client->width(), client->height()));
            }
            return false;
        // Minimising need not change the widget's size, so it is reported from the state change
        // and not left to a resize.
        case QEvent::WindowStateChange:
            if (isFrame && window_.IsIconic())
                deliver(WM_SIZE, SIZE_MINIMIZED, 0);
            return false;
        case QEvent::Paint: {
            if (!isClient)
                return false;
            // Qt allows painting on a widget only within its paint event, so the painter is made
            // here and its address in wParam is valid only while the message is handled. A paint_
            // handler takes the place of WM_PAINT.
            QPainter painter(window_.ClientWidget());
            if (window_.paint_) {
                window_.paint_(painter);
                return true;
            }
            return !deliver(WM_PAINT, reinterpret_cast<uintptr_t>(&painter), 0);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            if (!isClient)
                return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            unsigned msg = WM_MOUSEMOVE;
            if (event->type() == QEvent::MouseButtonRelease)
                msg = mouse->button() == Qt::LeftButton ? WM_LBUTTONUP
                      : mouse->button() == Qt::RightButton ? WM_RBUTTONUP
                                                            : WM_NULL;
            else if (event->type() != QEvent::MouseMove)
                msg = pressMessage(mouse->button(), event->type() == QEvent::MouseButtonDblClick);
            if (msg == WM_NULL)
                return false;
            // buttons() is the state after the event: a left press reports MK_LBUTTON, the release
            // of that button no longer does.
            return !deliver(msg, mouseKeys(mouse->buttons()), MakeLParam(at.x(), at.y()));
        }
        case QEvent::KeyPress: {
            if (!isFrame) // keys the client passes on reach the frame
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            const unsigned vk = VirtualKeyOf(*key);
            if (vk == 0)
                return false;
            // Alt changes the message and not the key code: F4 comes as WM_KEYDOWN, Alt+F4 as
            // WM_SYSKEYDOWN with the same wParam.
            const bool alt = key->modifiers() & Qt::AltModifier;
            return !deliver(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0);
        }
        default: return false;
        }
    }

private:
    // True when the procedure passed the message on to the default handling.
    bool deliver(unsigned msg, uintptr_t wParam, intptr_t lParam)
    {
        auto state = state_; // the window may destroy itself in its procedure
        if (!state->alive)
            return true;
        bool defaulted = true;
        window_.DispatchEvent(msg, wParam, lParam, defaulted);
        // A window that died in its procedure counts as having passed the message on. Qt then
        // finishes the event on the widget, which still exists because ReleaseWidget defers
        // deletion while depth is above zero.
        return !state->alive || defaulted;
    }

    Window& window_;
    std::shared_ptr<Window::State> state_;
};

// The handle is valid from here on, before a widget is attached: the free IsWindow() asks for the
// object, not for its widget.
Window::Window() : handle_(g_nextHandle++), state_(std::make_shared<State>())
{
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    reg.windows[handle_] = this;
}

Window::~Window()
{
    {
        // The handle goes first, so a lookup no longer finds a window that is being taken apart.
        // The block ends the lock before the widget is deleted, since that may run code that asks
        // the registry, and the mutex is not recursive.
        auto& reg = registry();
        std::lock_guard guard(reg.lock);
        reg.windows.erase(handle_);
    }
    state_->alive = false;
    // The timers are children of the widget and have to go before it; deleting the widget would
    // delete them too.
    for (auto& [id, timer] : timers_)
        StopTimer(timer);
    timers_.clear();
    ReleaseWidget();
}

void Window::ReleaseWidget()
{
    if (!widget_)
        return;
    // The widget can live on after this, waiting for deletion or owned by someone else, and must
    // no longer lead to this window.
    widget_->setProperty(kHandleProperty, QVariant());
    if (client_)
        client_->setProperty(kHandleProperty, QVariant());
    if (owned_) {
        // A widget must not be deleted inside its own event handling.
        if (state_->depth > 0)
            widget_->deleteLater();
        else
            delete widget_.data();
    }
    widget_.clear();
    client_.clear();
}

void Window::Attach(QWidget* widget, bool owned, QWidget* client)
{
    widget_ = widget;
    client_ = client;
    // An owned widget is deleted by ReleaseWidget, another is only detached.
    owned_ = owned;
    widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle_));
    // As a child of the widget the bridge is deleted together with it.
    auto* bridge = new EventBridge(*this, widget);
    widget->installEventFilter(bridge);
    if (client && client != widget) {
        client->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle_));
        client->installEventFilter(bridge);
    }
}

std::wstring Window::ClassName() const
{
    return L"Window";
}

intptr_t Window::DispatchEvent(unsigned msg, uintptr_t wParam, intptr_t lParam, bool& defaulted)
{
    // WindowProc may delete this window; the local share keeps the state readable, and nothing
    // after the call touches a member.
    auto state = state_;
    // Messages nest, so the outer flag is put back at the end. If a handler deals with WM_COMMAND
    // itself and sends WM_SETTEXT meanwhile, the inner call sets the flag to true and restores
    // false, and the outer message still counts as handled.
    const bool saved = state->defaulted;
    state->defaulted = false;
    ++state->depth;
    const intptr_t result = WindowProc(msg, wParam, lParam);
    --state->depth;
    defaulted = state->defaulted;
    state->defaulted = saved;
    return result;
}

intptr_t Window::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProc(msg, wParam, lParam);
}

intptr_t Window::DefWindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Set for every message that gets here, also for those acted on below. An override that does
    // some work and then calls this one therefore counts as having passed the message on.
    state_->defaulted = true;
    switch (msg) {
    case WM_SETTEXT:
        SetWindowText(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
        return 1;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system: 0xF063 is SC_CLOSE
        // (0xF060) as well.
        switch (wParam & 0xFFF0) {
        // Closing takes the way over WM_CLOSE, so a procedure can refuse or hide there; only the
        // default destroys. The window may be gone on return.
        case SC_CLOSE: return SendMessage(WM_CLOSE);
        case SC_MINIMIZE: ShowWindow(Show::Minimized); return 0;
        case SC_MAXIMIZE: ShowWindow(Show::Maximized); return 0;
        case SC_RESTORE: ShowWindow(Show::Restore); return 0;
        default: return 0;
        }
    case WM_CLOSE: DestroyWindow(); return 0;
    default: return 0;
    }
}

intptr_t Window::SendMessage(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Calls the procedure directly on the calling thread; from other threads the free SendMessage
    // with a handle is the one to use.
    bool defaulted = false;
    return DispatchEvent(msg, wParam, lParam, defaulted);
}

bool Window::PostMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) const
{
    return ui::PostMessage(handle_, msg, wParam, lParam);
}

std::wstring Window::GetWindowText() const
{
    return widget_ ? widget_->windowTitle().toStdWString() : std::wstring();
}

void Window::SetWindowText(const std::wstring& text)
{
    if (widget_)
        widget_->setWindowTitle(QString::fromStdWString(text));
}

void Window::ShowWindow(Show how)
{
    if (!widget_)
        return;
    switch (how) {
    case Show::Hide: widget_->hide(); break;
    case Show::Normal: widget_->show(); break;
    case Show::NoActivate:
        widget_->setAttribute(Qt::WA_ShowWithoutActivating);
        widget_->show();
        break;
    case Show::Minimized: widget_->showMinimized(); break;
    case Show::Maximized: widget_->showMaximized(); break;
    case Show::Restore: widget_->showNormal(); break;
    }
    // The bit records what was asked for: a child shown inside a hidden parent has it while
    // IsWindowVisible() says false.
    if (how == Show::Hide)
        style_ &= ~WS_VISIBLE;
    else
        style_ |= WS_VISIBLE;
}

bool Window::IsWindowVisible() const
{
    return widget_ && widget_->isVisible();
}

bool Window::IsIconic() const
{
    return widget_ && widget_->isMinimized();
}

void Window::EnableWindow(bool enable)
{
    if (widget_)
        widget_->setEnabled(enable);
    // The bit is the window's own state and is kept even without a widget, while IsWindowEnabled()
    // is also false for a child of a disabled parent.
    if (enable)
        style_ &= ~WS_DISABLED;
    else
        style_ |= WS_DISABLED;
}

bool Window::IsWindowEnabled() const
{
    return widget_ && widget_->isEnabled();
}

void Window::SetFocus()
{
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

Rect Window::GetWindowRect() const
{
    if (!widget_)
        return {};
    // Screen coordinates with the frame for a top-level window, the parent's coordinates for a
    // child. The right edge is left plus width because QRect::right() is one less: left 10 and
    // width 100 give 110, not 109.
    const QRect frame = widget_->isWindow() ? widget_->frameGeometry() : widget_->geometry();
    return {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

Rect Window::GetClientRect() const
{
    const QWidget* client = ClientWidget();
    return client ? Rect{0, 0, client->width(), client->height()} : Rect{};
}

void Window::MoveWindow(const Rect& rect)
{
    if (!widget_)
        return;
    if (!widget_->isWindow()) {
        widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        return;
    }
    // The rectangle is the outer one, as GetWindowRect gives it: the frame's edges come off.
    const QRect frame = widget_->frameGeometry();
    const QRect inner = widget_->geometry();
    // A frame at (100,100) of 208x134 around an inner area at (104,130) of 200x100 has edges of 4,
    // 30, 4 and 4. A target of 300x200 at (0,0) then puts the inner area at (4,30) with 292x166.
    const int left = inner.left() - frame.left();
    const int top = inner.top() - frame.top();
    const int right = frame.right() - inner.right();
    const int bottom = frame.bottom() - inner.bottom();
    widget_->setGeometry(rect.left + left, rect.top + top, rect.Width() - left - right, rect.Height() - top - bottom);
}

void Window::SetWindowPos(Point position)
{
    // move() counts the frame of a top-level window in, so no edges are taken off as in
    // MoveWindow.
    if (widget_)
        widget_->move(position.x, position.y);
}

Point Window::ScreenToClient(Point screen) const
{
    const QWidget* client = ClientWidget();
    if (!client)
        return screen;
    const QPoint at = client->mapFromGlobal(QPoint(screen.x, screen.y));
    return {at.x(), at.y()};
}

Point Window::ClientToScreen(Point at) const
{
    const QWidget* client = ClientWidget();
    if (!client)
        return at;
    const QPoint screen = client->mapToGlobal(QPoint(at.x, at.y));
    return {screen.x(), screen.y()};
}

void Window::CenterWindow()
{
    if (!widget_ || widget_->property(kCoverProperty).toBool()) // it stays over its screen
        return;
    QRect area;
    // A child is centred in its parent's coordinates, a top-level window in the screen area that
    // panels leave free.
    if (auto* parent = widget_->parentWidget(); parent && !widget_->isWindow())
        area = parent->rect();
    else if (QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    widget_->move(area.center() - QPoint(widget_->width() / 2, widget_->height() / 2));
}

void Window::SetTopmost(bool topmost)
{
    if (!widget_)
        return;
    // Read before the flag changes, so that a window hidden until now stays hidden.
    const bool visible = widget_->isVisible();
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible)
        widget_->show(); // changing window flags hides a window
    if (topmost)
        exStyle_ |= WS_EX_TOPMOST;
    else
        exStyle_ &= ~WS_EX_TOPMOST;
}

void Window::SetForegroundWindow()
{
    if (!widget_)
        return;
    widget_->raise();
    widget_->activateWindow();
}

void Window::SetFullScreen(bool fullScreen)
{
    if (!widget_)
        return;
    if (fullScreen)
        widget_->showFullScreen();
    else
        widget_->showNormal();
}

void Window::CoverScreen(int screen)
{
    if (!widget_)
        return;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen becomes index 0 and the others keep their order: of A, B, C with B as
    // primary, 0, 1, 2 mean B, A, C. An index out of range falls back to the primary.
    screens.removeOne(primary);
    screens.prepend(primary);
    QScreen* target = screen >= 0 && screen < screens.size() ? screens[screen] : primary;
    // Replaces all earlier window flags and hides the widget, so the window has to be shown
    // afterwards. Bypassing the window manager keeps it from moving or resizing the window away
    // from the screen's exact geometry.
    widget_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                            Qt::WindowStaysOnTopHint);
    widget_->setProperty(kCoverProperty, true);
    widget_->setScreen(target);
    widget_->setGeometry(target->geometry());
    style_ &= ~WS_CAPTION;
    exStyle_ |= WS_EX_TOPMOST;
}

bool Window::AnyCoverShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->property(kCoverProperty).toBool();
    });
}

void Window::Invalidate()
{
    // update() only schedules the painting; several calls before the next paint event end in one.
    if (QWidget* client = ClientWidget())
        client->update();
}

void Window::ModifyStyle(uint32_t remove, uint32_t add)
{
    // Bits are removed before others are added, so a bit named in both ends up set. The widget is
    // touched only for the bits the call names.
    style_ = (style_ & ~remove) | add;
    if (widget_) {
        if ((remove | add) & WS_DISABLED)
            widget_->setEnabled(!(style_ & WS_DISABLED));
        if ((remove | add) & WS_VISIBLE)
            widget_->setVisible(style_ & WS_VISIBLE);
    }
    ApplyStyle();
}

void Window::ModifyStyleEx(uint32_t remove, uint32_t add)
{
    const uint32_t before = exStyle_;
    exStyle_ = (exStyle_ & ~remove) | add;
    if (!widget_ || !widget_->isWindow())
        return;
    // The exclusive or leaves the bits that really changed; setting window flags hides the window
    // for a moment, so it is not done for nothing.
    if ((before ^ exStyle_) & WS_EX_TOPMOST)
        SetTopmost(exStyle_ & WS_EX_TOPMOST);
    if ((before ^ exStyle_) & WS_EX_TOOLWINDOW) {
        const bool visible = widget_->isVisible();
        widget_->setWindowFlag(Qt::Tool, exStyle_ & WS_EX_TOOLWINDOW);
        if (visible)
            widget_->show();
    }
}

Window* Window::FromWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Goes through the handle and not a stored pointer, so a widget whose window is gone gives
    // null.
    const QVariant handle = widget->property(kHandleProperty);
    return handle.isValid() ? FromHandle(handle.toULongLong()) : nullptr;
}

Window* Window::GetParent() const
{
    if (!widget_)
        return nullptr;
    // Plain Qt widgets in between carry no handle and are passed over; the nearest ancestor with a
    // window is the parent.
    for (QWidget* up = widget_->parentWidget(); up; up = up->parentWidget()) {
        if (Window* window = FromWidget(up))
            return window;
    }
    return nullptr;
}

std::vector<Window*> Window::GetChildren() const
{
    std::vector<Window*> children;
    const QWidget* client = ClientWidget();
    if (!client)
        return children;
    for (QObject* child : client->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        Window* window = FromWidget(widget);
        // Frame and client carry the same handle, so a widget counts only when it is the window's
        // outer one. Only direct children of the client are looked at, hence GetDlgItem finds no
        // control nested deeper.
        if (window && window != this && window->Widget() == widget)
            children.push_back(window);
    }
    return children;
}

Window* Window::GetDlgItem(int id) const
{
    for (Window* child : GetChildren()) {
        if (child->GetDlgCtrlID() == id)
            return child;
    }
    return nullptr;
}

void Window::SetMenu(Menu* menu)
{
    // The menu is not owned by the window.
    menu_ = menu;
    if (!widget_ || !client_ || client_ == widget_)
        return; // only windows built with a client area carry a menu bar
    auto* layout = qobject_cast<QVBoxLayout*>(widget_->layout());
    if (!layout)
        return;
    // A null menu gives a null bar, and setting that below takes the menu bar away.
    QWidget* bar = menu ? menu->BuildMenuBar(*this) : nullptr;
    if (QWidget* old = layout->menuBar()) {
        // The old bar may be the sender of the command being handled: delete it later.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    layout->setMenuBar(bar);
}

void Window::SetIcon(const QIcon& icon)
{
    if (widget_)
        widget_->setWindowIcon(icon);
}

Menu& Window::GetSystemMenu()
{
    // Made at the first call and then kept, so changes a caller makes to the menu last. The ids
    // are wParam values of WM_SYSCOMMAND.
    if (!systemMenu_) {
        systemMenu_ = std::make_unique<Menu>();
        systemMenu_->AppendItem(SC_RESTORE, L"&Restore");
        systemMenu_->AppendItem(SC_MOVE, L"&Move");
        systemMenu_->AppendItem(SC_SIZE, L"&Size");
        systemMenu_->AppendItem(SC_MINIMIZE, L"Mi&nimize");
        systemMenu_->AppendItem(SC_MAXIMIZE, L"Ma&ximize");
        systemMenu_->AppendSeparator();
        systemMenu_->AppendItem(SC_CLOSE, L"&Close");
    }
    return *systemMenu_;
}

bool PopupWindow::Create(Window* owner, const Rect& rect, uint32_t exStyle)
{
    if (IsWindow())
        return false;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOOLWINDOW)
        flags |= Qt::Tool;
    if (exStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    // The owner becomes the Qt parent, so the popup's widget is deleted with the owner's, while
    // Qt::Window keeps it a top-level window. The unique_ptr holds it until Attach takes over.
    auto widget = std::make_unique<QWidget>(owner ? owner->Widget() : nullptr, flags);
    widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    style_ = WS_POPUP;
    exStyle_ = exStyle;
    Attach(widget.release(), true);
    // Sent last, when widget and styles are in place for the procedure to use. The popup is not
    // shown here.
    SendMessage(WM_CREATE);
    return true;
}

bool Window::SetTimer(unsigned id, unsigned intervalMs)
{
    if (!widget_)
        return false;
    // A new id gets an empty entry and then a QTimer; a known id keeps its timer, which start()
    // sets going again with the new interval.
    auto& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(widget_);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, state = state_] {
            if (state->alive)
                SendMessage(WM_TIMER, id, 0);
        });
    }
    timer->start(static_cast<int>(intervalMs));
    return true;
}

bool Window::KillTimer(unsigned id)
{
    const auto found = timers_.find(id);
    if (found == timers_.end())
        return false;
    StopTimer(found->second);
    timers_.erase(found);
    return true;
}

void Window::StopTimer(QTimer* timer)
{
    if (!timer)
        return;
    // Stopped first, because a timer left to deleteLater() could tick again before the event loop
    // deletes it.
    timer->stop();
    // The timer may be the one whose tick is running.
    if (state_->depth > 0)
        timer->deleteLater();
    else
        delete timer;
}

void Window::SetCapture()
{
    if (QWidget* client = ClientWidget())
        client->grabMouse();
}

void Window::ReleaseCapture()
{
    // Asks Qt who holds the mouse, so a capture taken by another window is released as well.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

void Window::GrabKeyboard(bool grab)
{
    if (!widget_)
        return;
    if (grab)
        widget_->grabKeyboard();
    else
        widget_->releaseKeyboard();
}

void Window::DestroyWindow()
{
    if (!widget_)
        return;
    // The timers stop first, so no tick reaches a window being torn down. WM_DESTROY is sent while
    // the widget still exists, so the procedure can use it, and may delete the window, hence the
    // kept state. PostNcDestroy comes last, with no member used after it.
    auto state = state_;
    for (auto& [id, timer] : timers_)
        StopTimer(timer);
    timers_.clear();
    widget_->hide();
    SendMessage(WM_DESTROY);
    if (!state->alive)
        return;
    ReleaseWidget();
    PostNcDestroy(); // may delete this
}

void Window::NotifyParentCommand(unsigned code) const
{
    // Control id and notification code share wParam and the control's handle is lParam. Without a
    // parent nothing is sent.
    if (Window* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(id_), code), static_cast<intptr_t>(handle_));
}

intptr_t Window::NotifyParent(int code, NotifyHeader& header) const
{
    // The header travels by address and is valid only during the call; the parent can write to it,
    // and its answer is the result, or 0 without a parent.
    header.sender = handle_;
    header.id = static_cast<uintptr_t>(id_);
    header.code = code;
    Window* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, header.id, reinterpret_cast<intptr_t>(&header)) : 0;
}

// Cross-thread delivery: every message runs as a queued call on the GUI thread, so messages
// from one thread arrive in the order they were posted or sent.

namespace {

// Runs the call on the GUI thread later, when the window still exists then.
bool queueForWindow(WindowHandle window, std::function<void(Window&)> call)
{
    // Only an early refusal: the window can go before the call runs, so it is looked up again
    // then. True means queued, not handled.
    if (!qApp || !IsWindow(window))
        return false;
    return QMetaObject::invokeMethod(
        qApp,
        [window, call = std::move(call)] {
            if (Window* target = FromHandle(window))
                call(*target);
        },
        Qt::QueuedConnection);
}

} // namespace

bool PostMessage(WindowHandle window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // lParam is copied as a number; when it is a pointer, what it points to must live until the
    // message has run. PostTextMessage does this for strings.
    return queueForWindow(window, [=](Window& target) { target.SendMessage(msg, wParam, lParam); });
}

bool PostTextMessage(WindowHandle window, unsigned msg, uintptr_t wParam, std::wstring text)
{
    // The queued call owns the string, so the pointer in lParam ends with the handler, which has
    // to copy a text it wants to keep.
    return queueForWindow(window, [=, text = std::move(text)](Window& target) {
        target.SendMessage(msg, wParam, reinterpret_cast<intptr_t>(text.c_str()));
    });
}

intptr_t SendMessage(WindowHandle window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (!qApp)
        return 0;
    // On the GUI thread the procedure runs at once, ahead of messages still queued. Waiting for a
    // queued call would block the very thread that has to run it.
    if (onGuiThread()) {
        Window* target = FromHandle(window);
        return target ? target->SendMessage(msg, wParam, lParam) : 0;
    }
    if (!IsWindow(window))
        return 0;
    // Shared, because a promise cannot be copied and the queued call needs its own hold on it. The
    // sender waits in get() until the procedure has run, so it must hold no lock that the
    // procedure takes.
    auto result = std::make_shared<std::promise<intptr_t>>();
    auto answer = result->get_future();
    const bool queued = QMetaObject::invokeMethod(
        qApp,
        [=] {
            Window* target = FromHandle(window);
            result->set_value(target ? target->SendMessage(msg, wParam, lParam) : 0);
        },
        Qt::QueuedConnection);
    // A call that was not queued would leave get() waiting for an answer nobody gives.
    if (!queued)
        return 0;
    try {
        // A call dropped at shutdown breaks the promise: the sender is released with 0.
        return answer.get();
    } catch (const std::future_error&) {
        return 0;
    }
}

bool IsWindow(WindowHandle window)
{
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    return reg.windows.count(window) != 0;
}

Window* FindWindowByClass(const std::wstring& className)
{
    // The pointers are copied under the lock and examined after it, as ClassName() is virtual and
    // may reach the registry again. The map has no order, so of several windows of one class it is
    // open which one is returned.
    std::vector<Window*> windows;
    {
        auto& reg = registry();
        std::lock_guard guard(reg.lock);
        for (const auto& [handle, window] : reg.windows)
            windows.push_back(window);
    }
    for (Window* window : windows) {
        if (window->Widget() && window->Widget()->isWindow() && window->ClassName() == className)
            return window;
    }
    return nullptr;
}

Window* FromHandle(WindowHandle window)
{
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    const auto found = reg.windows.find(window);
    return found == reg.windows.end() ? nullptr : found->second;
}

} // namespace ui
