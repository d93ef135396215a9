#pragma once
// Changes the logged-in member's password through the billing service; opened by the login
// with the account filled in and the old password off when the account has none yet.
#include <string>

#include "framework/ui/DlgBasic.h"

namespace client {

class CDlgChangePassword : public CDlgBasic {
public:
    static constexpr int kTemplateId = 132;
    enum ControlId : int {
        kAccount = 1016,
        kOldPassword = 1017,
        kNewPassword = 1018,
        kConfirmPassword = 1019,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAccount, ui::Kind::Edit},
        {kOldPassword, ui::Kind::Edit},
        {kNewPassword, ui::Kind::Edit},
        {kConfirmPassword, ui::Kind::Edit},
    };

    // Without an account the logged-in member's is asked for.
    explicit CDlgChangePassword(std::wstring account = {}, bool firstPassword = false);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::wstring account_;
    const bool firstPassword_;
};

} // namespace client
