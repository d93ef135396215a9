#pragma once
// The control channel's events on a window of the window layer: each event runs on the GUI
// thread, on the main window or on its child control with the event's id, and the reader waits
// for its result; message boxes are the self-closing box.
#include "framework/ControlEventTarget.h"
#include "platform/WindowMessages.h"

class ControlEventWindow final : public ControlEventTarget {
public:
    explicit ControlEventWindow(ui::WindowHandle mainWindow) : mainWindow_(mainWindow) {}

    intptr_t DeliverEvent(int32_t item, unsigned message, uintptr_t wParam, intptr_t lParam,
                          const std::wstring* text) override;
    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override;

private:
    ui::WindowHandle mainWindow_;
};
