#pragma once
// The Admin's correction of a member's balance: the amount credited and the money actually
// paid, recorded as a top-up.
#include "framework/ui/DlgBasic.h"

class CDlgTopupFix : public CDlgBasic {
public:
    static constexpr int kTemplateId = 188;
    enum ControlId : int {
        kCredited = 1023,
        kAccount = 1024,
        kPaid = 1144,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kCredited, ui::Kind::Edit},
        {kAccount, ui::Kind::Edit},
        {kPaid, ui::Kind::Edit},
    };

    explicit CDlgTopupFix(int memberId = -1);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int memberId_;
};
