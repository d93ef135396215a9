#pragma once
// The check-out of one PC: what the session cost, what was paid before and the change, a
// payment at a discount with its note. OK fetches the cost again and, when it has grown since
// the dialog opened, shows the new figures before anything is charged; then the session is
// ended with what the dialog shows.
#include "console/session/PcCheckOut.h"
#include "framework/ui/DlgBasic.h"

class CDlgCheckOut : public CDlgBasic {
public:
    static constexpr int kTemplateId = 156;
    enum ControlId : int {
        kUserName = 1009,
        kPcName = 1091,
        kPrePaid = 1093,
        kCost = 1094,
        kChange = 1095,
        kRealPay = 1096,
        kDiscountNote = 1097,
        kChangeLabel = 1155,
        kRealPayLabel = 1156,
        kDiscountNoteLabel = 1157,
        kDiscountPay = 1194,
        kPrePaidLabel = 1198,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kUserName, ui::Kind::Edit},        {kPcName, ui::Kind::Edit},
        {kPrePaid, ui::Kind::Edit},         {kCost, ui::Kind::Edit},
        {kChange, ui::Kind::Edit},          {kRealPay, ui::Kind::Edit},
        {kDiscountNote, ui::Kind::Edit},    {kChangeLabel, ui::Kind::Static},
        {kRealPayLabel, ui::Kind::Static},  {kDiscountNoteLabel, ui::Kind::Static},
        {kDiscountPay, ui::Kind::Checkbox}, {kPrePaidLabel, ui::Kind::Static},
    };

    explicit CDlgCheckOut(CheckOutSession session);
    static CDlgCheckOut* ForCatalog();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    bool Discounted() const;
    void ApplyDiscountChoice();
    void ShowChangeOverCost();
    void ShowChangeOverRealPay();
    void ShowCost();
    // False, with the new figures shown, when the cost is no longer what the dialog showed.
    bool CostUnchanged();
    void SetText(int id, const std::wstring& text) { Control<ui::Edit>(id).SetWindowText(text); }
    std::wstring Text(int id) const { return Control<ui::Edit>(id).GetWindowText(); }

    CheckOutSession session_;
};
