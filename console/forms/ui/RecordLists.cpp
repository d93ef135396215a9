/*
 * Fills the console's record lists and finds rows in them again. Records become keyed rows that
 * are merged into the list view, and the selection functions hand back a row's item data, not its
 * position. AcceptRefresh stands between a list operation and the display and decides whether its
 * rows may be shown.
 */
#include "console/forms/ui/RecordLists.h"

#include "billing/ServiceLink.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "records/GroupInfo.h"
#include "records/OrderInfo.h"

namespace {

constexpr ui::ColumnSpec kGroupColumns[] = {
    {L"Group Name", ui::ColumnAlign::Left, 150},
    {L"Description", ui::ColumnAlign::Left, 150},
};
constexpr ui::ColumnSpec kOrderLineColumns[] = {
    {L"Name", ui::ColumnAlign::Left, 80},
    {L"Count", ui::ColumnAlign::Left, 80},
    {L"Cost", ui::ColumnAlign::Left, 80},
};

} // namespace

void InsertGroupColumns(ui::ListView& list)
{
    InsertTranslatedColumns(list, kGroupColumns);
}

void ShowGroups(ui::ListView& list, const std::vector<GroupInfo>& groups)
{
    std::vector<platform::KeyedRow> rows;
    // The cells have to follow the order of kGroupColumns.
    for (const GroupInfo& group : groups)
        rows.push_back({group.id, {group.name, group.desc}});
    ShowRows(list, rows);
}

void ShowRows(ui::ListView& list, const std::vector<platform::KeyedRow>& rows)
{
    ui::ListViewRows view(list);
    platform::MergeRows(view, rows);
}

void InsertOrderLineColumns(ui::ListView& list)
{
    InsertTranslatedColumns(list, kOrderLineColumns);
}

platform::RowTexts OrderLineRow(const OrderInfo& line)
{
    // In the order of kOrderLineColumns; a cost of 2.5 is shown as "2.50".
    return {line.name, platform::Format(L"%d", line.count), platform::Format(L"%.2f", line.cost)};
}

std::optional<intptr_t> SelectRowByName(ui::ListView& list, const std::wstring& name)
{
    std::optional<intptr_t> found;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        // Once a row is found, no later one matches, but the loop runs to the end so that the
        // remaining rows lose their selection and focus.
        const bool match = !found && platform::EqualsAsciiNoCase(list.GetItemText(row, 0), name);
        list.SetItemState(row, match ? ui::LVIS_SELECTED | ui::LVIS_FOCUSED : 0u,
                          ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        if (match) {
            found = list.GetItemData(row);
            list.EnsureVisible(row);
        }
    }
    return found;
}

bool AcceptRefresh(int result, bool& failureShown, const ui::Window& page)
{
    // The caller keeps the flag between refreshes. On a visible page the results -2, -2, 1, -2
    // give a message for the first and the last: the second is held back and the success rearms
    // it.
    if (result == 1) {
        failureShown = false;
        return true;
    }
    // 0: no link runs (nothing was sent), as in a console that has not logged in.
    if (result != 0 && !failureShown && page.IsWindowVisible()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, result == -2 ? kSendFailedText : kConnectFailedText);
        failureShown = true;
    }
    return false;
}

std::optional<intptr_t> SingleSelectedKey(const ui::ListView& list)
{
    const std::vector<int> rows = list.GetSelectedRows();
    // With no row or several selected there is no single key to act on.
    if (rows.size() != 1)
        return std::nullopt;
    return list.GetItemData(rows.front());
}
