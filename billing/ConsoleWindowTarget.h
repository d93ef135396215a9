#pragma once
// How the console link hands work to the console's main window, whose data only its own
// thread touches: messages sent (the caller waits until the window handled them) or posted.
#include <cstdint>
#include <string>

// A log line for the log area; lParam points to the wide text, valid during the call.
inline constexpr unsigned WM_LOG_TEXT = 0x404;
// wParam the PC's remote-view port (0 means 5900), lParam its IPv4 address in network order.
inline constexpr unsigned WM_VNC_READY = 0x8040;
// Posted with the name of a PC whose orders changed; the window reloads them when its order
// tab is visible.
inline constexpr unsigned WM_ORDER_UPDATE = 0x408;

class ConsoleWindowTarget {
public:
    virtual ~ConsoleWindowTarget() = default;
    // Returns after the window's thread handled the message; false at once when the window is
    // closing or gone, so that a worker never blocks the program's exit.
    virtual bool SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // Queues the message with its own copy of the text and returns.
    virtual bool PostMessage(unsigned message, uintptr_t wParam, std::wstring text) = 0;
};
