#pragma once
// The desktop application: created only by the modes that show windows. It owns the Qt
// application, keeps numbers "C"-formatted, maps the template fonts to installed ones and runs
// the message loop.
#include <cstdint>
#include <functional>
#include <memory>

class QApplication;

namespace ui {

class Window;

class Application {
public:
    Application(int argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Instance();
    // True on the thread that owns the windows (false when no application exists).
    static bool IsGuiThread();

    // Runs the message loop until PostQuitMessage; returns its exit code.
    int Run();

    void SetMainWindow(Window* window) { mainWindow_ = window; }
    Window* MainWindow() const { return mainWindow_; }

    // Sees every key and button press of the program before any window (a splash that closes
    // on any input); true consumes it.
    using MessageFilter = std::function<bool(Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam)>;
    void SetMessageFilter(MessageFilter filter);

private:
    class InputFilter;
    int argc_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<InputFilter> input_;
    Window* mainWindow_ = nullptr;
};

// True when the environment names a display to open windows on (DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM); asked before any application exists.
bool HasDisplay();

// Ends the message loop of the GUI thread (from any thread).
void PostQuitMessage(int exitCode);
// Handles the messages waiting for the GUI thread now, inside a long handler (GUI thread).
void PumpWaitingMessages();

} // namespace ui
