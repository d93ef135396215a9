#pragma once
// Free minutes given to the sessions of the selected PCs, with the reason stored in the event
// log: one of two breakdowns, or the operator's own text.
#include <vector>

#include "framework/ui/DlgBasic.h"

class CDlgBonusTime : public CDlgBasic {
public:
    static constexpr int kTemplateId = 183;
    // The service adds at most a week at once.
    static constexpr int kMaxBonusMinutes = 7 * 24 * 60;
    enum ControlId : int {
        kOtherReason = 1162,
        kMinutes = 1177,
        kInternetBreakdown = 1178,
        kComputerBreakdown = 1179,
        kOther = 1180,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kOtherReason, ui::Kind::Edit},
        {kMinutes, ui::Kind::Edit},
        {kInternetBreakdown, ui::Kind::Radio},
        {kComputerBreakdown, ui::Kind::Radio},
        {kOther, ui::Kind::Radio},
    };

    explicit CDlgBonusTime(std::vector<int> pcIds);
    static CDlgBonusTime* ForCatalog();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ChooseReason(int id);
    std::wstring Reason() const;

    std::vector<int> pcIds_;
    int reason_ = kInternetBreakdown;
};
