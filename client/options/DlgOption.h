#pragma once
// The PC's local settings: the billing server's address, the lock screen's picture and the
// colour of the PC's name on it. They take effect when the program next starts.
#include "client/lock/LockLook.h"
#include "framework/ui/DlgBasic.h"

namespace client {

class CDlgOption : public CDlgBasic {
public:
    static constexpr int kTemplateId = 133;
    enum ControlId : int {
        kLockScreen = 1015,
        kServerAddress = 1016,
        kBrowse = 1021,
        kColor = 1023,
        kColorSample = 1026,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kLockScreen, ui::Kind::Edit}, {kServerAddress, ui::Kind::Edit}, {kBrowse, ui::Kind::Button},
        {kColor, ui::Kind::Button},    {kColorSample, ui::Kind::Static},
    };

    CDlgOption();

    TextColor Color() const { return color_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void Browse();
    void ChooseColor();

    const std::wstring settingsFile_;
    TextColor color_;
};

} // namespace client
