// The console's start with its windows: each way the start can end leaves nothing running, the
// service link and the worker pool stopped, whatever the start had reached.
#include "console/main/VantrelDesktopApp.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/main/VantrelDlg.h"
#include "framework/WorkerPool.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

using Calls = std::vector<std::wstring>;

// An array and not a string literal, because argv takes pointers to writable characters; the null
// after the name ends the list as argv requires.
char kProgram[] = "Vantrel";
char* kArgv[] = {kProgram, nullptr};

// Replaces the steps that depend on the machine or on an operator and records the later ones,
// while Run itself stays the real one. The flags must be set before Run.
class RecordingDesktopApp : public CVantrelDesktopApp {
public:
    RecordingDesktopApp() : CVantrelDesktopApp(1, kArgv) {}

    Calls calls;
    bool consoleRunning = false;
    bool loggedIn = false;
    // Sampled inside LogIn, since after Run has returned the link is stopped again and could not
    // tell.
    bool linkRanAtLogin = false;

protected:
    bool InstallCrashHandler() override { return true; }
    bool IsAnotherInstanceRunning() override { return false; }
    bool IsClientRunning() override { return false; }
    bool HasDisplay() override { return true; }
    void StartLocalService() override { calls.push_back(L"local service"); }
    bool IsConsoleRunning() override
    {
        calls.push_back(L"console check");
        return consoleRunning;
    }
    bool LogIn() override
    {
        calls.push_back(L"login");
        linkRanAtLogin = Admin().IsRunning();
        // The quit is scheduled and not posted here, so it takes effect once events are processed,
        // after this call has returned and the start can go on to its main window.
        if (loggedIn)
            ui::seam::RunSoon([] { ui::PostQuitMessage(0); });
        return loggedIn;
    }
    std::unique_ptr<MainWindowActions> WindowActions() override
    {
        return std::make_unique<RecordingActions>(actions);
    }

public:
    Calls actions;
};

TEST(ConsoleStart, AnotherConsoleInTheSessionEndsTheStartBeforeTheLink)
{
    RecordingDesktopApp app;
    app.consoleRunning = true;
    EXPECT_EQ(app.Run({}), 0);
    // The missing "login" entry is the point: the start ends at the console check, with 0 because
    // this is no error.
    EXPECT_EQ(app.calls, (Calls{L"local service", L"console check"}));
    EXPECT_FALSE(app.Admin().IsRunning());
}

TEST(ConsoleStart, CancelledLoginStopsTheLinkAndThePool)
{
    RecordingDesktopApp app;
    EXPECT_EQ(app.Run({}), 0);
    EXPECT_EQ(app.calls, (Calls{L"local service", L"console check", L"login"}));
    // The link must be up before the login asks for it, so it has to be taken down again when the
    // login is cancelled.
    EXPECT_TRUE(app.linkRanAtLogin);
    EXPECT_FALSE(app.Admin().IsRunning());
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(CountWorkerThreads(), 0);
}

TEST(ConsoleStart, AfterTheLoginTheMainWindowRunsUntilTheLoopEndsThenAllStops)
{
    RecordingDesktopApp app;
    app.loggedIn = true;
    EXPECT_EQ(app.Run({L"-mini"}), 0);
    EXPECT_FALSE(app.Admin().IsRunning());
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(CountWorkerThreads(), 0);
    // The main window is gone by now, but the action it asked for remains in the list and proves
    // that it was really opened.
    EXPECT_NE(std::find(app.actions.begin(), app.actions.end(), L"start services"), app.actions.end());
}

// A program folder without its window templates: the start fails loudly instead of ending as if
// the operator had cancelled.
class ConsoleWithoutResources : public RecordingDesktopApp {
protected:
    bool LogIn() override
    {
        // The resource folder is shared by the whole process, so it is put back before returning;
        // otherwise later tests would find no templates. The base class's LogIn is called
        // directly, past the recording one.
        const std::wstring resources = ui::ResourceFolder();
        ui::SetResourceFolder(L"/nonexistent/resources");
        const bool loggedIn = CVantrelDesktopApp::LogIn();
        ui::SetResourceFolder(resources);
        return loggedIn;
    }
};

TEST(ConsoleStart, ALoginWindowThatCannotBeMadeEndsTheStartWithAnError)
{
    ConsoleWithoutResources app;
    // The value 1 sets this apart from a cancelled login, which ends with 0.
    EXPECT_EQ(app.Run({}), 1);
    EXPECT_FALSE(app.Admin().IsRunning());
    EXPECT_EQ(app.MainWindow(), nullptr);
}

TEST(ConsoleStart, UnknownOptionsAreRefusedBeforeAnyWindow)
{
    RecordingDesktopApp app;
    // Options are checked first: 2 is returned before even the local service is started, so
    // nothing was recorded.
    EXPECT_EQ(app.Run({L"-bogus"}), 2);
    EXPECT_TRUE(app.calls.empty());
}

} // namespace
