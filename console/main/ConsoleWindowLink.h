#pragma once
// The console link's way to the main window: every message is queued for the window's thread
// with its own copy of any text, so no worker ever waits on the window; once the window
// closes, nothing more is taken.
#include <atomic>

#include "billing/ConsoleWindowTarget.h"
#include "platform/WindowMessages.h"

class ConsoleWindowLink final : public ConsoleWindowTarget {
public:
    explicit ConsoleWindowLink(ui::WindowHandle window) : window_(window) {}

    void Close() { closed_.store(true, std::memory_order_release); }

    // WM_LOG_TEXT's text (lParam) travels as a copy; other messages carry numbers only.
    bool SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    bool PostMessage(unsigned message, uintptr_t wParam, std::wstring text) override;

private:
    ui::WindowHandle window_;
    std::atomic<bool> closed_{false};
};
