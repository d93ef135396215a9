#pragma once
// The display's keyboard and pointer held for the windows of a lock screen: on X11 an active
// grab of the server, which no other program can take while it is held and which keeps the
// window manager's own keys from working. The widgets inside the windows keep their input.
// Tests replace the process-wide instance.
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/CurrentInstance.h"

namespace ui {

class Window;

class InputGrab {
public:
    virtual ~InputGrab() = default;
    // Puts the windows above every other and takes (or takes again) both grabs for the first,
    // or for the program's own modal box in front of them; true when both are held. While a
    // popup menu of the program shows, the menu holds the input and nothing changes.
    virtual bool Hold(const std::vector<Window*>& windows) = 0;
    // Gives both grabs back.
    virtual void Release() = 0;
};

// The grabs of the window system (Qt's, which are the X server's on xcb).
class WindowSystemGrab final : public InputGrab {
public:
    bool Hold(const std::vector<Window*>& windows) override;
    void Release() override;

private:
    QPointer<QWidget> holder_;
};

// WindowSystemGrab unless replaced.
platform::CurrentInstance<InputGrab>& CurrentInputGrab();

} // namespace ui
