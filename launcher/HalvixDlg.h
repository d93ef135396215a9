#pragma once
// The launcher's window: it starts the remote-assistance session when it opens and shows the
// session's status and, once ready, its id and password. "Ask Remote" opens the support page
// with the id (never the password) and minimises; Escape, Cancel and the close box only
// minimise; "Stop Remote" asks, ends the session with its cleanup and closes. The session
// thread reaches the window only through posted messages.
#include <functional>
#include <memory>
#include <string>

#include "launcher/LauncherArguments.h"
#include "launcher/LauncherSettings.h"
#include "launcher/RemoteAssistanceSession.h"
#include "platform/ui/Dialog.h"

inline constexpr const wchar_t* kStopQuestionText = L"We won't be able to remote you, if you close it.";
inline constexpr const wchar_t* kStopQuestionCaption = L"Close remote session";

class CHalvixDlg : public ui::Dialog, private RemoteSessionObserver {
public:
    static constexpr int kTemplateId = 6102;
    enum ControlId : int {
        kAskRemote = ui::IDOK,
        kSessionId = 1000,
        kStatus = 1001,
        kStopRemote = 1002,
        kAbout = 1003,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAskRemote, ui::Kind::Button},  {kSessionId, ui::Kind::Edit}, {kStatus, ui::Kind::Edit},
        {kStopRemote, ui::Kind::Button}, {kAbout, ui::Kind::Button},
    };
    static constexpr unsigned WM_SESSION_STATUS = ui::WM_APP + 1;
    static constexpr unsigned WM_SESSION_READY = ui::WM_APP + 2;

    // Opens an address in the desktop's browser.
    using UrlOpener = std::function<bool(const std::wstring& address)>;

    CHalvixDlg(LauncherArguments arguments, LauncherSettings settings, UrlOpener opener);
    // A window whose session has no program to drive and no unit to touch.
    static CHalvixDlg* ForCatalog();
    ~CHalvixDlg() override;

    // 0 while preparing, 1 ready, else the last error code.
    [[nodiscard]] int SessionReady() const { return session_ ? session_->SessionReady() : 0; }
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnStatus(const std::wstring& text) override;
    void OnReady(const std::wstring& id, const std::wstring& password) override;
    void StopRemote();
    void ShowAbout();

    const LauncherArguments arguments_;
    const LauncherSettings settings_;
    UrlOpener opener_;
    std::wstring sessionId_;
    std::shared_ptr<platform::ServiceManager> services_;
    std::unique_ptr<RemoteAssistanceSession> session_;
};
