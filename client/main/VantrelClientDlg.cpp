/*
 * Shows the member's session and moves the PC between locked and unlocked. What it shows comes
 * from numbered requests, which two timers repeat; messages lock, unlock or end the program. Lock
 * merely posts a message, and RunLockScreen then runs the lock screen as a modal loop and brings
 * the panel back afterwards. locked_ is true from that post until the loop has ended. exiting_ is
 * never cleared once set, and it holds off new locks, the timers' work and a second exit.
 */
#include "client/main/VantrelClientDlg.h"

#include <unistd.h>

#include <cstdlib>

#include "client/ClientRequests.h"
#include "client/ClientWindowMessages.h"
#include "client/WindowRequests.h"
#include "client/options/DlgChangePassword.h"
#include "client/options/DlgOption.h"
#include "client/order/DlgOrder.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Tray.h"

namespace client {

namespace {

// The result is often the value itself, such as the minutes left. Callers that need no answer text
// pass null, and it lands in a local string.
long Request(uint32_t number, std::wstring* answer = nullptr, const std::wstring& text = {})
{
    std::wstring ignored;
    return CurrentWindowRequests().get()->Send(number, text, answer ? *answer : ignored);
}

std::wstring TextRequest(uint32_t number)
{
    std::wstring answer;
    (void)Request(number, &answer);
    return answer;
}

} // namespace

CVantrelClientDlg::CVantrelClientDlg(std::unique_ptr<MainWindowActions> actions,
                                     std::unique_ptr<ClientWindowActions> clientActions)
    : CDlgMainBasic(kControls, std::move(actions)), clientActions_(std::move(clientActions))
{
    // Each dialog below is made on its click and lives on the stack until its modal loop returns,
    // so nothing typed in it carries over to the next opening.
    OnClick(kLogOff, [this] { LogOff(); });
    OnClick(kPassword, [this] {
        CDlgChangePassword password;
        password.DoModal(this);
    });
    OnClick(kOptions, [this] {
        CDlgOption options;
        options.DoModal(this);
    });
    OnClick(kOrder, [this] {
        CDlgOrder order;
        order.DoModal(this);
    });
}

CVantrelClientDlg::~CVantrelClientDlg() = default;

CVantrelClientDlg* CVantrelClientDlg::ForCatalog()
{
    auto* window = new CVantrelClientDlg();
    // Cleared before the window is created, as OnInitDialog would otherwise raise the lock screen.
    window->lockAtStart_ = false;
    return window;
}

bool CVantrelClientDlg::OnInitDialog()
{
    CDlgMainBasic::OnInitDialog();
    Protect();
    if (!clientActions_->WriteAutostartEntry())
        WriteLog(L"*** ERROR *** The autostart entry of the program could not be written.");
    auto& bar = Control<ui::ProgressBar>(kTimeBar);
    bar.SetRange(0, 100);
    bar.SetBarColor(kBarColor);
    // The bar and the Options button stay hidden until a RefreshSessionDisplay finds values that
    // call for them.
    bar.ShowWindow(ui::Show::Hide);
    Control<ui::Button>(kOptions).ShowWindow(ui::Show::Hide);
    PlaceInCorner();
    // Announced before the first lock screen, so that the server's unlock after a restart
    // during a session finds a window that can act.
    (void)Request(kRequestWindowReady);
    SetTimer(kRefreshTimer, kRefreshIntervalMs);
    if (lockAtStart_)
        Lock();
    return true;
}

void CVantrelClientDlg::PlaceInCorner()
{
    const ui::Rect area = ui::WorkArea();
    const ui::Rect frame = GetWindowRect();
    // Measured back from the right and bottom edges: with a work area ending at 1920, a margin of,
    // say, 10 and a frame 300 wide, the left edge is at 1610.
    SetWindowPos({area.right - kCornerMargin - frame.Width(), area.bottom - kCornerMargin - frame.Height()});
}

void CVantrelClientDlg::Protect()
{
    // The request carries the process id, a TAB and the display, for example "4711", TAB, ":0". An
    // unset variable comes back as null and is sent as an empty second field.
    const char* display = std::getenv("DISPLAY");
    (void)Request(kRequestProtectDesktopPart, nullptr,
                  platform::Format(L"%ld\t%s", static_cast<long>(::getpid()),
                                   platform::FromUtf8(display ? display : "")));
}

void CVantrelClientDlg::EndProtection()
{
    (void)Request(kRequestEndProtection, nullptr, std::to_wstring(::getpid()));
}

// The flag is set with the post and not when the screen shows, so a second call in between posts
// nothing. Posting also lets the caller, such as the Log Off click, return before the modal loop
// starts.
void CVantrelClientDlg::Lock()
{
    if (locked_ || exiting_)
        return;
    locked_ = true;
    PostMessage(kRunLockMessage);
}

// Repeated on every refresh tick, so that a service part that starts later still learns which
// process to protect and whether the PC is locked.
void CVantrelClientDlg::ReportToServicePart()
{
    Protect();
    (void)Request(locked_ ? kRequestLockScreenShown : kRequestLockScreenEnded);
}

void CVantrelClientDlg::RunLockScreen()
{
    // The member's order, password or options dialog ends with the session.
    EndDialogsInside(*this, ui::IDCANCEL);
    lock_ = std::make_unique<CDlgLock>();
    // locked_ is still true here, so this reports the lock screen as shown; the call after the
    // loop reports it as ended.
    ReportToServicePart();
    lock_->DoModal(this);
    // Must come before the second report, which reads it. From here on Lock works again.
    locked_ = false;
    // The loop also ends when the program does, and the panel must not come back then.
    if (exiting_)
        return;
    ReportToServicePart();
    (void)Request(kRequestRefresh);
    RefreshSessionDisplay();
    ShowWindow(ui::Show::NoActivate);
    PlaceInCorner();
    // The next session gets a warning of its own.
    timeEndWarned_ = false;
    // The warning timer starts after the first lock screen and then keeps running. If it could not
    // be set, the end of the next lock tries again.
    if (!warningTimerSet_)
        warningTimerSet_ = SetTimer(kWarningTimer, kWarningIntervalMs);
}

void CVantrelClientDlg::Unlock()
{
    if (CDlgLock* lock = LockScreen()) {
        // The login is asked to close ahead of the lock screen, because its loop runs inside the
        // lock screen's.
        if (CDlgUnlock* login = lock->OpenLogin())
            login->PostMessage(ui::WM_CLOSE);
        lock->PostMessage(WM_CLOSE_LOCK_SCREEN);
    }
    (void)Request(kRequestRefresh);
    // Brings the values up to date even when no lock screen is open. When one is, RunLockScreen
    // refreshes again after its loop has ended.
    RefreshSessionDisplay();
}

// The member type is requested afresh for each of these commands, so a menu does not depend on how
// old the panel's last refresh is. Password follows the same rule as Log Off.
bool CVantrelClientDlg::IsCommandEnabled(unsigned id)
{
    switch (id) {
    case kLogOff:
    case kPassword:
        return MemberMayLogOff(TextRequest(kRequestMemberType));
    case kOptions:
        return MemberMaySeeOptions(TextRequest(kRequestMemberType));
    default:
        return CDlgMainBasic::IsCommandEnabled(id);
    }
}

void CVantrelClientDlg::RefreshSessionDisplay()
{
    SessionValues values;
    values.userName = TextRequest(kRequestUserName);
    values.price = TextRequest(kRequestPrice);
    values.balance = TextRequest(kRequestBalance);
    values.duration = TextRequest(kRequestDuration);
    values.memberType = TextRequest(kRequestMemberType);
    // For these three the request's result is the value and its text is dropped. A channel that is
    // not open gives 0, which as a start time stands for no session.
    values.totalMinutes = Request(kRequestTotalMinutes);
    values.minutesLeft = Request(kRequestMinutesLeft);
    values.startTime = Request(kRequestStartTime);
    panel_ = FormatSessionPanel(values, Translate(L"Left/Total: %d/%d min"));

    Control<ui::Edit>(kLogin).SetWindowText(panel_.userName);
    Control<ui::Edit>(kPricing).SetWindowText(panel_.price);
    Control<ui::Edit>(kBalance).SetWindowText(panel_.balance);
    Control<ui::Edit>(kStartTime).SetWindowText(panel_.startTime);
    Control<ui::Edit>(kDuration).SetWindowText(panel_.duration);
    Control<ui::Button>(kLogOff).EnableWindow(panel_.logOffEnabled);
    Control<ui::Button>(kPassword).EnableWindow(panel_.passwordEnabled);
    Control<ui::Button>(kOptions).ShowWindow(panel_.optionsShown ? ui::Show::NoActivate : ui::Show::Hide);
    auto& bar = Control<ui::ProgressBar>(kTimeBar);
    // A bar that is to be hidden keeps its old position and text; they are set again before it is
    // next shown.
    if (panel_.barShown) {
        bar.SetPos(panel_.barPosition);
        bar.SetText(panel_.barText);
    }
    bar.ShowWindow(panel_.barShown ? ui::Show::NoActivate : ui::Show::Hide);
}

// The status and refresh requests go out on every tick of the warning timer, also after the
// warning was given; the flag holds back just the warning.
void CVantrelClientDlg::WarnBeforeTheEnd()
{
    (void)Request(kRequestStatus);
    (void)Request(kRequestRefresh);
    if (timeEndWarned_)
        return;
    std::wstring cafeText;
    const long minutesLeft = Request(kRequestTimeEndWarning, &cafeText);
    // Nothing to warn of yet. The flag stays false, so the next tick asks again.
    if (minutesLeft <= 0)
        return;
    // The café's own text wins over the built-in one. With no such text and 5 minutes left, the
    // member reads "You have 5 minutes left, please top up your account." in the chosen language.
    const std::wstring text =
        cafeText.empty()
            ? platform::Format(Translate(L"You have %d minutes left, please top up your account.").c_str(),
                               minutesLeft)
            : cafeText;
    if (!clientActions_->ShowNotification(text))
        WriteLog(L"*** ERROR *** The end-of-time warning could not be shown.");
    // Set even when the pop-up failed, so that a failure is logged once and not on each tick.
    timeEndWarned_ = true;
}

void CVantrelClientDlg::LogOff()
{
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION,
                             Translate(L"Are you sure, you want to checkout now?")) != ui::IDYES)
        return;
    std::wstring reply;
    // A checkout that failed leaves the session running: the member is not locked out of it.
    if (Request(kRequestCheckout, &reply) != 1) {
        TranslatedMessageBox(ui::MB_OK | ui::MB_ICONINFORMATION, reply);
        return;
    }
    // This one reply to a successful checkout ends the program; after any other the PC locks.
    if (platform::EqualsAsciiNoCase(reply, L"CLIENTEXIT")) {
        clientActions_->DeleteCopiesOnOtherDrives();
        OnOK();
        return;
    }
    Lock();
}

void CVantrelClientDlg::OnEndSession()
{
    if (exiting_)
        return;
    // Set before the requests, so that an exit or a timer tick arriving meanwhile returns at once.
    // Unlike LogOff, this path asks no question and does not look at the checkout's result.
    exiting_ = true;
    // Whatever the server answers, the program ends: no one is there to be told.
    (void)Request(kRequestCheckout);
    EndProtection();
    clientActions_->DeleteCopiesOnOtherDrives();
    clientActions_->EndProgram();
}

void CVantrelClientDlg::ShowTrayMenu()
{
    const std::unique_ptr<ui::Menu> menu = ui::Menu::Load(kTrayMenuId);
    ui::Menu* popup = menu ? menu->GetSubMenu(0) : nullptr;
    if (!popup)
        return;
    TranslateMenu(*popup);
    // Needed at each opening, since the enabled commands depend on the member type at that moment.
    UpdateMenuCommands(*popup);
    popup->TrackPopupMenu(*this);
}

void CVantrelClientDlg::OnOK()
{
    if (exiting_)
        return;
    exiting_ = true;
    EndProtection();
    RemoveTrayIcon();
    // The size is saved from a panel that is really on the screen; one hidden in the tray or
    // minimised leaves the stored size as it was.
    if (IsWindowVisible() && !IsIconic())
        SaveWindowSize();
    // The lock screen's and the dialogs' loops end first; the program destroys the window
    // once its message loop has returned.
    clientActions_->EndProgram();
}

bool CVantrelClientDlg::OnCommand(unsigned id, unsigned code)
{
    switch (id) {
    case ui::IDOK:
    case ui::IDCANCEL:
        // Without a tray a minimised panel could not come back, and with it the member's Log Off.
        if (ui::TrayIcon::IsAvailable())
            return CDlgMainBasic::OnCommand(id, code);
        return true;
    case kExitCommand:
        OnOK();
        return true;
    default:
        return CDlgMainBasic::OnCommand(id, code);
    }
}

intptr_t CVantrelClientDlg::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case kRunLockMessage:
        RunLockScreen();
        return 0;
    case WM_CLIENT_LOCK:
        Lock();
        return 0;
    case WM_CLIENT_UNLOCK:
        Unlock();
        return 0;
    case WM_CLIENT_EXIT:
        clientActions_->DeleteCopiesOnOtherDrives();
        OnOK();
        return 0;
    case ui::WM_EXIT_APP:
        OnOK();
        return 1;
    case ui::WM_TIMER:
        // Ticks may still arrive between the exit and the end of the message loop. They must not
        // send requests that would report this process for protection again.
        if (exiting_)
            return 0;
        if (wParam == kRefreshTimer) {
            ReportToServicePart();
            RefreshSessionDisplay();
        } else if (wParam == kWarningTimer) {
            WarnBeforeTheEnd();
        }
        break;
    case ui::WM_TRAY_NOTIFY:
        // Other tray events, such as a left click, are left to the base class.
        if (lParam == ui::WM_RBUTTONDOWN) {
            ShowTrayMenu();
            return 0;
        }
        break;
    case ui::WM_SYSCOMMAND:
        // As in Win32, the low four bits are not part of the command: 0xF063 counts as 0xF060.
        if ((wParam & 0xFFF0) == ui::SC_CLOSE) {
            // Closing hides the panel where a tray icon can bring it back; without a tray the
            // panel stays open. In both cases the base class does not see the command.
            if (ui::TrayIcon::IsAvailable())
                ShowWindow(ui::Show::Hide);
            return 0;
        }
        break;
    default:
        break;
    }
    return CDlgMainBasic::WindowProc(msg, wParam, lParam);
}

} // namespace client
