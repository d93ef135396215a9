#pragma once
// Where the control channel's events end up: the program's main window. The window layer
// implements it (framework/ui); the framework itself stays free of windows.
#include <cstdint>
#include <string>

class ControlEventTarget {
public:
    virtual ~ControlEventTarget() = default;
    // Runs the message on the main window (item 0 or -1) or on its child control whose id is the
    // item, on the window's own thread, and gives the window's result; 0 when there is no such
    // window. With a text, the window gets the text itself as lParam, never a number off the wire.
    virtual intptr_t DeliverEvent(int32_t item, unsigned message, uintptr_t wParam, intptr_t lParam,
                                  const std::wstring* text) = 0;
    // Shows a box that closes itself; returns when it is gone.
    virtual void ShowMessageBox(const std::wstring& text, const std::wstring& caption) = 0;
};
