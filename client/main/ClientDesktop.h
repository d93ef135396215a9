#pragma once
// The café PC's desktop part in the user's X session: the notification pop-up of
// "-notification <text>" (one at a time), or, on a PC whose server address is set, the main
// window with its lock screen, which reaches the service part over the control channel.
#include <memory>
#include <optional>
#include <string>

#include "client/ClientProgram.h"
#include "platform/InstanceLock.h"

class MainWindowActions;
namespace platform {
class DisplayProbe;
}
namespace ui {
class Application;
class SessionEndWatch;
} // namespace ui

namespace client {

class CVantrelClientDlg;
class ClientWindowActions;

class CClientDesktop {
public:
    CClientDesktop(int argc, char** argv);
    ~CClientDesktop();
    CClientDesktop(const CClientDesktop&) = delete;
    CClientDesktop& operator=(const CClientDesktop&) = delete;

    // The desktop mode of the command line; true when its windows run (Run then shows them).
    bool Start(const std::wstring& commandLine);
    // The message loop until the windows end; the process's exit code.
    int Run();
    // Start and Run as the program's desktop part.
    ClientProgramParts Parts();

    CVantrelClientDlg* MainWindow() const { return window_.get(); }

protected:
    // What the start does outside its windows; tests replace them.
    virtual bool HasDisplay();
    // True once the server's address is set (asked with the options dialog when it is not).
    virtual bool EnsureServerAddress();
    virtual std::unique_ptr<MainWindowActions> WindowActions();
    virtual std::unique_ptr<ClientWindowActions> ClientActions();

private:
    bool StartNotification(const std::wstring& text);
    // The end of the desktop session under the main window checks the member out.
    void WatchSessionEnd();
    void Stop();

    int argc_;
    char** argv_;
    std::unique_ptr<ui::Application> application_;
    std::optional<platform::InstanceLock> notificationMark_;
    std::unique_ptr<CVantrelClientDlg> window_;
    std::unique_ptr<platform::DisplayProbe> display_;
    std::unique_ptr<ui::SessionEndWatch> sessionEnd_;
};

} // namespace client
