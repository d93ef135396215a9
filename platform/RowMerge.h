#pragma once
// Lists shown in windows are refreshed by merging the new rows into the shown ones: rows are
// matched by their key, a row that is gone is removed, a row that stays keeps its place (and
// with it its selection) and has only its changed cells rewritten, a new row is added at the
// end. The view is a small interface, so the merge is tested without any window.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using RowTexts = std::vector<std::wstring>; // one text per column

struct KeyedRow {
    intptr_t key = 0;
    RowTexts texts;
};

class RowView {
public:
    virtual ~RowView() = default;
    [[nodiscard]] virtual int RowCount() const = 0;
    [[nodiscard]] virtual intptr_t RowKey(int row) const = 0;
    [[nodiscard]] virtual std::wstring CellText(int row, int column) const = 0;
    virtual void SetCellText(int row, int column, const std::wstring& text) = 0;
    // Appends a row with the key and its first cell; returns its index.
    virtual int AppendRow(intptr_t key, const std::wstring& firstCell) = 0;
    virtual void DeleteRow(int row) = 0;
};

struct MergeCounts {
    int added = 0;
    int removed = 0;
    int changedCells = 0;
};

// The keys of rows are unique; a key given twice keeps its first row.
MergeCounts MergeRows(RowView& view, const std::vector<KeyedRow>& rows);

} // namespace platform
