/*
 * Opens the main window, starts the services behind it and turns menu, toolbar, tray and
 * cross-process messages into calls on a MainWindowActions object, which does the work outside the
 * window. Opening goes in order: base dialog, splash, bars, window class, services, update check.
 * The frame size is stored when a visible window closes or is sent to the tray, and LoadWindowSize
 * reads it back within limits. The bars exist only in the Full form, and the toolbar methods need
 * them. Toolbar labels come from one translated string, matched to the icon ids by position.
 */
#include "framework/ui/DlgMainBasic.h"

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <filesystem>

#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/ServiceControlClient.h"
#include "framework/SystemHelpers.h"
#include "framework/Translation.h"
#include "framework/Updater.h"
#include "framework/WorkerPool.h"
#include "framework/ui/ControlEventWindow.h"
#include "framework/ui/DesktopInstance.h"
#include "framework/ui/WindowTranslation.h"
#include "framework/ui/WndSplash.h"
#include "platform/IniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"

namespace {

constexpr unsigned kIconId = 128;
constexpr unsigned kToolbarStrings = 102;
constexpr unsigned kStopQuestion = 111;
constexpr int kSeparatorWidth = 8;

class SystemActions final : public MainWindowActions {
public:
    explicit SystemActions(bool withService) : withService_(withService) {}
    bool Open(const std::wstring& target) override { return ui::OpenWithDesktop(target); }
    bool Run(const std::wstring& commandLine, const std::wstring& folder) override
    {
        return RunProcess(commandLine, folder);
    }
    long SendServiceCommand(uint32_t command) override { return g_serviceControlClient.SendControlRequest(command); }
    bool CheckForUpdate(int mode, const std::wstring& productName) override
    {
        return ::CheckForUpdate(mode, productName);
    }
    // A service that fails to start does not keep the window from opening, as the result is
    // dropped. The event target is set before the channel starts, so the channel has the window to
    // deliver to from the outset.
    void StartServices(ui::Window& mainWindow) override
    {
        if (withService_)
            (void)StartNtService(GetExeBaseName());
        StartWorkerPool();
        g_serviceControlClient.SetEventTarget(std::make_shared<ControlEventWindow>(mainWindow.Handle()));
        (void)g_serviceControlClient.Start();
    }

private:
    const bool withService_;
};

// "W,H" with two whole numbers and nothing else.
bool ParseSize(const std::wstring& text, int& width, int& height)
{
    // The trailing %lc catches surplus text: "800,518" converts two fields and passes, while
    // "800,518x" converts three and "800" one, and both fail. The outputs may be changed even on
    // failure, so the caller must set them again.
    wchar_t extra = 0;
    return std::swscanf(text.c_str(), L"%d,%d%lc", &width, &height, &extra) == 2;
}

std::wstring Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t date[16];
    std::wcsftime(date, std::size(date), L"%Y-%m-%d", &local);
    return date;
}

// The toolbar labels: the parts of string 102 before each "|" (an empty part is a label too).
std::vector<std::wstring> ToolbarLabels()
{
    // Text after the last bar is dropped, so a label needs its closing bar: "PC||Member|" gives
    // "PC", an empty label and "Member", while "PC|Member" gives only "PC".
    const std::wstring text = TranslateString(kToolbarStrings);
    std::vector<std::wstring> labels;
    size_t start = 0;
    for (size_t bar = text.find(L'|'); bar != std::wstring::npos; bar = text.find(L'|', start)) {
        labels.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return labels;
}

bool IsWebAddress(const std::wstring& text)
{
    return text.starts_with(L"https://") || text.starts_with(L"http://");
}

} // namespace

std::unique_ptr<MainWindowActions> SystemMainWindowActions(bool withService)
{
    return std::make_unique<SystemActions>(withService);
}

CDlgMainBasic::CDlgMainBasic(std::wstring defaultSize, std::unique_ptr<MainWindowActions> actions)
    : CDlgBasic(kTemplateId, kControls), defaultSize_(std::move(defaultSize)), actions_(std::move(actions))
{
    SetClassName(ProgramWindowClass());
}

// The default size stays empty in this form, so LoadWindowSize ends at 800 by 518 when nothing
// usable is saved.
CDlgMainBasic::CDlgMainBasic(std::span<const ui::ControlSpec> controls, std::unique_ptr<MainWindowActions> actions)
    : CDlgBasic(kTemplateId, controls), form_(MainWindowForm::Panel), actions_(std::move(actions))
{
    SetClassName(ProgramWindowClass());
}

bool CDlgMainBasic::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    CWndSplash::ShowSplash(*this);
    WriteLog(L"%s", GetOsVersionText());
    const std::wstring about = TranslateString(101);
    if (!about.empty()) {
        GetSystemMenu().AppendSeparator();
        GetSystemMenu().AppendItem(16, about);
    }
    SetIcon(ui::LoadIcon(kIconId));

    if (form_ == MainWindowForm::Full)
        CreateBars();
    if (!classServer_.Listen(*this, ProgramWindowClass(), {ui::WM_EXIT_APP, WM_APPEND_MENU_ITEM}))
        WriteLog(L"The window class %s is served by another instance", ProgramWindowClass());
    actions_->StartServices(*this);
    actions_->CheckForUpdate(2, Translate(GetExeBaseName()));
    return true;
}

void CDlgMainBasic::CreateBars()
{
    // The rebar is one pixel larger than the band on each side and the toolbar starts at 1,1
    // inside it, so the toolbar covers the band itself: a band 800 wide gives a rebar of 802 and a
    // toolbar of 800.
    const ui::Rect top = GetDlgItem(kTopBand)->GetWindowRect();
    auto reBar = std::make_unique<ui::ReBar>(*this, kReBarId,
                                             ui::Rect{top.left - 1, top.top - 1, top.right + 1, top.bottom + 1});
    auto toolBar = std::make_unique<ui::ToolBar>(*reBar, kToolBarId, ui::Rect::FromSize(1, 1, top.Width(), top.Height()));
    reBar_ = reBar.get();
    toolBar_ = toolBar.get();
    AddResizeAnchor(layout_, *reBar_, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT);
    const ui::Rect bottom = GetDlgItem(kBottomBand)->GetWindowRect();
    auto statusBar = std::make_unique<ui::StatusBar>(*this, kStatusBarId, bottom);
    statusBar_ = statusBar.get();
    statusBar_->SetParts({-1});
    statusBar_->SetText(0, L"");
    AddResizeAnchor(layout_, *statusBar_, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    // bars_ owns the three windows; reBar_, toolBar_ and statusBar_ only point at them and stay
    // valid when the vector grows, since the windows themselves do not move.
    bars_.push_back(std::move(toolBar));
    bars_.push_back(std::move(reBar));
    bars_.push_back(std::move(statusBar));
}

void CDlgMainBasic::SaveWindowSize()
{
    const ui::Rect frame = GetWindowRect();
    platform::WriteIniString(GetLocalSettingsFile(), L"ListWidth", L"MainWindow",
                   std::to_wstring(frame.Width()) + L"," + std::to_wstring(frame.Height()));
}

bool CDlgMainBasic::LoadWindowSize()
{
    const std::wstring saved = platform::ReadIniString(GetLocalSettingsFile(), L"ListWidth", L"MainWindow", defaultSize_);
    int width = 0;
    int height = 0;
    // Zero or negative sizes are refused like unreadable text. The log line is left out when the
    // text is empty or just the default, as then no bad value was saved.
    if (!ParseSize(saved, width, height) || width <= 0 || height <= 0) {
        if (!saved.empty() && saved != defaultSize_)
            WriteLog(L"The saved window size \"%s\" is no size; the default is used", saved);
        if (!ParseSize(defaultSize_, width, height))
            width = 800, height = 518;
    }
    const ui::Rect area = ui::WorkArea();
    // The minimum is applied last, so it wins on a work area smaller than it. With a work area of
    // 1920 by 1040, a saved "5000,100" becomes 1920 by 200.
    width = std::max(kMinimumWidth, std::min(width, area.Width()));
    height = std::max(kMinimumHeight, std::min(height, area.Height()));
    const ui::Rect frame = GetWindowRect();
    MoveWindow(ui::Rect::FromSize(frame.left, frame.top, width, height));
    CenterWindow();
    return true;
}

void CDlgMainBasic::CreateToolbarButtons(std::span<const unsigned> iconIds)
{
    std::vector<QIcon> images;
    // A separator gets the program icon as a filler image, so that the image index stays equal to
    // the button index; its button is added with -1 instead of an image.
    for (const unsigned id : iconIds)
        images.push_back(ui::LoadIcon(id == 0 ? kIconId : id));
    toolBar_->SetImageLists(images, images);
    const int dpi = ui::LogicalDpi();
    // Adding 48, half of 96, rounds to the nearest pixel: at 120 dpi the height is (55 * 120 + 48)
    // / 96 = 69, where plain division would give 68.
    toolBar_->SetButtonSize({(80 * dpi + 48) / 96, (55 * dpi + 48) / 96});
    const std::vector<std::wstring> labels = ToolbarLabels();
    for (size_t i = 0; i < iconIds.size(); ++i) {
        const std::wstring label = i < labels.size() ? labels[i] : std::wstring();
        toolBar_->AddButton(iconIds[i], iconIds[i] == 0 ? -1 : static_cast<int>(i), label);
        if (iconIds[i] == 0)
            toolBar_->SetButtonWidth(static_cast<int>(i), kSeparatorWidth);
    }
}

void CDlgMainBasic::SetToolbarTexts()
{
    const std::vector<std::wstring> labels = ToolbarLabels();
    // Stops at the shorter of buttons and labels, so buttons without a label keep their text. An
    // empty label stands for a separator.
    for (int i = 0; i < toolBar_->GetButtonCount() && i < static_cast<int>(labels.size()); ++i) {
        if (labels[static_cast<size_t>(i)].empty())
            toolBar_->SetButtonWidth(i, kSeparatorWidth);
        else
            toolBar_->SetButtonText(i, labels[static_cast<size_t>(i)]);
    }
}

void CDlgMainBasic::AddTrayIcon()
{
    tray_.Add(*this, kTrayIconId, ui::WM_TRAY_NOTIFY, ui::LoadIcon(kIconId),
              Translate(GetExeBaseName()).substr(0, ui::TrayIcon::kMaxTip));
}

// The size is saved first, while the frame still has its normal size; OnOK skips saving once the
// window is minimised or hidden. With a tray icon, the WM_SIZE that follows hides the window.
void CDlgMainBasic::MinimiseToTray()
{
    SaveWindowSize();
    ShowWindow(ui::Show::Minimized);
}

void CDlgMainBasic::CloseWindow(bool quit)
{
    tray_.Delete();
    OnOK();
    if (quit)
        ui::PostQuitMessage(0);
}

void CDlgMainBasic::OnOK()
{
    if (IsWindowVisible() && !IsIconic())
        SaveWindowSize();
    EndDialog(ui::IDOK);
}

std::wstring CDlgMainBasic::HomePage() const
{
    const std::wstring page = Translate(L"HomePageURL");
    return page == L"HomePageURL" ? std::wstring() : page;
}

void CDlgMainBasic::OpenVideoTutorial()
{
    const std::wstring host = platform::ReadIniString(GetLocalSettingsFile(), L"Config", L"VideoHost", L"");
    if (HomePage().empty() && IsWebAddress(host))
        actions_->Open(host + L"/video.php?product=" + GetExeBaseName());
}

void CDlgMainBasic::RunRemoteAssistance()
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(GetExeFolder()) / "Halvix";
    CreateFolder(folder.wstring());
    // The error_code overloads report a failed check or copy here instead of throwing. If the
    // shipped file is absent, a copy left in the folder by an earlier call is run; with none
    // there, nothing runs.
    std::error_code error;
    const fs::path shipped = fs::path(GetExeFolder()) / "Halvix.exe";
    if (fs::exists(shipped, error))
        fs::copy_file(shipped, folder / "Halvix.exe", fs::copy_options::overwrite_existing, error);
    if (fs::exists(folder / "Halvix.exe", error))
        actions_->Run(L"\"" + (folder / "Halvix.exe").wstring() + L"\" -product=" + GetExeBaseName() + L" -version=" +
                          GetBuildDate(),
                      folder.wstring());
}

void CDlgMainBasic::ShowFatalLog()
{
    const std::wstring fatal = GetExeFolder() + L"/Log/Fatal-" + Today() + L".txt";
    std::error_code error;
    if (std::filesystem::exists(fatal, error))
        actions_->Open(fatal);
    else
        TranslatedMessageBox(ui::MB_OK | ui::MB_ICONINFORMATION, L"No errors");
}

bool CDlgMainBasic::OnCommand(unsigned id, unsigned code)
{
    const std::wstring folder = GetExeFolder();
    const std::wstring setting = GetLocalSettingsFile();
    switch (id) {
    // These two commands only minimise and are not passed on; CloseWindow is what calls OnOK and
    // ends the dialog.
    case ui::IDOK:
    case ui::IDCANCEL: MinimiseToTray(); return true;
    case ID_SERVICE_START:
        actions_->SendServiceCommand(CMD_SERVICES_START);
        toolBar_->EnableButton(ID_SERVICE_START, false);
        toolBar_->EnableButton(ID_SERVICE_STOP, true);
        return true;
    case ID_SERVICE_STOP:
        // No is the default button, so a stray Enter does not stop the services.
        if (TranslatedMessageBoxId(ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2, kStopQuestion) == ui::IDYES) {
            actions_->SendServiceCommand(CMD_SERVICES_STOP);
            toolBar_->EnableButton(ID_SERVICE_START, true);
            toolBar_->EnableButton(ID_SERVICE_STOP, false);
        }
        return true;
    case 32788: CloseWindow(false); return true;
    case 32801: actions_->Open(folder + L"/"); return true;
    case 32803: actions_->Open(folder + L"/History.txt"); return true;
    case 32805: RunRemoteAssistance(); return true;
    case 32816: actions_->Open(folder + L"/Log/Log-" + Today() + L".txt"); return true;
    case 32817: ShowFatalLog(); return true;
    case 32829: OpenVideoTutorial(); return true;
    case kUpdateMenuCommand: actions_->CheckForUpdate(0, Translate(GetExeBaseName())); return true;
    case 57670: {
        const std::wstring home = HomePage();
        const std::wstring product = platform::ReadIniString(setting, L"Config", L"ProductPage", L"");
        // The language file's page wins over [Config] ProductPage. One that is no web address is
        // logged and not replaced by the product page; without either, nothing opens.
        if (!home.empty()) {
            if (IsWebAddress(home))
                actions_->Open(home);
            else
                WriteLog(L"*** ERROR *** The home page \"%s\" is no web address", home);
        } else if (IsWebAddress(product)) {
            actions_->Open(product + L"?ref=prog");
        }
        return true;
    }
    default: return CDlgBasic::OnCommand(id, code);
    }
}

intptr_t CDlgMainBasic::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case ui::WM_TRAY_NOTIFY:
        // lParam holds the mouse message: the left button brings the window back, the right one
        // opens the first submenu of the menu bar.
        if (lParam == ui::WM_LBUTTONDOWN) {
            ShowWindow(ui::Show::Restore);
            SetForegroundWindow();
        } else if (lParam == ui::WM_RBUTTONDOWN) {
            if (ui::Menu* menu = GetMenu(); menu && menu->GetSubMenu(0))
                menu->GetSubMenu(0)->TrackPopupMenu(*this);
        }
        break;
    case ui::WM_EXIT_APP: CloseWindow(true); return 1;
    case ui::WM_SERVICES_STATE: servicesState_ = static_cast<long>(lParam); return 0;
    case WM_APPEND_MENU_ITEM: {
        ui::Menu* menu = GetMenu();
        // Only the update command is accepted, since its text is fixed here. The check of the last
        // item keeps a repeated request from adding it twice and still answers 1, the reply
        // CClassWindowLink::AppendMenuItem takes as success.
        if (!menu || wParam != kUpdateMenuCommand)
            return 0;
        const int count = menu->GetItemCount();
        if (count == 0 || menu->GetItemId(count - 1) != kUpdateMenuCommand)
            menu->AppendItem(kUpdateMenuCommand, Translate(L"New version available!"));
        return 1;
    }
    case ui::WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system and must be masked off
        // before comparing.
        if ((wParam & 0xFFF0) == ui::SC_CLOSE) {
            CloseWindow(true);
            return 0;
        }
        break;
    case ui::WM_TIMER:
        if (wParam != 2 && wParam != 3)
            AddTrayIcon();
        break;
    case ui::WM_SIZE: {
        // The base runs first so that the anchors are applied, and its result is returned from
        // this case so that it does not run twice.
        const intptr_t result = CDlgBasic::WindowProc(msg, wParam, lParam);
        // Without a tray a hidden window could not come back.
        if (wParam == ui::SIZE_MINIMIZED && tray_.IsAdded())
            ShowWindow(ui::Show::Hide);
        return result;
    }
    default: break;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}
