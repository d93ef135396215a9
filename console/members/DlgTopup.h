#pragma once
// The top-up of a member's balance: the balance before, the amount, the balance after and the
// time the new balance buys under each price plan.
#include <string>
#include <vector>

#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"
#include "records/PriceInfo.h"

class CDlgTopup : public CDlgBasic {
public:
    static constexpr int kTemplateId = 153;
    enum ControlId : int {
        kAmount = 1023,
        kAccount = 1024,
        kOriginalBalance = 1025,
        kNewBalance = 1026,
        kLeftTimes = 1192,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kAmount, ui::Kind::Edit},     {kAccount, ui::Kind::Edit},       {kOriginalBalance, ui::Kind::Edit},
        {kNewBalance, ui::Kind::Edit}, {kLeftTimes, ui::Kind::ListView},
    };
    enum class Column { PriceName, LeftTime, Count };

    explicit CDlgTopup(int memberId = -1);

    // "2 h 5 min" for 125 minutes.
    [[nodiscard]] static std::wstring FormatLeftTime(int minutes);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowNewBalance();

    int memberId_;
    // The price plans, read once when the dialog opens.
    std::vector<PriceInfo> prices_;
};
