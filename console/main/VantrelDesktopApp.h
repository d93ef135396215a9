#pragma once
// The server program with its windows: the notification pop-up, the updater's windows and the
// cashier console (the local service started when installed, one console per user session, the
// console link, the operator's login, then the main window). Whatever the start reached is
// stopped again on every way out.
#include <memory>
#include <string>

#include "billing/ServiceAdmin.h"
#include "console/app/VantrelApp.h"

class CVantrelDlg;
class MainWindowActions;
namespace ui {
class Application;
}

class CVantrelDesktopApp : public CVantrelApp {
public:
    CVantrelDesktopApp(int argc, char** argv);
    ~CVantrelDesktopApp() override;

    // The console link, for tests that follow the start.
    CServiceAdmin& Admin() { return admin_; }
    CVantrelDlg* MainWindow() const { return window_.get(); }

protected:
    int RunUpgrade() override;
    void ExitRunningDesktop() override;
    bool InitDesktop() override;
    int RunDesktop() override;
    void ExitInstance() override;
    int ShowNotification(const NotificationRequest& request) override;

    // What the console's start does outside its windows; tests replace them.
    virtual bool HasDisplay();
    virtual void StartLocalService();
    virtual bool IsConsoleRunning();
    // The operator's login; true when an operator logged in.
    virtual bool LogIn();
    virtual std::unique_ptr<MainWindowActions> WindowActions();

private:
    void EnsureApplication();

    int argc_;
    char** argv_;
    std::unique_ptr<ui::Application> application_;
    CServiceAdmin admin_;
    bool linkStarted_ = false;
    std::unique_ptr<CVantrelDlg> window_;
};
