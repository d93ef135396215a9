/*
 * Adds columns and keyed rows at the end of a list, so the given order is kept.
 */
#include "platform/ui/ListViewRows.h"

namespace ui {

void InsertColumns(ListView& list, std::span<const ColumnSpec> columns)
{
    for (const ColumnSpec& column : columns)
        list.InsertColumn(list.GetColumnCount(), column.title, column.align, column.width);
}

int ListViewRows::AppendRow(intptr_t key, const std::wstring& firstCell)
{
    const int row = list_.InsertItem(list_.GetItemCount(), firstCell);
    // RowKey reads this value back as the key.
    list_.SetItemData(row, key);
    return row;
}

} // namespace ui
