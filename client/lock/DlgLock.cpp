/*
 * Covers the screens with the lock picture and holds the keyboard and the pointer until the lock
 * ends. OnInitDialog builds the covers and calls Restrict, whose timer drives HoldInput from then
 * on; Unrestrict undoes this and is reached from EndLock, from WM_DESTROY and from the destructor.
 * Clicks open the login or the power menu. The login's loop runs inside this dialog's own, which
 * is why EndLock ends the inner dialogs before itself.
 */
#include "client/lock/DlgLock.h"

#include <algorithm>

#include <QPainter>

#include "client/ClientWindowMessages.h"
#include "framework/Log.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/PowerActions.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/Resources.h"

namespace client {

namespace {

constexpr ui::Rect kNamePlace{50, 50, 550, 100};
constexpr int kNameFontHeight = 60;

} // namespace

CDlgLock::CDlgLock()
    : CDlgBasic(kTemplateId, kControls), settingsFile_(GetLocalSettingsFile()), taskKeys_(GetExeFolder())
{
}

CDlgLock::~CDlgLock()
{
    Unrestrict();
}

bool CDlgLock::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    picture_ = ui::LoadImageFile(LockPicturePath(settingsFile_, GetExeFolder()));
    nameColor_ = ReadTextColor(settingsFile_);
    CoverScreen(0);
    SetPaintHandler([this](QPainter& painter) { PaintPicture(painter); });
    // Screen 0 is covered by the dialog itself, so the extra windows start at 1; with a single
    // screen none is made.
    for (int screen = 1; screen < ui::ScreenCount(); ++screen) {
        auto cover = std::make_unique<ui::PopupWindow>();
        cover->Create(nullptr, ui::Rect{});
        cover->CoverScreen(screen);
        cover->SetPaintHandler([this](QPainter& painter) { PaintPicture(painter); });
        cover->ShowWindow(ui::Show::NoActivate);
        covers_.push_back(std::move(cover));
    }
    auto& name = Control<ui::Static>(kComputerName);
    name.SetWindowText(ComputerName());
    // As high as the font's lines, so that nothing of the name is cut.
    const int height =
        std::max(kNamePlace.Height(), ui::MeasureText(ui::MakeFont(L"Arial", kNameFontHeight), L"Ag").height);
    name.MoveWindow(ui::Rect::FromSize(kNamePlace.left, kNamePlace.top, kNamePlace.Width(), height));
    name.SetPaintHandler([this](QPainter& painter) { PaintName(painter); });
    Restrict();
    return true;
}

void CDlgLock::Restrict()
{
    // Set before the first timer message is posted, because HoldInput does nothing while this is
    // false.
    restricted_ = true;
    // Keys that the library already reports as off are not turned off a second time. A missing
    // library reports 0 too, and the second call then has no effect.
    if (taskKeys_.AreTaskKeysDisabled() == 0)
        (void)taskKeys_.DisableTaskKeys(true, true);
    SetTimer(kHoldTimer, kHoldIntervalMs);
    PostMessage(ui::WM_TIMER, kHoldTimer); // at once when the window shows
}

// One lock can come through here several times; the flag lets the first call do the work and the
// later ones return. Clearing it first also means that a timer message still in the queue cannot
// take the grab again.
void CDlgLock::Unrestrict()
{
    if (!restricted_)
        return;
    restricted_ = false;
    KillTimer(kHoldTimer);
    ui::CurrentInputGrab().get()->Release();
    held_ = false;
    (void)taskKeys_.DisableTaskKeys(false, false);
    covers_.clear();
}

void CDlgLock::HoldInput()
{
    if (!restricted_)
        return;
    std::vector<ui::Window*> windows{this};
    for (const auto& cover : covers_)
        windows.push_back(cover.get());
    const bool held = ui::CurrentInputGrab().get()->Hold(windows);
    // A change of state is logged, not each try: at one try every 250 ms an unchanged state would
    // write four lines a second.
    if (held != held_)
        WriteLog(held ? L"The lock screen holds the keyboard and the pointer."
                      : L"*** WARNING *** The lock screen cannot hold the keyboard and the pointer; it tries "
                        L"again.");
    held_ = held;
}

void CDlgLock::ShowLogin()
{
    // A further click while the login is open leaves it and what was typed in it alone.
    if (unlock_.IsWindow())
        return;
    unlock_.DoModalInside(*this);
}

void CDlgLock::ShowPowerMenu()
{
    const std::unique_ptr<ui::Menu> menu = ui::Menu::Load(kMenuId);
    ui::Menu* popup = menu ? menu->GetSubMenu(0) : nullptr;
    if (!popup)
        return;
    TranslateMenu(*popup);
    const unsigned chosen = popup->TrackPopupMenu(*this, nullptr, true);
    const auto power = platform::CurrentPowerActions().get();
    if (chosen == kReboot && !power->Reboot())
        WriteLog(L"*** ERROR *** The reboot from the lock screen was refused.");
    else if (chosen == kShutdown && !power->PowerOff())
        WriteLog(L"*** ERROR *** The shutdown from the lock screen was refused.");
}

void CDlgLock::EndLock()
{
    // The login and the dialogs it opened end first; their loops run inside this one.
    EndDialogsInside(*this, ui::IDCANCEL);
    // The input is released before the dialog ends, so that the code after DoModal finds the
    // keyboard and the pointer free.
    Unrestrict();
    EndDialog(ui::IDOK);
}

void CDlgLock::PaintPicture(QPainter& painter)
{
    if (picture_.isNull())
        return; // the dialog's own background
    const QRect area = painter.window();
    // Scaled pictures are kept by size. The first paint at a size inserts a null image here and
    // fills it below; later paints, and a second screen of the same size, reuse it. The picture is
    // stretched to the area without keeping its proportions.
    QImage& scaled = scaled_[{area.width(), area.height()}];
    if (scaled.isNull())
        scaled = picture_.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(area.topLeft(), scaled);
}

void CDlgLock::PaintName(QPainter& painter)
{
    painter.setFont(ui::MakeFont(L"Arial", kNameFontHeight));
    painter.setPen(ui::ToQColor(ui::Rgb(nameColor_.red, nameColor_.green, nameColor_.blue)));
    painter.drawText(painter.window(), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdWString(Control<ui::Static>(kComputerName).GetWindowText()));
}

bool CDlgLock::OnCommand(unsigned /*id*/, unsigned /*code*/)
{
    return true; // no command ends the lock screen
}

// Claims Enter and Escape when they are pressed on the lock screen itself or on one of its plain
// controls. The walk up the parents stops at this dialog; meeting another dialog on the way means
// that the key belongs to that one, and it is passed on.
bool CDlgLock::PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t /*lParam*/)
{
    if ((msg != ui::WM_KEYDOWN && msg != ui::WM_SYSKEYDOWN) ||
        (wParam != ui::VK_RETURN && wParam != ui::VK_ESCAPE))
        return false;
    // The login's own keys go to it.
    for (ui::Window* up = &target; up && up != this; up = up->GetParent())
        if (dynamic_cast<ui::Dialog*>(up))
            return false;
    return true;
}

intptr_t CDlgLock::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_CLOSE_LOCK_SCREEN:
        EndLock();
        return 0;
    case ui::WM_TIMER:
        if (wParam != kHoldTimer)
            break;
        HoldInput();
        return 0;
    case ui::WM_LBUTTONDOWN:
        ShowLogin();
        return 0;
    case ui::WM_RBUTTONDOWN:
        ShowPowerMenu();
        return 0;
    case ui::WM_DESTROY:
        // The destroy message still goes on to the base class after the input is released.
        Unrestrict();
        break;
    default:
        break;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

} // namespace client
