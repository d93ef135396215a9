#include "platform/ui/InputGrab.h"

#include <algorithm>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "platform/ui/Window.h"

namespace ui {

namespace {

// Whether the window system grabs for this window; none for a window not shown yet.
bool GrabFor(QWidget* widget, bool grab)
{
    QWindow* handle = widget ? widget->windowHandle() : nullptr;
    if (!handle)
        return false;
    const bool keyboard = handle->setKeyboardGrabEnabled(grab);
    const bool pointer = handle->setMouseGrabEnabled(grab);
    return keyboard && pointer;
}

} // namespace

bool WindowSystemGrab::Hold(const std::vector<Window*>& windows)
{
    if (QApplication::activePopupWidget())
        return true;
    std::vector<QWidget*> widgets;
    for (Window* window : windows)
        if (window && window->Widget() && window->Widget()->isVisible())
            widgets.push_back(window->Widget());
    if (widgets.empty())
        return false;
    QWidget* holder = widgets.front();
    // A box the program shows over the lock screen (it is modal, so it is the one in use).
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isWindow() && std::find(widgets.begin(), widgets.end(), modal) == widgets.end())
        widgets.push_back(holder = modal);
    for (QWidget* widget : widgets)
        widget->raise();
    holder_ = holder;
    return GrabFor(holder, true);
}

void WindowSystemGrab::Release()
{
    if (holder_)
        GrabFor(holder_, false);
    holder_ = nullptr;
}

platform::CurrentInstance<InputGrab>& CurrentInputGrab()
{
    static platform::CurrentInstance<InputGrab> instance(std::make_shared<WindowSystemGrab>());
    return instance;
}

} // namespace ui
