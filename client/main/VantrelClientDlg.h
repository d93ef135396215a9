#pragma once
// The café PC's main window: the lock screen at start and whenever the PC is locked again, and
// between them a small panel in the bottom-right corner with the member's session (name, price,
// balance, start, duration and the minutes left) and Log Off, Password, Order and, for Admin
// accounts, Options. Everything it shows comes from the client's requests; the service part's
// lock, unlock and exit reach it as WM_CLIENT_LOCK, WM_CLIENT_UNLOCK and WM_CLIENT_EXIT.
#include <memory>

#include "client/SessionPanel.h"
#include "client/lock/DlgLock.h"
#include "client/main/ClientWindowActions.h"
#include "framework/ui/DlgMainBasic.h"
#include "platform/ui/Drawing.h"

namespace client {

class CVantrelClientDlg : public CDlgMainBasic {
public:
    enum ControlId : int {
        kLogin = 1001,
        kPricing = 1003,
        kStartTime = 1009,
        kDuration = 1012,
        kTimeBar = 1013,
        kBalance = 1014,
        kPassword = 1017,
        kLogOff = 1018,
        kOptions = 1020,
        kOrder = 1027,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kLogin, ui::Kind::Edit},      {kPricing, ui::Kind::Edit},     {kStartTime, ui::Kind::Edit},
        {kDuration, ui::Kind::Edit},   {kTimeBar, ui::Kind::Progress}, {kBalance, ui::Kind::Edit},
        {kPassword, ui::Kind::Button}, {kLogOff, ui::Kind::Button},    {kOptions, ui::Kind::Button},
        {kOrder, ui::Kind::Button},
    };
    static constexpr int kTrayMenuId = 128;
    // Removes the tray icon and ends the program.
    static constexpr unsigned kExitCommand = 32775;
    static constexpr unsigned kRefreshTimer = 1;
    static constexpr unsigned kRefreshIntervalMs = 1000;
    static constexpr unsigned kWarningTimer = 3;
    static constexpr unsigned kWarningIntervalMs = 30000;
    static constexpr std::uint32_t kBarColor = ui::Rgb(100, 100, 100);
    // Off the work area's bottom-right corner.
    static constexpr int kCornerMargin = 5;

    explicit CVantrelClientDlg(
        std::unique_ptr<MainWindowActions> actions = SystemMainWindowActions(false),
        std::unique_ptr<ClientWindowActions> clientActions = SystemClientWindowActions());
    ~CVantrelClientDlg() override;
    static CVantrelClientDlg* ForCatalog();

    // The lock screen while it runs (null otherwise).
    CDlgLock* LockScreen() const { return lock_ && lock_->IsWindow() ? lock_.get() : nullptr; }
    // True from the moment a lock is due until its lock screen ended (the lock screen counts as
    // open for the service part from then).
    bool IsLocked() const { return locked_; }
    const SessionPanel& Panel() const { return panel_; }

    // The desktop session ended under the program (the system ended it, or its display is gone):
    // the member is checked out, since nobody is left to use the session, the copies on other
    // drives go and the program ends. Nothing when the program is ending already. Uses no window.
    void OnEndSession();

    bool IsCommandEnabled(unsigned id) override;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnOK() override;

private:
    // Runs the lock screen from the message loop, so that whoever asked is not held for the
    // locked time.
    static constexpr unsigned kRunLockMessage = ui::WM_APP + 1;

    // The service part protects this process from the start of the window to one of its clean
    // ends: ended otherwise, it gets the PC checked out and the desktop session logged off.
    void Protect();
    void EndProtection();
    void Lock();
    void RunLockScreen();
    // Tells the service part that this process is protected, and whether the lock screen is
    // open (its idle and disconnect rules and the server's unlock depend on it); at each lock
    // and unlock and again on every refresh, so that a restarted service part learns it too.
    void ReportToServicePart();
    void Unlock();
    void RefreshSessionDisplay();
    void WarnBeforeTheEnd();
    void LogOff();
    void ShowTrayMenu();
    void PlaceInCorner();

    std::unique_ptr<ClientWindowActions> clientActions_;
    std::unique_ptr<CDlgLock> lock_;
    SessionPanel panel_;
    bool lockAtStart_ = true; // off only for the dialog catalogue
    bool locked_ = false;
    bool exiting_ = false;
    bool warningTimerSet_ = false; // from the end of the first lock screen
    bool timeEndWarned_ = false;
};

} // namespace client
