#pragma once
// How a network link hands work to a window whose data only its own thread touches: messages
// sent (the caller waits until the window handled them) or posted.
#include <cstdint>
#include <string>

class WindowTarget {
public:
    virtual ~WindowTarget() = default;
    // Returns after the window's thread handled the message; false at once when the window is
    // closing or gone, so that a worker never blocks the program's exit.
    virtual bool SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // Queues the message with its own copy of the text and returns.
    virtual bool PostMessage(unsigned message, uintptr_t wParam, std::wstring text) = 0;
};
