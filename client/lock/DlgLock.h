#pragma once
// The lock screen of a café PC while no session runs: the café's picture and the PC's name on
// every screen, above every other window, with the keyboard and the pointer held for it. A
// left click opens the member login, a right click the forced reboot and shutdown; only
// WM_CLOSE_LOCK_SCREEN (from the login, the server's unlock or the program's exit) ends it.
//
//   client::CDlgLock lock;
//   lock.DoModal(mainWindow); // returns IDOK once WM_CLOSE_LOCK_SCREEN was posted to lock.Handle()
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QImage>

#include "client/TaskKeys.h"
#include "client/lock/DlgUnlock.h"
#include "client/lock/LockLook.h"
#include "framework/ui/DlgBasic.h"

class QPainter;

namespace client {

class CDlgLock : public CDlgBasic {
public:
    static constexpr int kTemplateId = 129;
    static constexpr int kMenuId = 135;
    enum ControlId : int {
        kComputerName = 1019,
    };
    enum Command : unsigned {
        kReboot = 32781,
        kShutdown = 32782,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kComputerName, ui::Kind::Static},
    };
    // How often the grabs are taken again and the windows raised above any newer one.
    static constexpr unsigned kHoldIntervalMs = 250;

    // The look from the program's settings file and folder.
    CDlgLock();
    ~CDlgLock() override;

    // The login while it is open (null otherwise).
    CDlgUnlock* OpenLogin() { return unlock_.IsWindow() ? &unlock_ : nullptr; }
    // True while the keyboard and the pointer are held.
    bool InputHeld() const { return held_; }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    bool PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnCommand(unsigned id, unsigned code) override;

private:
    static constexpr unsigned kHoldTimer = 1;

    void Restrict();
    void Unrestrict();
    void HoldInput();
    void ShowLogin();
    void ShowPowerMenu();
    void EndLock();
    void PaintPicture(QPainter& painter);
    void PaintName(QPainter& painter);

    const std::wstring settingsFile_;
    TaskKeys taskKeys_;
    CDlgUnlock unlock_;
    QImage picture_;
    std::map<std::pair<int, int>, QImage> scaled_; // the picture at each screen's size
    TextColor nameColor_;
    std::vector<std::unique_ptr<ui::PopupWindow>> covers_; // the screens but the first
    bool restricted_ = false;
    bool held_ = false;
};

} // namespace client
