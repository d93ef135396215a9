#pragma once
// Reaching a program's top-level window from another process of the same user by its window
// class name (the program's "exit" request, closing an older instance). Only the numeric
// messages the window lists are delivered: parameters from another process are plain numbers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

class QLocalServer;

namespace ui {

class WindowClassServer {
public:
    WindowClassServer();
    ~WindowClassServer();
    WindowClassServer(const WindowClassServer&) = delete;
    WindowClassServer& operator=(const WindowClassServer&) = delete;

    // False when another process of this user already serves the class.
    bool Listen(const Window& window, const std::wstring& className, std::vector<unsigned> acceptedMessages);

private:
    std::unique_ptr<QLocalServer> server_;
    WindowHandle window_ = 0;
    std::vector<unsigned> accepted_;
};

// From any thread: true when a process of this user serves the class.
bool IsClassServed(const std::wstring& className, int timeoutMs = 1000);

// From any thread: the window procedure's result, or nothing when no process serves the class,
// the message is not accepted there, or no answer comes in time.
std::optional<intptr_t> SendMessageToClass(const std::wstring& className, unsigned msg, uintptr_t wParam,
                                           intptr_t lParam, int timeoutMs = 5000);

} // namespace ui
