/*
 * Shows the cost table of a price curve that it holds only as text. The constructor keeps the
 * three strings, and OnInitDialog does the rest once: it turns the round text into a number, asks
 * PriceTestRows for the rows and merges them into the list with the minute as key.
 */
#include "console/prices/DlgDyPriceTest.h"

#include <cwchar>

#include "console/prices/PriceTestRows.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Time", ui::ColumnAlign::Left, 100},
    {L"Added", ui::ColumnAlign::Right, 100},
    {L"Cost", ui::ColumnAlign::Right, 100},
};
// The titles are matched to Column by position. This check catches a difference in number, not in
// order.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgDyPriceTest::Column::Count));

} // namespace

CDlgDyPriceTest::CDlgDyPriceTest(std::wstring name, std::wstring round, std::wstring dynamicText)
    : CDlgBasic(kTemplateId, kControls), name_(std::move(name)), round_(std::move(round)),
      dynamicText_(std::move(dynamicText))
{
}

CDlgDyPriceTest* CDlgDyPriceTest::ForCatalog()
{
    return new CDlgDyPriceTest(L"Happy hour", L"0.10", L"10,1.00|20,1.50");
}

platform::RowTexts CDlgDyPriceTest::RowOf(const PriceTestRow& row)
{
    platform::RowTexts texts(static_cast<size_t>(Column::Count));
    texts[static_cast<size_t>(Column::Time)] = platform::Format(L"%dMin", row.minutes);
    texts[static_cast<size_t>(Column::Added)] = platform::Format(L"%0.2f$", row.added);
    texts[static_cast<size_t>(Column::Cost)] = platform::Format(L"%0.2f$", row.cost);
    return texts;
}

bool CDlgDyPriceTest::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    Control<ui::Edit>(kName).SetWindowText(name_);
    Control<ui::Edit>(kRound).SetWindowText(round_);
    ui::ListView& list = Control<ui::ListView>(kRows);
    InsertTranslatedColumns(list, kColumns);
    // Text that does not begin with a number gives 0, and PriceTestRows then leaves the added
    // money unrounded.
    const float unit = static_cast<float>(std::wcstod(round_.c_str(), nullptr));
    std::vector<platform::KeyedRow> rows;
    for (const PriceTestRow& row : PriceTestRows(dynamicText_, unit))
        rows.push_back({row.minutes, RowOf(row)});
    ui::ListViewRows view(list);
    platform::MergeRows(view, rows);
    return true;
}
