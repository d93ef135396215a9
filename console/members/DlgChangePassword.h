#pragma once
// The password change of a member or operator account, without the old password: the member
// tab opens it for a member, the operator login for an account that has no password yet.
#include <string>

#include "framework/ui/DlgBasic.h"

class CDlgChangePassword : public CDlgBasic {
public:
    static constexpr int kTemplateId = 159;
    enum ControlId : int {
        kAccount = 1024,
        kNewPassword = 1018,
        kConfirmPassword = 1019,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAccount, ui::Kind::Edit},
        {kNewPassword, ui::Kind::Edit},
        {kConfirmPassword, ui::Kind::Edit},
    };

    // The account is read from the member when no account text is given.
    explicit CDlgChangePassword(int memberId = -1, std::wstring account = {});

    // The refusal of the typed pair, empty when it may be sent.
    [[nodiscard]] static std::wstring CheckNewPassword(const std::wstring& password,
                                                       const std::wstring& confirmation);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int memberId_;
    std::wstring account_;
};
