/*
 * Shows a notification-area icon through QSystemTrayIcon and reports clicks as messages posted to
 * the owner. The Qt object exists just while the icon is added, so its pointer is the whole state.
 * The owner is kept by handle, so a click after its end is dropped by PostMessage.
 */
#include "platform/ui/Tray.h"

namespace ui {

TrayIcon::~TrayIcon() = default;

bool TrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

unsigned TrayIcon::MouseMessageOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: return WM_LBUTTONDOWN;
    case QSystemTrayIcon::Context: return WM_RBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick: return WM_LBUTTONDBLCLK;
    default: return 0;
    }
}

bool TrayIcon::Add(const Window& owner, unsigned id, unsigned callbackMessage, const QIcon& icon,
                   const std::wstring& tip)
{
    if (icon_)
        return true;
    if (!IsAvailable())
        return false;
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    const WindowHandle handle = owner.Handle();
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [handle, id, callbackMessage](QSystemTrayIcon::ActivationReason reason) {
                         // Zero stands for an activation without a mouse message, such as a middle
                         // click; nothing is posted.
                         if (const unsigned mouse = MouseMessageOf(reason))
                             ui::PostMessage(handle, callbackMessage, id, static_cast<intptr_t>(mouse));
                     });
    // Has to follow the creation of icon_, without which SetTip does nothing.
    SetTip(tip);
    icon_->show();
    return true;
}

void TrayIcon::Delete()
{
    icon_.reset();
}

void TrayIcon::SetTip(const std::wstring& tip)
{
    if (icon_)
        icon_->setToolTip(QString::fromStdWString(tip.substr(0, kMaxTip)));
}

} // namespace ui
