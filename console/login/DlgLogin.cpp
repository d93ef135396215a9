/*
 * Takes the operator from a typed server address to a logged-in console link. OnInitDialog fills
 * the fields from the local settings. OnOK then works in a fixed order: FindServer probes for the
 * service and gives the link its address and port, RegisterConsolePc sends this PC's details, and
 * LogIn sends the account and password. A step that fails leaves the dialog open for another try;
 * an accepted login closes it with IDOK, and an exit message from outside closes it as cancelled.
 */
#include "console/login/DlgLogin.h"

#include "billing/ServerDiscovery.h"
#include "billing/ServiceAdmin.h"
#include "console/login/OperatorLogin.h"
#include "console/members/DlgChangePassword.h"
#include "framework/Log.h"
#include "framework/ui/DesktopInstance.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/LocalAddresses.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "platform/ui/Resources.h"

namespace {

constexpr const wchar_t* kSection = L"Config";
constexpr const wchar_t* kServerKey = L"ServerIP";
constexpr const wchar_t* kAccountKey = L"Account";

} // namespace

CDlgLogin::CDlgLogin(CServiceAdmin& admin) : CDlgBasic(kTemplateId, kControls), admin_(admin)
{
    SetClassName(ProgramWindowClass());
    // The default setter runs the password change over this dialog and counts only its IDOK as a
    // password set.
    firstPasswordSetter_ = [this](const std::wstring& account) {
        CDlgChangePassword password(-1, account);
        return password.DoModal(this) == ui::IDOK;
    };
}

CDlgLogin* CDlgLogin::ForCatalog()
{
    static CServiceAdmin admin;
    return new CDlgLogin(admin);
}

bool CDlgLogin::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    // Serving the program's window class lets a second start notice this one. A failure is only
    // logged, so the login still goes on.
    if (!classServer_.Listen(*this, ProgramWindowClass(), {ui::WM_EXIT_APP}))
        WriteLog(L"The window class %s is served by another instance", ProgramWindowClass());
    const std::wstring settings = GetLocalSettingsFile();
    Control<ui::Edit>(kServer).SetWindowText(platform::ReadIniString(settings, kSection, kServerKey, L""));
    Control<ui::Edit>(kAccount).SetWindowText(platform::ReadIniString(settings, kSection, kAccountKey, L""));
    SetIcon(ui::LoadIcon(kIconId));
    // The first empty field in this order gets the focus: with server and account remembered, that
    // is the password. Returning false keeps the focus where it was put.
    for (const int id : {kServer, kAccount, kPassword}) {
        if (Control<ui::Edit>(id).GetWindowText().empty()) {
            Control<ui::Edit>(id).SetFocus();
            return false;
        }
    }
    Control<ui::Button>(ui::IDOK).SetFocus();
    return false;
}

intptr_t CDlgLogin::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == ui::WM_EXIT_APP) {
        EndDialog(ui::IDCANCEL);
        return 0;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

bool CDlgLogin::FindServer(std::wstring& address)
{
    if (!IsServerAddress(address)) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Invalid server IP.");
        return false;
    }
    int port = kBillingPort;
    const auto localAddresses = platform::LocalAddressSource().get();
    if (DiscoverServer(address, port, admin_, *localAddresses, admin_.DiscoveryPort()) != 1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Failed to connect to server.");
        return false;
    }
    // The box and the link get the address as it stands after discovery, and OnOK hands the same
    // string to LogIn to be saved.
    Control<ui::Edit>(kServer).SetWindowText(address);
    admin_.SetServerAddress(address, port);
    return true;
}

void CDlgLogin::OnOK()
{
    std::wstring address = Control<ui::Edit>(kServer).GetWindowText();
    if (!FindServer(address))
        return;
    RegisterConsolePc(admin_);
    LogIn(address);
}

void CDlgLogin::LogIn(const std::wstring& address)
{
    const std::wstring account = Control<ui::Edit>(kAccount).GetWindowText();
    std::wstring message;
    if (LogInOperator(admin_, account, Control<ui::Edit>(kPassword).GetWindowText(), message)) {
        // Saved only after an accepted login, so a mistyped account does not replace the
        // remembered one. The password is not written.
        const std::wstring settings = GetLocalSettingsFile();
        platform::WriteIniString(settings, kSection, kServerKey, address);
        platform::WriteIniString(settings, kSection, kAccountKey, account);
        EndDialog(ui::IDOK);
        return;
    }
    // Only the answer's text tells this case from other refusals. Whether or not a password is set
    // now, the dialog stays open and no warning is shown.
    if (platform::EqualsAsciiNoCase(message, kPasswordEmptyText) && firstPasswordSetter_) {
        if (firstPasswordSetter_(account)) {
            Control<ui::Edit>(kPassword).SetWindowText(L"");
            Control<ui::Edit>(kPassword).SetFocus();
        }
        return;
    }
    TranslatedMessageBox(ui::MB_ICONWARNING, message);
}
