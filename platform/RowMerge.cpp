/*
 * Brings the view into line with the wanted rows in three passes: rows whose key is gone are
 * deleted, the places of the remaining ones are noted by key, and each wanted row is then updated
 * in place or appended.
 */
#include "platform/RowMerge.h"

#include <unordered_map>

namespace platform {

MergeCounts MergeRows(RowView& view, const std::vector<KeyedRow>& rows)
{
    MergeCounts counts;
    std::unordered_map<intptr_t, const KeyedRow*> wanted;
    for (const KeyedRow& row : rows)
        wanted.emplace(row.key, &row);

    // From the end, so that the indexes still to visit do not move.
    for (int row = view.RowCount() - 1; row >= 0; --row) {
        if (!wanted.contains(view.RowKey(row))) {
            view.DeleteRow(row);
            ++counts.removed;
        }
    }
    // Built only after the deletions, since those move the indexes.
    std::unordered_map<intptr_t, int> shown;
    for (int row = 0; row < view.RowCount(); ++row)
        shown.emplace(view.RowKey(row), row);

    for (const KeyedRow& wantedRow : rows) {
        // The map holds the address of the first row with a key, so a later row with the same key
        // differs from it.
        if (wanted.at(wantedRow.key) != &wantedRow)
            continue; // a repeated key
        const auto at = shown.find(wantedRow.key);
        const bool added = at == shown.end();
        const int row = added ? view.AppendRow(wantedRow.key, wantedRow.texts.empty() ? std::wstring()
                                                                                      : wantedRow.texts.front())
                              : at->second;
        counts.added += added ? 1 : 0;
        for (size_t column = 0; column < wantedRow.texts.size(); ++column) {
            const int index = static_cast<int>(column);
            if (view.CellText(row, index) != wantedRow.texts[column]) {
                view.SetCellText(row, index, wantedRow.texts[column]);
                // A new row with 3 columns counts as 1 added and 0 changed cells.
                counts.changedCells += added ? 0 : 1;
            }
        }
    }
    return counts;
}

} // namespace platform
