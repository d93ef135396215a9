#pragma once
// Prepaid sessions limited by time or money on one or more PCs: what each PC costs, what the
// customer pays in all and gets back. With the paid-sum flag the PCs share what was paid, to
// the cent. OK starts a session on each PC and names any PC the service refused, with the
// money to give back for it.
#include <vector>

#include "console/session/SessionMoney.h"
#include "framework/ui/DlgBasic.h"

class CDlgStartLimitSession : public CDlgBasic {
public:
    static constexpr int kTemplateId = 178;
    enum ControlId : int {
        kPcName = 1125,
        kToPay = 1126,
        kPaid = 1144,
        kReturnCharge = 1145,
        kCost = 1153,
        kCount = 1154,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kPcName, ui::Kind::Edit},       {kToPay, ui::Kind::Edit}, {kPaid, ui::Kind::Edit},
        {kReturnCharge, ui::Kind::Edit}, {kCost, ui::Kind::Edit},  {kCount, ui::Kind::Edit},
    };

    // status is 6 (time limit: minutes count) or 7 (money limit: moneyPerPc counts).
    CDlgStartLimitSession(std::vector<int> pcIds, int minutes, float moneyPerPc, int status, bool paidSum);
    static CDlgStartLimitSession* ForCatalog();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowFigures();
    void SetText(int id, const std::wstring& text) { Control<ui::Edit>(id).SetWindowText(text); }

    std::vector<int> pcIds_;
    int minutes_;
    float moneyPerPc_;
    int status_;
    bool paidSum_;
    float amountPerPc_ = 0.0f;
    LimitSessionFigures figures_;
};
