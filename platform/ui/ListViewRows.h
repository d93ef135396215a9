#pragma once
// A list view seen as rows of texts keyed by their item data, for MergeRows; and its columns
// from a table indexed by the dialog's column enum.
#include <span>

#include "platform/RowMerge.h"
#include "platform/ui/ListView.h"

namespace ui {

struct ColumnSpec {
    const wchar_t* title;
    ColumnAlign align;
    int width;
};

// The columns in table order (the order of the dialog's column enum).
void InsertColumns(ListView& list, std::span<const ColumnSpec> columns);

class ListViewRows final : public platform::RowView {
public:
    explicit ListViewRows(ListView& list) : list_(list) {}

    int RowCount() const override { return list_.GetItemCount(); }
    intptr_t RowKey(int row) const override { return list_.GetItemData(row); }
    std::wstring CellText(int row, int column) const override { return list_.GetItemText(row, column); }
    void SetCellText(int row, int column, const std::wstring& text) override { list_.SetItemText(row, column, text); }
    int AppendRow(intptr_t key, const std::wstring& firstCell) override;
    void DeleteRow(int row) override { list_.DeleteItem(row); }

private:
    ListView& list_;
};

} // namespace ui
