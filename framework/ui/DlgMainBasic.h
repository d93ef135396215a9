#pragma once
// The base of each desktop program's main window (template 102): a toolbar in its band over
// placeholder 1000, a status bar over 1002, the tray icon, the remembered window size, the
// framework's window messages and the menu commands every program shares. Its window class (the
// program's name) is served to the program's other processes, which reach it with WM_EXIT_APP
// and WM_APPEND_MENU_ITEM.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/ui/DesktopInstance.h"
#include "framework/ui/DlgBasic.h"
#include "platform/ui/Bars.h"
#include "platform/ui/ClassServer.h"
#include "platform/ui/Tray.h"

// What the main window's commands do outside the window; tests record them instead.
class MainWindowActions {
public:
    virtual ~MainWindowActions() = default;
    // A folder, file or web address with the desktop's handler.
    virtual bool Open(const std::wstring& target) = 0;
    virtual bool Run(const std::wstring& commandLine, const std::wstring& folder) = 0;
    virtual long SendServiceCommand(uint32_t command) = 0;
    virtual bool CheckForUpdate(int mode, const std::wstring& productName) = 0;
    // The program's service (when installed), the worker pool and the control channel.
    virtual void StartServices(ui::Window& mainWindow) = 0;
};
// withService: the program's own service is started with the windows' services (the server
// program); the client's service part is the system's, which the desktop cannot start.
std::unique_ptr<MainWindowActions> SystemMainWindowActions(bool withService = true);

// Full: the toolbar, the status bar and the template's three bands. Panel: the program's own
// controls only (the client's session panel).
enum class MainWindowForm { Full, Panel };

class CDlgMainBasic : public CDlgBasic {
public:
    static constexpr int kTemplateId = 102;
    enum ControlId : int { kTopBand = 1000, kWorkArea = 1001, kBottomBand = 1002 };
    static constexpr ui::ControlSpec kControls[] = {
        {kTopBand, ui::Kind::Static}, {kWorkArea, ui::Kind::Static}, {kBottomBand, ui::Kind::Static}};
    static constexpr int kToolBarId = 59392;
    static constexpr int kReBarId = 59396;
    static constexpr int kStatusBarId = 59393;
    static constexpr unsigned kTrayIconId = 10;
    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 200;

    // defaultSize: "W,H" of the outer window when none is saved.
    explicit CDlgMainBasic(std::wstring defaultSize = L"800,518",
                           std::unique_ptr<MainWindowActions> actions = SystemMainWindowActions());
    // The panel form with the controls the program's code names.
    CDlgMainBasic(std::span<const ui::ControlSpec> controls, std::unique_ptr<MainWindowActions> actions);

    void SaveWindowSize();
    // The saved size (or the default, when none is saved or it does not read as one), at least
    // the minimum and at most the work area; the window is centred. The sizes are the outer
    // ones: call it once the window is shown and has its frame.
    bool LoadWindowSize();
    // Six icon ids, 0 for a separator; the labels from translated string 102 ("PC|Member|...").
    void CreateToolbarButtons(std::span<const unsigned> iconIds);
    void SetToolbarTexts();

    long ServicesState() const { return servicesState_; }
    ui::ToolBar* ToolBar() const { return toolBar_; }
    ui::StatusBar* StatusBar() const { return statusBar_; }
    bool HasTrayIcon() const { return tray_.IsAdded(); }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnOK() override;
    void OnCancel() override { OnOK(); }
    // The page of the help commands: the language file's "HomePageURL" when it names one.
    std::wstring HomePage() const;
    // The video tutorial of [Config] VideoHost for this program, unless the language file names a
    // home page or the host is no web address.
    void OpenVideoTutorial();
    MainWindowActions& Actions() const { return *actions_; }
    void AddTrayIcon();
    void RemoveTrayIcon() { tray_.Delete(); }

private:
    void CreateBars();
    void CloseWindow(bool quit);
    void MinimiseToTray();
    void RunRemoteAssistance();
    void ShowFatalLog();

    const MainWindowForm form_ = MainWindowForm::Full;
    std::wstring defaultSize_;
    std::unique_ptr<MainWindowActions> actions_;
    long servicesState_ = 0;
    ui::ReBar* reBar_ = nullptr;
    ui::ToolBar* toolBar_ = nullptr;
    ui::StatusBar* statusBar_ = nullptr;
    std::vector<std::unique_ptr<ui::Window>> bars_;
    ui::TrayIcon tray_;
    ui::WindowClassServer classServer_;
};
