#pragma once
// The receipt of goods for one product: the count delivered is added to the stock the service
// holds, so that a sale meanwhile is never undone.
#include "framework/ui/DlgBasic.h"

class CDlgDelivery : public CDlgBasic {
public:
    static constexpr int kTemplateId = 172;
    enum ControlId : int {
        kCost = 1094,
        kName = 1123,
        kCount = 1126,
        kRetailPrice = 1127,
        kStock = 1128,
        kCostPrice = 1138,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kCost, ui::Kind::Edit},        {kName, ui::Kind::Edit},  {kCount, ui::Kind::Edit},
        {kRetailPrice, ui::Kind::Edit}, {kStock, ui::Kind::Edit}, {kCostPrice, ui::Kind::Edit},
    };

    explicit CDlgDelivery(int productId = -1);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowCost();

    int productId_;
    float costPrice_ = 0.0f;
};
