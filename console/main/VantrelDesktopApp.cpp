/*
 * Brings the cashier console up in steps and takes it down again in an order that depends on them.
 * InitDesktop checks the command line and display, starts the local service, makes sure no other
 * console runs, then starts workers and link, logs the operator in and creates the main window.
 * Any step may end the start by returning false; ExitInstance then stops what was reached, judging
 * by linkStarted_ and window_. RunDesktop runs the message loop in between.
 */
#include "console/main/VantrelDesktopApp.h"

#include <cstdio>
#include <map>

#include "console/login/DlgLogin.h"
#include "console/main/VantrelDlg.h"
#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/ServiceControlClient.h"
#include "framework/Translation.h"
#include "framework/WorkerPool.h"
#include "framework/ui/DesktopInstance.h"
#include "framework/ui/DlgMainBasic.h"
#include "framework/ui/DlgNotification.h"
#include "framework/ui/UpdateWindows.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassServer.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"
#include "records/RemoteChannel.h"

namespace {

// The console's string table.
std::map<unsigned, std::wstring> ConsoleStrings()
{
    return {
        {101, L"&About Vantrel..."},
        {102, L"PC|Member|Price|Store|Report|Order|"},
        {104, L"Name|Start Time|Online Time|Time Left|Paid|End Time|Status|Charge|To Pay|Comment|Account|PC "
              L"Group|IP "
              L"Address|"},
        {111, L"Do you want to stop?"},
        {120, L"Vantrel Admin %s Build %s"},
        {121, L"Free : %d PCs | Occupied : %d PCs | Total : %d PCs"},
        {130, L"Operator: %s (%s)"},
    };
}

} // namespace

CVantrelDesktopApp::CVantrelDesktopApp(int argc, char** argv) : argc_(argc), argv_(argv) {}

CVantrelDesktopApp::~CVantrelDesktopApp()
{
    // Covers ways out that did not call it before. After an earlier call the link and window steps
    // are skipped, since linkStarted_ is false and window_ is empty.
    ExitInstance();
}

void CVantrelDesktopApp::EnsureApplication()
{
    // Both the console and the notification come through here, so the application object is made
    // once, by whichever needs it first.
    if (!application_) {
        application_ = std::make_unique<ui::Application>(argc_, argv_);
        ui::UseProgramResources(L"Vantrel");
    }
}

int CVantrelDesktopApp::RunUpgrade()
{
    return RunUpgradeWithWindows(Arguments());
}

void CVantrelDesktopApp::ExitRunningDesktop()
{
    (void)::ExitRunningDesktop();
}

bool CVantrelDesktopApp::HasDisplay()
{
    return ui::HasDisplay();
}

void CVantrelDesktopApp::StartLocalService()
{
    (void)StartNtService(GetExeBaseName());
}

bool CVantrelDesktopApp::IsConsoleRunning()
{
    return ui::IsClassServed(ProgramWindowClass());
}

bool CVantrelDesktopApp::LogIn()
{
    CDlgLogin login(admin_);
    const int answer = login.DoModal();
    // -1 means the dialog could not be created, which is an error with exit code 1. A cancelled
    // login also returns false but leaves the exit code alone.
    if (answer == -1) {
        WriteLogAndStderr(L"*** ERROR *** The login window could not be made: are the program's resources (%s) "
                          L"installed?",
                          ui::ResourceFolder());
        SetExitCode(1);
    }
    return answer == ui::IDOK;
}

std::unique_ptr<MainWindowActions> CVantrelDesktopApp::WindowActions()
{
    return SystemMainWindowActions();
}

bool CVantrelDesktopApp::InitDesktop()
{
    if (!CheckConsoleCommandLine())
        return false;
    if (!HasDisplay()) {
        std::fputs(
            "The cashier console needs a display (DISPLAY or WAYLAND_DISPLAY); \"Vantrel -service\" runs "
            "the billing service without one.\n",
            stderr);
        // An install request without a display is not a failed start, so its exit code stays as it
        // is.
        if (!IsInstallRequest(Arguments()))
            SetExitCode(1);
        return false;
    }
    EnsureApplication();
    SetStringTable(ConsoleStrings());
    CDlgBasic::SetServerProgram(true);
    StartLocalService();
    // Tested before the link and the login, so a second console ends without bothering the
    // operator. The login dialog serves the same class, so a console still at its login counts
    // too.
    if (IsConsoleRunning()) {
        WriteLog(L"Another console of %s runs in this session", GetExeBaseName());
        return false;
    }
    StartWorkerPool();
    // The result is kept only so that ExitInstance knows whether to stop the link; the login goes
    // ahead either way.
    linkStarted_ = admin_.Start(L"0.0.0.0", 0, true);
    SetRemoteChannel(&admin_);
    if (!LogIn())
        return false;
    window_ = std::make_unique<CVantrelDlg>(admin_, IsQuietStart(Arguments()), WindowActions());
    application_->SetMainWindow(window_.get());
    if (!window_->Create()) {
        WriteLogAndStderr(L"*** ERROR *** The console's main window could not be made");
        SetExitCode(1);
        return false;
    }
    return true;
}

int CVantrelDesktopApp::RunDesktop()
{
    const int code = application_->Run();
    // An exit code set by the program wins over the message loop's own: with 1 set and a loop
    // result of 0, the process returns 1.
    return ExitCode() != 0 ? ExitCode() : code;
}

void CVantrelDesktopApp::ExitInstance()
{
    // The link's channels reach the window: they stop before it goes.
    if (linkStarted_) {
        (void)admin_.Stop();
        linkStarted_ = false;
    }
    // Cleared on each way out, because the channel points at admin_, a member of this object.
    SetRemoteChannel(nullptr);
    if (window_) {
        if (window_->IsWindow())
            window_->DestroyWindow();
        window_.reset();
        g_serviceControlClient.StopClient();
    }
    StopWorkerPool();
}

int CVantrelDesktopApp::ShowNotification(const NotificationRequest& request)
{
    EnsureApplication();
    if (!::ShowNotification(request.message))
        return 1;
    if (!request.soundPath.empty())
        (void)ui::PlaySoundFile(request.soundPath);
    return RunWhileNotificationOpen(*application_);
}
