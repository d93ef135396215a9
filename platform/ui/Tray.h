#pragma once
// The notification-area icon of a window. Clicks reach the owner as its callback message with
// the icon id as wParam and WM_LBUTTONDOWN or WM_RBUTTONDOWN as lParam. Where the desktop has
// no tray the icon cannot be added: callers then keep a minimised window visible.
#include <memory>
#include <string>

#include <QSystemTrayIcon>

#include "platform/ui/Window.h"

namespace ui {

class TrayIcon {
public:
    static constexpr size_t kMaxTip = 127;

    TrayIcon() = default;
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    static bool IsAvailable();
    // The mouse message a tray activation stands for (0 for none).
    static unsigned MouseMessageOf(QSystemTrayIcon::ActivationReason reason);

    // False without a tray; adding an icon that is there already changes nothing.
    bool Add(const Window& owner, unsigned id, unsigned callbackMessage, const QIcon& icon, const std::wstring& tip);
    void Delete();
    bool IsAdded() const { return icon_ != nullptr; }
    // At most kMaxTip characters are shown.
    void SetTip(const std::wstring& tip);

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace ui
