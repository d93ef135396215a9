/*
 * Sets out the control ids, control table and setting key that the base dialog works with for
 * amounts of money.
 */
#pragma once
// The PC tab's quick amounts of money buttons.
#include "console/settings/DlgQuickButtonSetupBasic.h"

class CDlgMoneyButtonSetup : public CDlgQuickButtonSetupBasic {
public:
    static constexpr int kTemplateId = 175;
    enum ControlId : int {
        kValues = 1145,
        kValue = 1146,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kValues, ui::Kind::ListView},
        {kValue, ui::Kind::Edit},
        {kAdd, ui::Kind::Button},
        {kDelete, ui::Kind::Button},
    };
    static constexpr const wchar_t* kKey = L"MoneyButtonSetting";
    // The amounts are one comma-separated text, six of them by default.
    static constexpr const wchar_t* kDefault = L"5,10,15,20,25,30";

    CDlgMoneyButtonSetup();
};
