#pragma once
// The cashier console's main window: the six tabs switched from the toolbar, the PC counts
// and the operator in the status bar, the console's timers and its Options menu. Closed, it
// locks itself to the tray until the operator's password is typed again. The console link
// and the local service reach it through its window messages.
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "console/login/DlgUnlock.h"
#include "console/main/BackgroundPass.h"
#include "console/main/ConsoleParts.h"
#include "console/main/ConsoleWindowLink.h"
#include "framework/ui/DlgMainBasic.h"

class CServiceAdmin;
class QPainter;

class CVantrelDlg : public CDlgMainBasic {
public:
    // The toolbar's buttons, each showing its tab.
    enum TabCommand : unsigned {
        kPcTab = 134,
        kMemberTab = 135,
        kPriceTab = 137,
        kStoreTab = 168,
        kReportTab = 139,
        kOrderTab = 181,
    };
    enum OptionsCommand : unsigned {
        kTimeButton = 32811,
        kMoneyButton = 32812,
        kSettings = 32828,
        kCustomerImport = 32837,
        kRestoreDatabase = 32847,
    };
    // The only item of the tray menu while the console is locked.
    static constexpr unsigned kUnlockCommand = 32900;
    static constexpr unsigned kSecondTimer = 1;
    static constexpr unsigned kFiveSecondTimer = 2;
    static constexpr unsigned kMinuteTimer = 3;
    static constexpr int kOperatorPaneWidth = 150;
    static constexpr int kIconId = 128;

    // quietStart ("-mini"): the window does not take the foreground.
    CVantrelDlg(CServiceAdmin& admin, bool quietStart,
                std::unique_ptr<MainWindowActions> actions = SystemMainWindowActions(),
                ConsoleParts parts = {});
    ~CVantrelDlg() override;
    static CVantrelDlg* ForCatalog();

    // The command of the tab shown.
    [[nodiscard]] unsigned VisibleTab() const { return visibleTab_; }
    [[nodiscard]] ConsoleTab* Tab(unsigned command) const;
    [[nodiscard]] bool IsLocked() const { return locked_; }
    [[nodiscard]] bool IsRemoteServer() const { return remoteServer_; }
    // The unlock dialog while it is open (tests answer it).
    [[nodiscard]] CDlgUnlock& UnlockDialog() { return unlock_; }

    void ShowTab(unsigned command);
    // The status bar's PC counts from the PC tab's rows.
    void UpdatePcCounts();

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnOK() override;

private:
    void CreateTabs();
    void SetMenus();
    void SetTitle();
    // The operator's pane of the status bar.
    void ShowOperator();
    // After the settings stored a language: the toolbar, the tabs and the status bar in it.
    void ShowChosenLanguage(const std::wstring& shownLanguage);
    void LayOutStatusBar();
    // Minimised, the client area shows the window's icon centred.
    void PaintMinimised(QPainter& painter) const;
    void OnSecondTimer();
    [[nodiscard]] bool IsAdmin() const;
    // Stops this PC's service, puts the chosen backup in the database's place and starts it again.
    void RestoreDatabase();
    void LockToTray();
    // True when the operator unlocked the console.
    bool AskUnlock();
    void ShowTrayMenuWhileLocked();
    void ShowOrderButton(bool show);
    // On the orders thread: the count goes to the window as a message.
    void CheckPendingOrders();
    // The video tutorial once, on the console's first start.
    void OpenTutorialOnFirstRun();

    CServiceAdmin& admin_;
    bool quietStart_;
    ConsoleParts parts_;
    std::vector<ConsoleTabSlot> tabs_;
    unsigned visibleTab_ = kPcTab;
    std::wstring serverAddress_;
    bool remoteServer_ = false;
    bool locked_ = false;
    bool unlocking_ = false;
    bool exiting_ = false;
    CDlgUnlock unlock_;
    QIcon icon_;
    std::unique_ptr<ConsoleWindowLink> link_;
    BackgroundPass orders_;
};
