/*
 * Turns each user action into a visible change or a remembered value. The constructor registers
 * the handlers, and OnInitDialog sets up columns, choices and the swatch's painter once the
 * controls can be reached. Items enter the list through RowOf and a merge by id, and a clicked row
 * leads back to its item through the row's data.
 */
#include "DlgDemo.h"

#include <QPainter>

#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Name", ui::ColumnAlign::Left, 80},
    {L"Cost", ui::ColumnAlign::Right, 50},
};
// RowOf uses Column as an index into a row's texts, so this array must have the same order. The
// check catches a differing count, but not a swap.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgDemo::Column::Count));

} // namespace

CDlgDemo::CDlgDemo() : ui::Dialog(kTemplateId, kControls)
{
    OnChange(kName, [this] { GreetByName(); });
    OnClick(kConfirm, [this] { ConfirmChanged(); });
    OnChange(kChoice, [this] { choice_ = Control<ui::ComboBox>(kChoice).GetWindowText(); });
    OnNotify(kItems, ui::NM_CLICK, [this](const ui::NotifyHeader& header) {
        const auto& click = reinterpret_cast<const ui::ListNotify&>(header);
        // A click below the last row comes with row -1 and leaves the earlier choice as it was.
        if (click.row >= 0)
            chosenItem_ = static_cast<int>(Control<ui::ListView>(kItems).GetItemData(click.row));
        return intptr_t{0};
    });
}

bool CDlgDemo::OnInitDialog()
{
    InsertColumns(Control<ui::ListView>(kItems), kColumns);
    auto& choice = Control<ui::ComboBox>(kChoice);
    for (const wchar_t* text : {L"Hourly", L"Prepaid", L"Member"})
        choice.AddString(text);
    // Matches the confirm box, which starts unchecked; ConfirmChanged keeps the two in step
    // afterwards.
    Control<ui::Edit>(kPassword).EnableWindow(false);
    Control<ui::Static>(kSwatch).SetPaintHandler([this](QPainter& painter) {
        ++swatchPaints_;
        painter.fillRect(painter.window(), QColor(0, 128, 0));
    });
    return true;
}

platform::RowTexts CDlgDemo::RowOf(const DemoItem& item)
{
    platform::RowTexts texts(static_cast<size_t>(Column::Count));
    texts[static_cast<size_t>(Column::Name)] = item.name;
    texts[static_cast<size_t>(Column::Cost)] = std::to_wstring(item.cost);
    return texts;
}

void CDlgDemo::ShowItems(const std::vector<DemoItem>& items)
{
    std::vector<platform::KeyedRow> rows;
    for (const DemoItem& item : items)
        rows.push_back({item.id, RowOf(item)});
    ui::ListViewRows view(Control<ui::ListView>(kItems));
    platform::MergeRows(view, rows);
}

void CDlgDemo::GreetByName()
{
    const std::wstring name = Control<ui::Edit>(kName).GetWindowText();
    // An empty name clears the greeting, so "Hello, " never stands there alone.
    Control<ui::Static>(kGreeting).SetWindowText(name.empty() ? std::wstring() : L"Hello, " + name);
}

void CDlgDemo::ConfirmChanged()
{
    Control<ui::Edit>(kPassword).EnableWindow(Control<ui::Button>(kConfirm).GetCheck());
}
