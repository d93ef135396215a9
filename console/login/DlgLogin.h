#pragma once
// The operator's login at the console's start: the server address (found again by the
// discovery probe), the account and the password. The console link keeps the address and,
// on success, the operator's session; the settings keep the address and the account.
#include <functional>
#include <string>

#include "framework/ui/DlgBasic.h"
#include "platform/ui/ClassServer.h"

class CServiceAdmin;

class CDlgLogin : public CDlgBasic {
public:
    static constexpr int kTemplateId = 160;
    static constexpr int kIconId = 128;
    enum ControlId : int {
        kAccount = 1009,
        kServer = 1098,
        kPassword = 1100,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kServer, ui::Kind::Edit},
        {kAccount, ui::Kind::Edit},
        {kPassword, ui::Kind::Edit},
    };

    explicit CDlgLogin(CServiceAdmin& admin);
    static CDlgLogin* ForCatalog();

    // Asked with the account when the server says the account has no password yet; true when
    // the operator set one (the password is then typed again). The password change by default.
    using PasswordSetter = std::function<bool(const std::wstring& account)>;
    void SetFirstPasswordSetter(PasswordSetter setter) { firstPasswordSetter_ = std::move(setter); }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // The address, typed or discovered, as the link and the settings keep it.
    bool FindServer(std::wstring& address);
    void LogIn(const std::wstring& address);

    CServiceAdmin& admin_;
    PasswordSetter firstPasswordSetter_;
    // Another start of the program finds the console at its login, and "-uninstall" ends it.
    ui::WindowClassServer classServer_;
};
