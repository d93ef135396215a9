#pragma once
// The settings sheet's Client page: what every client PC does near the end of a session, when
// the link is lost, when it is idle and after a check-out.
#include "console/settings/DlgOptionsPageBasic.h"

class CDlgOptionsClient : public CDlgOptionsPageBasic {
public:
    static constexpr int kTemplateId = 180;
    enum ControlId : int {
        kCheckTimeEnd = 1160,
        kTimeEndMin = 1161,
        kTimeEndMessage = 1162,
        kMaxDisconnectMin = 1163,
        kCheckTimeIdle = 1170,
        kTimeIdleMin = 1164,
        kHideGameDisk = 1165,
        kDoNothing = 1166,
        kLogOff = 1167,
        kReboot = 1168,
        kShutdown = 1169,
        kTerminate = 1171,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kCheckTimeEnd, ui::Kind::Checkbox},  {kTimeEndMin, ui::Kind::Edit},
        {kTimeEndMessage, ui::Kind::Edit},    {kMaxDisconnectMin, ui::Kind::Edit},
        {kCheckTimeIdle, ui::Kind::Checkbox}, {kTimeIdleMin, ui::Kind::Edit},
        {kHideGameDisk, ui::Kind::Checkbox},  {kDoNothing, ui::Kind::Radio},
        {kLogOff, ui::Kind::Radio},           {kReboot, ui::Kind::Radio},
        {kShutdown, ui::Kind::Radio},         {kTerminate, ui::Kind::Radio},
    };
    // The radios of AfterCheckOut 0 to 4.
    static constexpr int kAfterCheckOut[] = {kDoNothing, kLogOff, kReboot, kShutdown, kTerminate};

    explicit CDlgOptionsClient(OptionSettings& settings);
    static CDlgOptionsClient* ForCatalog();

protected:
    void ShowFields() override;
    bool TakeFields() override;
    void ApplyEnableRules() override;
};
