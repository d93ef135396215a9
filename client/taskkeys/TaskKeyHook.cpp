// TaskKeyHook.so: turns off the keys of the X server itself that no grab can hold back while the
// lock screen shows: switching to a virtual terminal (Ctrl+Alt+Fn) and ending the server
// (Ctrl+Alt+Backspace). Their XKB actions are taken out of the keyboard map and put back when
// the keys are enabled again.
#include <mutex>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

struct RemovedAction {
    KeyCode key;
    int index;
    XkbAction action;
};

std::mutex g_mutex;
std::vector<RemovedAction> g_removed;

bool IsServerAction(const XkbAction& action)
{
    return action.type == XkbSA_SwitchScreen || action.type == XkbSA_Terminate;
}

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The display of DISPLAY with XKB, and Xlib's errors kept from ending the program while it is open.
class XkbDisplay {
public:
    XkbDisplay() : previousHandler_(XSetErrorHandler(IgnoreError))
    {
        int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
        display_ = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
        if (display_) {
            keyboard_ = XkbGetMap(display_, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
        }
    }
    ~XkbDisplay()
    {
        if (keyboard_) {
            XkbFreeKeyboard(keyboard_, 0, True);
        }
        if (display_) {
            XCloseDisplay(display_);
        }
        XSetErrorHandler(previousHandler_);
    }
    XkbDisplay(const XkbDisplay&) = delete;
    XkbDisplay& operator=(const XkbDisplay&) = delete;

    XkbDescPtr keyboard() const { return keyboard_; }
    bool Store()
    {
        XkbMapChangesRec changes{};
        changes.changed = XkbKeyActionsMask;
        changes.first_key_act = keyboard_->min_key_code;
        changes.num_key_acts =
            static_cast<unsigned char>(keyboard_->max_key_code - keyboard_->min_key_code + 1);
        const bool stored = XkbChangeMap(display_, keyboard_, &changes);
        XSync(display_, False);
        return stored;
    }

private:
    XErrorHandler previousHandler_;
    Display* display_ = nullptr;
    XkbDescPtr keyboard_ = nullptr;
};

template <typename Visit> void ForEachAction(XkbDescPtr keyboard, Visit visit)
{
    for (int key = keyboard->min_key_code; key <= keyboard->max_key_code; ++key) {
        if (!XkbKeyHasActions(keyboard, key)) {
            continue;
        }
        XkbAction* actions = XkbKeyActionsPtr(keyboard, key);
        for (int i = 0; i < XkbKeyNumActions(keyboard, key); ++i) {
            visit(static_cast<KeyCode>(key), i, actions[i]);
        }
    }
}

} // namespace

// 1 when the keys are as asked. The second argument (a beep for a held-back key) has no X
// counterpart and is ignored.
extern "C" __attribute__((visibility("default"))) int DisableTaskKeys(int disable, int /*beep*/)
{
    const std::lock_guard lock(g_mutex);
    XkbDisplay display;
    if (!display.keyboard()) {
        return 0;
    }
    bool changed = false;
    if (disable) {
        ForEachAction(display.keyboard(), [&](KeyCode key, int index, XkbAction& action) {
            if (IsServerAction(action)) {
                g_removed.push_back({key, index, action});
                action = XkbAction{};
                action.type = XkbSA_NoAction;
                changed = true;
            }
        });
    } else {
        XkbDescPtr keyboard = display.keyboard();
        for (const RemovedAction& removed : g_removed) {
            // A map loaded meanwhile is left as it is.
            if (XkbKeyHasActions(keyboard, removed.key) &&
                removed.index < XkbKeyNumActions(keyboard, removed.key)) {
                XkbAction& action = XkbKeyActionsPtr(keyboard, removed.key)[removed.index];
                if (action.type == XkbSA_NoAction) {
                    action = removed.action;
                    changed = true;
                }
            }
        }
        g_removed.clear();
    }
    return !changed || display.Store() ? 1 : 0;
}

// 1 when the keyboard map holds none of these keys' actions.
extern "C" __attribute__((visibility("default"))) int AreTaskKeysDisabled()
{
    const std::lock_guard lock(g_mutex);
    XkbDisplay display;
    if (!display.keyboard()) {
        return 0;
    }
    bool found = false;
    ForEachAction(display.keyboard(),
                  [&](KeyCode, int, const XkbAction& action) { found = found || IsServerAction(action); });
    return found ? 0 : 1;
}
