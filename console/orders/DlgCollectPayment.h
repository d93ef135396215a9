#pragma once
// The payment of order lines (a PC's orders or a counter sale): the amount, the money paid and
// the change; OK sells every line. Lines whose sale fails are named and stay unpaid: the caller
// removes only the lines sold.
#include <string>
#include <vector>

#include "framework/ui/DlgBasic.h"
#include "records/OrderInfo.h"

class CDlgCollectPayment : public CDlgBasic {
public:
    static constexpr int kTemplateId = 173;
    enum ControlId : int {
        kMember = 1124,
        kPc = 1125,
        kAmount = 1141,
        kPaid = 1144,
        kChange = 1145,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kMember, ui::Kind::Edit}, {kPc, ui::Kind::Edit},     {kAmount, ui::Kind::Edit},
        {kPaid, ui::Kind::Edit},   {kChange, ui::Kind::Edit},
    };

    CDlgCollectPayment(std::wstring amount = {}, std::wstring member = {}, std::wstring pc = {},
                       std::vector<OrderInfo> lines = {});

    // The lines sold by OK, in the caller's order; the payment ends with IDOK once one is sold.
    [[nodiscard]] const std::vector<OrderInfo>& SoldLines() const { return sold_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void PaidChanged();

    std::wstring amount_;
    std::wstring member_;
    std::wstring pc_;
    std::vector<OrderInfo> lines_;
    std::vector<OrderInfo> sold_;
};
