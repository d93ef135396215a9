#pragma once
// Unlocks the console locked to the tray: the logged-in operator types the password again.
#include "framework/ui/DlgBasic.h"

class CServiceAdmin;

class CDlgUnlock : public CDlgBasic {
public:
    static constexpr int kTemplateId = 195;
    enum ControlId : int {
        kAccount = 1009,
        kPassword = 1100,
        kUnused = 1016,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAccount, ui::Kind::Edit},
        {kPassword, ui::Kind::Edit},
        {kUnused, ui::Kind::Edit},
    };

    explicit CDlgUnlock(CServiceAdmin& admin);
    static CDlgUnlock* ForCatalog();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CServiceAdmin& admin_;
};
