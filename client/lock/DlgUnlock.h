#pragma once
// The member's login at the lock screen: a successful login ends the lock screen; an account
// without a password yet goes on to set one.
#include "framework/ui/DlgBasic.h"

namespace client {

class CDlgUnlock : public CDlgBasic {
public:
    static constexpr int kTemplateId = 130;
    enum ControlId : int {
        kAccount = 1014,
        kPassword = 1015,
        kMessage = 1016,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAccount, ui::Kind::Edit},
        {kPassword, ui::Kind::Edit},
        {kMessage, ui::Kind::Edit},
    };

    CDlgUnlock();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowMessage(const std::wstring& text);
};

} // namespace client
