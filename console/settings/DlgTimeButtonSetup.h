/*
 * Holds the ids, key and defaults of the minutes dialog, whose behaviour all comes from its base
 * class.
 */
#pragma once
// The PC tab's quick minutes buttons.
#include "console/settings/DlgQuickButtonSetupBasic.h"

class CDlgTimeButtonSetup : public CDlgQuickButtonSetupBasic {
public:
    static constexpr int kTemplateId = 174;
    enum ControlId : int {
        kValues = 1142,
        kValue = 1143,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kValues, ui::Kind::ListView},
        {kValue, ui::Kind::Edit},
        {kAdd, ui::Kind::Button},
        {kDelete, ui::Kind::Button},
    };
    static constexpr const wchar_t* kKey = L"TimeButtonSetting";
    // Six values, exactly as many rows as the base dialog accepts.
    static constexpr const wchar_t* kDefault = L"30,60,90,120,150,180";

    CDlgTimeButtonSetup();
};
