#pragma once
// The dynamic price test: what a session under the curve being edited costs, minute by minute.
#include <string>

#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"

struct PriceTestRow;

class CDlgDyPriceTest : public CDlgBasic {
public:
    static constexpr int kTemplateId = 196;
    enum ControlId : int {
        kName = 1028,
        kRound = 1114,
        kRows = 1112,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kName, ui::Kind::Edit},
        {kRound, ui::Kind::Edit},
        {kRows, ui::Kind::ListView},
    };
    enum class Column { Time, Added, Cost, Count };

    // The plan's name, its rounding unit as typed and its curve text.
    CDlgDyPriceTest(std::wstring name, std::wstring round, std::wstring dynamicText);
    static CDlgDyPriceTest* ForCatalog();

    static platform::RowTexts RowOf(const PriceTestRow& row);

protected:
    bool OnInitDialog() override;

private:
    std::wstring name_;
    std::wstring round_;
    std::wstring dynamicText_;
};
