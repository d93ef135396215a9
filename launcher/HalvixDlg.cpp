/*
 * Ties a remote-assistance session to a window. OnInitDialog creates and starts the session, whose
 * callbacks OnStatus and OnReady post their texts as messages; WindowProc receives these and
 * changes the controls. The id kept from the ready message is what OnOK later puts into the
 * support page's address. The session ends through StopRemote, after a question, or at the latest
 * in the destructor.
 */
#include "launcher/HalvixDlg.h"

#include "framework/Log.h"
#include "launcher/HalvixAboutDlg.h"
#include "platform/ServiceManager.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

CHalvixDlg::CHalvixDlg(LauncherArguments arguments, LauncherSettings settings, UrlOpener opener)
    : ui::Dialog(kTemplateId, kControls), arguments_(std::move(arguments)), settings_(std::move(settings)),
      opener_(std::move(opener))
{
    OnClick(kStopRemote, [this] { StopRemote(); });
    OnClick(kAbout, [this] { ShowAbout(); });
}

CHalvixDlg* CHalvixDlg::ForCatalog()
{
    return new CHalvixDlg({L"Vantrel", L"20261226"}, {}, [](const std::wstring&) { return false; });
}

CHalvixDlg::~CHalvixDlg()
{
    // The session thread posts to the window: it ends before the window goes.
    session_.reset();
}

bool CHalvixDlg::OnInitDialog()
{
    // No session exists yet, so SessionReady gives 0 and the button starts disabled; the ready
    // message enables it.
    Control<ui::Button>(kAskRemote).EnableWindow(SessionReady() == 1);
    // The session gets a plain reference to the manager, so services_ must keep it alive for as
    // long as the session exists.
    services_ = platform::CurrentServiceManager().get();
    session_ = std::make_unique<RemoteAssistanceSession>(
        settings_, static_cast<RemoteSessionObserver&>(*this), *services_);
    session_->Start();
    return true;
}

void CHalvixDlg::OnStatus(const std::wstring& text)
{
    ui::PostTextMessage(Handle(), WM_SESSION_STATUS, 0, text);
}

void CHalvixDlg::OnReady(const std::wstring& id, const std::wstring& password)
{
    // The length of the id travels along as wParam, so the receiver can cut it off without
    // searching for the separator: id 123 and password 000042 go out as 123#000042 with 3.
    ui::PostTextMessage(Handle(), WM_SESSION_READY, id.size(), id + L"#" + password);
}

intptr_t CHalvixDlg::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == WM_SESSION_STATUS) {
        Control<ui::Edit>(kStatus).SetWindowText(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    }
    if (msg == WM_SESSION_READY) {
        const std::wstring shown = reinterpret_cast<const wchar_t*>(lParam);
        // Only the id is kept in a member; the password goes no further than the shown text.
        sessionId_ = shown.substr(0, wParam);
        Control<ui::Edit>(kSessionId).SetWindowText(shown);
        Control<ui::Button>(kAskRemote).EnableWindow(true);
        return 0;
    }
    return ui::Dialog::WindowProc(msg, wParam, lParam);
}

void CHalvixDlg::OnOK()
{
    if (SessionReady() != 1)
        return;
    const std::wstring address =
        SupportPageAddress(settings_.supportServer, arguments_.product, arguments_.version, sessionId_);
    if (address.empty()) {
        WriteLog(L"*** ERROR *** The support server %s is no https address.", settings_.supportServer);
        return;
    }
    if (!opener_(address))
        WriteLog(L"*** ERROR *** The support page could not be opened.");
    ShowWindow(ui::Show::Minimized);
}

void CHalvixDlg::OnCancel()
{
    ShowWindow(ui::Show::Minimized);
}

void CHalvixDlg::StopRemote()
{
    if (ui::MessageBox(Handle(), kStopQuestionText, kStopQuestionCaption,
                       ui::MB_OKCANCEL | ui::MB_ICONINFORMATION) != ui::IDOK)
        return;
    // Stop returns after the session thread has ended and the cleanup has run, so the dialog
    // closes with the session already gone.
    if (session_)
        session_->Stop();
    EndDialog(ui::IDOK);
}

void CHalvixDlg::ShowAbout()
{
    std::wstring version = arguments_.product;
    // Product Shop and version 7 give "Shop 7"; without a product the version stands alone, with
    // no leading blank.
    if (!arguments_.version.empty())
        version += (version.empty() ? L"" : L" ") + arguments_.version;
    CHalvixAboutDlg(version).DoModal(this);
}
