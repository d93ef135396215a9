/*
 * Runs the desktop part in one of two modes: a single notification pop-up, or the main window with
 * a watch on the end of the session. Start prepares the application, the resources and the string
 * table before either mode opens its window. Run picks the message loop by whether a main window
 * exists and finishes with Stop. The destructor calls Stop again, which also covers a start that
 * failed before Run.
 */
#include "client/main/ClientDesktop.h"

#include <cstdio>

#include "client/ClientStrings.h"
#include "client/ClientWindowMessages.h"
#include "client/main/VantrelClientDlg.h"
#include "client/options/DlgOption.h"
#include "framework/Log.h"
#include "framework/ServiceControlClient.h"
#include "framework/Translation.h"
#include "framework/WorkerPool.h"
#include "framework/ui/DlgNotification.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SessionEndWatch.h"
#include "platform/x11/DisplayProbe.h"

namespace client {

namespace {

// The blank at the end belongs to the option, so that the rest is the text alone: "-notification
// Hello" shows "Hello".
constexpr std::wstring_view kNotificationOption = L"-notification ";
// How long an X server that serves its clients takes at most to answer.
constexpr std::chrono::seconds kDisplayAnswerLimit{2};

} // namespace

CClientDesktop::CClientDesktop(int argc, char** argv) : argc_(argc), argv_(argv) {}

CClientDesktop::~CClientDesktop()
{
    Stop();
}

bool CClientDesktop::HasDisplay()
{
    return ui::HasDisplay();
}

bool CClientDesktop::EnsureServerAddress()
{
    if (!platform::ReadIniString(GetLocalSettingsFile(), L"Config", L"ServerIP").empty())
        return true;
    // Leaving the dialog in any way but OK ends the start.
    CDlgOption options;
    return options.DoModal() == ui::IDOK;
}

std::unique_ptr<MainWindowActions> CClientDesktop::WindowActions()
{
    return SystemMainWindowActions(false);
}

std::unique_ptr<ClientWindowActions> CClientDesktop::ClientActions()
{
    return SystemClientWindowActions();
}

bool CClientDesktop::Start(const std::wstring& commandLine)
{
    // Asked before the application object is made, so that a missing display ends the start with a
    // message on stderr.
    if (!HasDisplay()) {
        std::fputs(
            "The café PC's desktop part needs a display (DISPLAY); \"VantrelClient -service\" runs the "
            "service part without one.\n",
            stderr);
        return false;
    }
    application_ = std::make_unique<ui::Application>(argc_, argv_);
    ui::UseProgramResources(L"VantrelClient");
    SetStringTable(ClientStringTable());
    CDlgBasic::SetServerProgram(false);
    // Decided before the server address is looked at: a pop-up needs neither the address nor the
    // control channel.
    if (platform::StartsWithAsciiNoCase(commandLine, kNotificationOption))
        return StartNotification(commandLine.substr(kNotificationOption.size()));
    if (!EnsureServerAddress()) {
        WriteLog(L"No server address was set: the program ends.");
        return false;
    }
    // Allowed before the window is made, because the window announces itself to the service part
    // while it is set up, and an unlock may follow at once.
    for (const unsigned message : {WM_CLIENT_LOCK, WM_CLIENT_UNLOCK, WM_CLIENT_EXIT})
        g_serviceControlClient.AllowEventMessage(message);
    window_ = std::make_unique<CVantrelClientDlg>(WindowActions(), ClientActions());
    application_->SetMainWindow(window_.get());
    // After a failure window_ stays set, so that Stop still takes down the window, the channel
    // client and the worker pool.
    if (!window_->Create()) {
        WriteLogAndStderr(L"*** ERROR *** The main window could not be made");
        return false;
    }
    WatchSessionEnd();
    return true;
}

void CClientDesktop::WatchSessionEnd()
{
    // A connection of its own, opened while the display runs, tells a display that is gone
    // from one that cut off this program alone.
    display_ = std::make_unique<platform::DisplayProbe>(std::string());
    // The hooks use window_ and display_ without a null check, so both must outlive sessionEnd_.
    ui::SessionEndWatch::Hooks hooks;
    hooks.onEnd = [this] { window_->OnEndSession(); };
    hooks.displayGone = [this] { return display_->ServerGone(kDisplayAnswerLimit); };
    hooks.log = [](const std::wstring& line) { WriteLog(L"%s", line); };
    sessionEnd_ = std::make_unique<ui::SessionEndWatch>(std::move(hooks));
}

bool CClientDesktop::StartNotification(const std::wstring& text)
{
    // Held in a member, so that the mark lasts as long as this object and not just for this call.
    // It is empty when the mark could not be taken, and the start then answers false.
    notificationMark_ = platform::InstanceLock::Acquire(L"VantrelClientNotification");
    // One pop-up at a time: the one that shows already is enough.
    return notificationMark_ && ShowNotification(text);
}

int CClientDesktop::Run()
{
    if (!application_)
        return 1;
    // Without a main window Start was in pop-up mode, and the loop lasts as long as the
    // notification is open.
    const int code = window_ ? application_->Run() : RunWhileNotificationOpen(*application_);
    Stop();
    return code;
}

// The returned functions keep a pointer to this object, which must therefore outlive them.
ClientProgramParts CClientDesktop::Parts()
{
    ClientProgramParts parts;
    parts.startDesktop = [this](const std::wstring& commandLine) { return Start(commandLine); };
    parts.runDesktop = [this] { return Run(); };
    return parts;
}

void CClientDesktop::Stop()
{
    // The watch goes first, since its hooks reach into the probe and the window. The channel
    // client and the worker pool stop after the window is gone, so that no window is left to use
    // them. A second call finds the pointers empty and does nothing.
    sessionEnd_.reset();
    display_.reset();
    if (window_) {
        if (window_->IsWindow())
            window_->DestroyWindow();
        window_.reset();
        g_serviceControlClient.StopClient();
        StopWorkerPool();
    }
}

} // namespace client
