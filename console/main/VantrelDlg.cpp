/*
 * Runs the console's main window: it switches tabs, shows status, locks to the tray and restores
 * the database. Toolbar commands arrive through OnCommand, while timers, tray clicks and messages
 * from the link's workers arrive through WindowProc, so the pages are touched on the window's
 * thread. The orders check runs on a separate thread and only posts its count back. Tabs are found
 * by command through Tab, which may return null, and visibleTab_ says which one gets the timer
 * calls. Closing the window locks it; the real exit is OnOK, which stops background work before
 * the window goes.
 */
#include "console/main/VantrelDlg.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <thread>

#include <QPainter>

#include "billing/ServiceAdmin.h"
#include "console/import/DlgCustomerImport.h"
#include "framework/Log.h"
#include "framework/NetworkHelpers.h"
#include "framework/ServiceControl.h"
#include "framework/ServiceControlClient.h"
#include "framework/SystemHelpers.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Tray.h"
#include "records/DatabaseRestore.h"

namespace {

constexpr unsigned kTitleString = 120;
constexpr unsigned kCountsString = 121;
constexpr unsigned kOperatorString = 130;
constexpr const wchar_t* kDefaultSize = L"1150,680";
// Posted by the orders check with the number of pending orders (wParam), or kNoCount.
constexpr unsigned WM_ORDERS_COUNTED = ui::WM_USER + 0x40;
// All bits set, a value no real order count can reach, so it can share wParam with the counts.
constexpr uintptr_t kNoCount = ~uintptr_t{0};
constexpr auto kOrdersInterval = std::chrono::seconds(1);
constexpr int kIconSize = 32;
constexpr int kServiceStartAttempts = 3;
constexpr auto kServiceStartPause = std::chrono::milliseconds(500);

constexpr std::array<unsigned, 6> kTabOrder = {CVantrelDlg::kPcTab,     CVantrelDlg::kMemberTab,
                                               CVantrelDlg::kPriceTab,  CVantrelDlg::kStoreTab,
                                               CVantrelDlg::kReportTab, CVantrelDlg::kOrderTab};

// The translated string of the table, or the English text when the table has none.
std::wstring StringOr(unsigned id, const wchar_t* english)
{
    const std::wstring text = TranslateString(id);
    return text.empty() ? Translate(english) : text;
}

} // namespace

CVantrelDlg::CVantrelDlg(CServiceAdmin& admin, bool quietStart, std::unique_ptr<MainWindowActions> actions,
                         ConsoleParts parts)
    : CDlgMainBasic(kDefaultSize, std::move(actions)), admin_(admin), quietStart_(quietStart),
      parts_(std::move(parts)), unlock_(admin), orders_(kOrdersInterval, [this] { CheckPendingOrders(); })
{
}

CVantrelDlg::~CVantrelDlg()
{
    // Stop joins the thread, so no pass is left that could use the members about to be destroyed.
    // After OnOK it finds nothing to join.
    orders_.Stop();
    if (link_)
        link_->Close();
}

CVantrelDlg* CVantrelDlg::ForCatalog()
{
    static CServiceAdmin admin;
    ConsoleParts parts;
    // A fixed count of zero keeps this instance from asking the service for orders.
    parts.pendingOrders = [] { return std::optional<size_t>(0); };
    return new CVantrelDlg(admin, true, SystemMainWindowActions(), std::move(parts));
}

ConsoleTab* CVantrelDlg::Tab(unsigned command) const
{
    const auto found = std::find_if(tabs_.begin(), tabs_.end(),
                                    [&](const ConsoleTabSlot& slot) { return slot.command == command; });
    return found == tabs_.end() ? nullptr : found->tab.get();
}

bool CVantrelDlg::OnInitDialog()
{
    CDlgMainBasic::OnInitDialog();
    // The link needs the window's handle, so it is made here and not in the constructor. admin_
    // gets a bare pointer to it; link_ remains the owner.
    link_ = std::make_unique<ConsoleWindowLink>(Handle());
    admin_.SetMainWindow(link_.get());
    serverAddress_ = platform::ReadIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"");
    remoteServer_ = !IsLocalHostAddress(serverAddress_);
    // A console of another PC's server leaves this PC's service alone.
    if (remoteServer_)
        g_serviceControlClient.StopClient();
    CreateToolbarButtons(kTabOrder);
    // Hidden until a check reports at least one waiting order.
    ShowOrderButton(false);
    CreateTabs();
    SetMenus();
    LoadWindowSize();
    SetTitle();
    if (quietStart_) {
        ShowWindow(ui::Show::NoActivate);
    } else {
        ShowWindow(ui::Show::Restore);
        SetForegroundWindow();
    }
    SetTimer(kSecondTimer, 1000);
    SetTimer(kFiveSecondTimer, 5000);
    SetTimer(kMinuteTimer, 60000);
    // LayOutStatusBar does nothing unless the bar has two parts, so they are made first and then
    // fitted to the real width.
    StatusBar()->SetParts({800, -1});
    LayOutStatusBar();
    ShowOperator();
    SetFolderOnDoubleClick(true);
    icon_ = ui::LoadIcon(kIconId);
    SetPaintHandler([this](QPainter& painter) { PaintMinimised(painter); });
    ShowTab(kPcTab);
    UpdatePcCounts();
    // Started after the tabs and toolbar exist, since its posted counts show or hide a toolbar
    // button.
    orders_.Start();
    OpenTutorialOnFirstRun();
    return true;
}

void CVantrelDlg::OpenTutorialOnFirstRun()
{
    const std::wstring settings = GetLocalSettingsFile();
    // A missing entry reads as 0 and counts as a first run. If the write below fails, the tutorial
    // opens again at the next start.
    if (platform::ReadIniInt(settings, L"Config", L"Initialized", 0) != 0)
        return;
    OpenVideoTutorial();
    if (!platform::WriteIniString(settings, L"Config", L"Initialized", L"1"))
        WriteLog(L"*** ERROR *** The first run could not be noted in %s", settings);
}

void CVantrelDlg::CreateTabs()
{
    tabs_ = parts_.makeTabs(admin_);
    const ui::Rect area = GetDlgItem(kWorkArea)->GetWindowRect();
    for (ConsoleTabSlot& slot : tabs_) {
        ui::Dialog& page = slot.tab->Page();
        // A page that fails is logged and skipped, but its slot stays in tabs_, so Tab still finds
        // it.
        if (!page.CreateChild(*this, &area)) {
            WriteLog(L"*** ERROR *** The console's tab %u could not be made", slot.command);
            continue;
        }
        page.ShowWindow(ui::Show::Hide);
        AddResizeAnchor(layout_, page, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    }
}

void CVantrelDlg::SetMenus()
{
    // Two cases shorten the menu: a remote server empties it, and on a local one an operator who
    // is not an admin loses the restore command.
    ui::Menu* menu = GetMenu();
    if (!menu)
        return;
    if (remoteServer_) {
        // File, Options, View and Help act on this PC's program: none of them for another PC's server.
        for (int position = menu->GetItemCount() - 1; position >= 0; --position)
            menu->DeletePosition(position);
    } else if (!IsAdmin()) {
        menu->DeleteItemById(kRestoreDatabase);
    }
    SetMenu(menu);
}

void CVantrelDlg::SetTitle()
{
    const std::wstring date = GetBuildDate();
    // Cuts the date text in two: "20300415" gives "2030" and "0415". A text of four characters or
    // fewer leaves the build part empty.
    const std::wstring title = platform::Format(StringOr(kTitleString, L"Vantrel Admin %s Build %s").c_str(),
                                                date.substr(0, 4), date.size() > 4 ? date.substr(4, 4) : L"");
    // This runs every second, so the title is set only when it really changed.
    if (GetWindowText() != title)
        SetWindowText(title);
}

void CVantrelDlg::ShowOperator()
{
    const SessionInfo session = admin_.GetSessionInfo();
    StatusBar()->SetText(1, platform::Format(StringOr(kOperatorString, L"Operator: %s (%s)").c_str(),
                                             session.username, session.membertype));
}

// shownLanguage is the language from before the settings dialog: the pages still show it, so it is
// what their texts are translated from. Operator, title and counts are formatted afresh instead.
void CVantrelDlg::ShowChosenLanguage(const std::wstring& shownLanguage)
{
    // The window itself, its menu included, was switched by the settings.
    SetToolbarTexts();
    for (const ConsoleTabSlot& slot : tabs_)
        TranslateWindowFrom(slot.tab->Page(), shownLanguage);
    ShowOperator();
    SetTitle();
    UpdatePcCounts();
}

void CVantrelDlg::ShowTab(unsigned command)
{
    ConsoleTab* target = Tab(command);
    if (!target)
        return;
    // The current tab may refuse to be left, and then nothing has changed yet. Choosing the tab
    // already shown skips the question and only refreshes it.
    if (command != visibleTab_) {
        if (ConsoleTab* current = Tab(visibleTab_); current && !current->Leave())
            return;
    }
    // The shown tab's button is disabled and the others enabled, so the toolbar marks where the
    // operator is.
    for (const unsigned tab : kTabOrder)
        ToolBar()->EnableButton(tab, tab != command);
    visibleTab_ = command;
    // Refreshed before the pages are swapped, so the tab does not appear with old data.
    target->Refresh();
    for (const ConsoleTabSlot& slot : tabs_)
        slot.tab->Page().ShowWindow(slot.command == command ? ui::Show::Normal : ui::Show::Hide);
}

void CVantrelDlg::ShowOrderButton(bool show)
{
    ToolBar()->HideButton(kOrderTab, !show);
    // A tab whose button is gone should not stay open, so the PC tab takes over. The order tab can
    // still refuse through Leave.
    if (!show && visibleTab_ == kOrderTab)
        ShowTab(kPcTab);
}

// Runs on the thread of orders_, so it touches no control: the count travels as a posted message
// and WindowProc acts on it.
void CVantrelDlg::CheckPendingOrders()
{
    const std::optional<size_t> count = parts_.pendingOrders();
    (void)ui::PostMessage(Handle(), WM_ORDERS_COUNTED, count ? *count : kNoCount, 0);
}

void CVantrelDlg::UpdatePcCounts()
{
    const ConsoleTab* pc = Tab(kPcTab);
    const PcCounts counts = pc ? pc->CountPcs() : PcCounts{};
    // Old counts would look current, so the warning replaces them until a refresh succeeds.
    if (counts.serverUnreachable) {
        StatusBar()->SetText(0,
                             Translate(L"The server cannot be reached; the PC list shows the last answer."));
        return;
    }
    // Free is worked out, not counted: 20 PCs with 7 occupied show 13 free.
    StatusBar()->SetText(
        0, platform::Format(
               StringOr(kCountsString, L"Free : %d PCs | Occupied : %d PCs | Total : %d PCs").c_str(),
               counts.total - counts.occupied, counts.occupied, counts.total));
}

void CVantrelDlg::OnSecondTimer()
{
    if (ConsoleTab* tab = Tab(visibleTab_))
        tab->OnSecond();
    SetTitle();
    UpdatePcCounts();
}

void CVantrelDlg::LayOutStatusBar()
{
    ui::StatusBar* bar = StatusBar();
    if (!bar || bar->GetPartCount() != 2)
        return;
    const int width = GetClientRect().Width();
    // The operator's part keeps a fixed width at the right and the counts take the rest. If under
    // 10 would remain for them, the parts stay as they were.
    if (width - kOperatorPaneWidth >= 10)
        bar->SetParts({width - kOperatorPaneWidth, -1});
}

void CVantrelDlg::PaintMinimised(QPainter& painter) const
{
    if (!IsIconic() || icon_.isNull())
        return;
    const ui::Rect client = GetClientRect();
    const QPixmap picture = icon_.pixmap(kIconSize, kIconSize);
    // Centres the icon: in a client area 100 wide it starts at (100 - 32) / 2 = 34.
    painter.drawPixmap((client.Width() - kIconSize) / 2, (client.Height() - kIconSize) / 2, picture);
}

// Tries tab buttons first, then setup dialogs, then this window's own commands; what is left goes
// to the base class.
bool CVantrelDlg::OnCommand(unsigned id, unsigned code)
{
    if (std::find(kTabOrder.begin(), kTabOrder.end(), id) != kTabOrder.end()) {
        ShowTab(id);
        return true;
    }
    // The language the window shows while the settings may change it.
    const std::wstring shownLanguage = id == kSettings ? GetLanguageCode() : std::wstring();
    if (const std::optional<int> answer = RunSetupCommand(id, *this)) {
        if (id == kSettings && *answer == ui::IDOK)
            ShowChosenLanguage(shownLanguage);
        // Done after a cancelled dialog too, so the tabs reload whatever the answer was.
        for (const ConsoleTabSlot& slot : tabs_)
            slot.tab->ReloadSettings();
        return true;
    }
    switch (id) {
    case kRestoreDatabase:
        RestoreDatabase();
        return true;
    case kCustomerImport: {
        CDlgCustomerImport import;
        if (import.DoModal(this) == ui::IDOK)
            ShowTab(kMemberTab);
        return true;
    }
    default:
        return CDlgMainBasic::OnCommand(id, code);
    }
}

bool CVantrelDlg::IsAdmin() const
{
    return platform::EqualsAsciiNoCase(admin_.GetSessionInfo().membertype, L"admin");
}

// Asks twice, stops the service, replaces the database file and starts the service again.
// Everything runs on the window's thread, so the window waits for it. The menu hides the command
// in the refused cases, and the test here holds for other ways in.
void CVantrelDlg::RestoreDatabase()
{
    // The database of this PC's service, for an Admin only.
    if (remoteServer_ || !IsAdmin())
        return;
    TranslatedMessageBox(ui::MB_ICONWARNING,
                         L"Before restoring database, make sure there are no users online.");
    const std::wstring program = GetExeFolder();
    const std::wstring backups = program + L"/Backup";
    std::error_code error;
    // The error_code form does not throw: a missing or unreadable backup folder just makes the
    // file dialog open in the program folder.
    const bool hasBackups =
        std::filesystem::is_directory(std::filesystem::path(platform::ToUtf8(backups)), error);
    const std::wstring chosen =
        ui::GetOpenFileName(this, L"Database Files (*.db)|*.db|", hasBackups ? backups : program);
    if (chosen.empty())
        return;
    // Keeps what follows the last slash: "/srv/Backup/day.db" gives "day.db". Without a slash,
    // npos + 1 wraps to 0 and the whole text stays.
    const std::wstring name = chosen.substr(chosen.rfind(L'/') + 1);
    if (TranslatedMessageBoxEx(
            Handle(),
            platform::Format(
                Translate(L"You selected %s database, Are you sure you want to restore this database?")
                    .c_str(),
                name),
            Translate(GetExeBaseName()), ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
        return;
    const std::wstring data = program + L"/Data";
    (void)CreateFolder(data);
    // The file is replaced only once the service said it closed it.
    DatabaseRestore restore;
    if (Actions().SendServiceCommand(CMD_SERVICES_STOP) == 1) {
        restore = ::RestoreDatabase(chosen, data + L"/Vantrel.db");
        if (!restore.restored)
            TranslatedMessageBox(ui::MB_ICONERROR,
                                 Translate(L"Restore database failed.") + L"\n" + Translate(restore.failure));
    } else {
        TranslatedMessageBox(ui::MB_ICONERROR,
                             L"The billing service did not stop; the database was not restored.");
    }
    // The start is tried even when the stop or the restore failed, so the service is not left
    // down. Each try first pauses 500 ms; three tries take at least 1.5 seconds.
    bool running = false;
    for (int attempt = 0; attempt < kServiceStartAttempts && !running; ++attempt) {
        std::this_thread::sleep_for(kServiceStartPause);
        (void)Actions().SendServiceCommand(CMD_SERVICES_START);
        running = Actions().SendServiceCommand(CMD_SERVICES_STATE) != 0;
    }
    if (!running)
        TranslatedMessageBox(ui::MB_ICONERROR, L"Service start failed.");
    else if (restore.restored)
        TranslatedMessageBox(ui::MB_ICONINFORMATION, L"Database has been restored successfully.");
}

void CVantrelDlg::LockToTray()
{
    // Saved before minimising, while the window still has its normal size.
    SaveWindowSize();
    locked_ = true;
    ShowWindow(ui::Show::Minimized);
    // Without a tray a hidden window could not come back: it stays minimised then.
    if (HasTrayIcon())
        ShowWindow(ui::Show::Hide);
}

bool CVantrelDlg::AskUnlock()
{
    // One unlock dialog at a time: a tray click while it is open does nothing more.
    if (unlocking_)
        return false;
    unlocking_ = true;
    const bool unlocked = unlock_.DoModal(this) == ui::IDOK;
    unlocking_ = false;
    // Only a successful login clears the lock; a cancelled dialog leaves it in place, and the next
    // tray click asks again.
    if (unlocked)
        locked_ = false;
    return unlocked;
}

void CVantrelDlg::ShowTrayMenuWhileLocked()
{
    ui::Menu menu;
    menu.AppendItem(kUnlockCommand, Translate(L"Unlock"));
    // The window is restored only if the item was picked and the password accepted, in that order.
    if (menu.TrackPopupMenu(*this, nullptr, true) == kUnlockCommand && AskUnlock()) {
        ShowWindow(ui::Show::Restore);
        SetForegroundWindow();
    }
}

void CVantrelDlg::OnOK()
{
    // The calls below can take time and messages may bring OnOK again; the flag lets the shutdown
    // run once.
    if (exiting_)
        return;
    exiting_ = true;
    // The order matters: the thread and the tabs' work end first, while link and window still
    // serve them. The checkout is sent next, while the session's name is at hand, and its reply is
    // not looked at.
    orders_.Stop();
    for (const ConsoleTabSlot& slot : tabs_)
        slot.tab->Stop();
    std::wstring reply;
    (void)admin_.SendCommand(L"admincheckout", admin_.GetSessionInfo().username + L"\t", reply);
    // List widths are saved only from a window that is really on screen, not from a hidden or
    // minimised one.
    if (IsWindowVisible() && !IsIconic()) {
        for (const ConsoleTabSlot& slot : tabs_)
            slot.tab->SaveListWidth();
    }
    if (link_)
        link_->Close();
    // The link is closed first, so a worker still sending through it gets false; then admin_
    // forgets the pointer, which ends with this window.
    admin_.SetMainWindow(nullptr);
    CDlgMainBasic::OnOK();
}

intptr_t CVantrelDlg::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_LOG_TEXT:
    case WM_VNC_READY:
    case WM_UPDATE_PC_ROW:
        // Passed on even while another tab is shown, so the PC page does not miss row changes or
        // log text.
        if (ConsoleTab* pc = Tab(kPcTab))
            return pc->Page().SendMessage(msg, wParam, lParam);
        return 0;
    case WM_REFRESH_PC_LIST:
        // A hidden PC tab needs no reload now, since ShowTab refreshes it when it is next opened.
        if (visibleTab_ == kPcTab)
            Tab(kPcTab)->Refresh();
        return 0;
    case WM_ORDER_UPDATE:
        // lParam points to the PC's name; null is skipped because the tab takes it as a string.
        if (visibleTab_ == kOrderTab && lParam)
            Tab(kOrderTab)->UpdatePcOrders(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    case WM_SELL_FOR_MEMBER: {
        const std::wstring text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        // The text is "PC|account": "PC-05|member1" sets both. Without a bar the whole text is the
        // PC and the account is empty, and a null lParam leaves both empty.
        const size_t bar = text.find(L'|');
        if (ConsoleTab* store = Tab(kStoreTab))
            store->SetSaleTarget(text.substr(0, bar), bar == std::wstring::npos ? L"" : text.substr(bar + 1));
        // The sale target is set before the switch, so the store tab's Refresh already knows it.
        ShowTab(kStoreTab);
        return 0;
    }
    case WM_ORDERS_COUNTED:
        // An unanswered check leaves the button alone, so a short outage does not hide waiting
        // orders.
        if (wParam != kNoCount)
            ShowOrderButton(wParam > 0);
        return 0;
    case ui::WM_TIMER:
        if (wParam == kSecondTimer)
            OnSecondTimer();
        else if (wParam == kMinuteTimer && visibleTab_ == kReportTab)
            Tab(kReportTab)->OnMinute();
        // Timers go on to the base class as well, including the five-second one, which is not
        // handled here.
        break;
    case ui::WM_TRAY_NOTIFY:
        if (locked_) {
            // While locked, a left click passes to the base class only after a correct password. A
            // right click gets the short unlock menu and stops here, so the normal tray menu stays
            // out of reach.
            if (lParam == ui::WM_LBUTTONDOWN && !AskUnlock())
                return 0;
            if (lParam == ui::WM_RBUTTONDOWN) {
                ShowTrayMenuWhileLocked();
                return 0;
            }
        }
        break;
    case ui::WM_SYSCOMMAND:
        // The system uses the low four bits of this wParam itself, so they are masked off before
        // comparing: 0xF063 becomes 0xF060. Close then locks the console and does not end it.
        if ((wParam & 0xFFF0) == ui::SC_CLOSE) {
            LockToTray();
            return 0;
        }
        if ((wParam & 0xFFF0) == ui::SC_MINIMIZE)
            SaveWindowSize();
        break;
    case ui::WM_SIZE: {
        // Minimised, the console keeps its taskbar button: only the tray lock hides it.
        const intptr_t result = CDlgBasic::WindowProc(msg, wParam, lParam);
        // Laid out after the base class has handled the new size.
        LayOutStatusBar();
        return result;
    }
    default:
        break;
    }
    return CDlgMainBasic::WindowProc(msg, wParam, lParam);
}
