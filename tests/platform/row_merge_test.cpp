// Merging new rows into a shown list: rows matched by key keep their place, only changed cells
// are rewritten, gone rows go, new rows come at the end.
#include "platform/RowMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::KeyedRow;

// A list in memory that counts the writes the merge makes.
class MemoryRows : public platform::RowView {
public:
    std::vector<KeyedRow> rows;
    int writes = 0;

    int RowCount() const override { return static_cast<int>(rows.size()); }
    intptr_t RowKey(int row) const override { return rows.at(row).key; }
    std::wstring CellText(int row, int column) const override
    {
        const auto& texts = rows.at(row).texts;
        return column < static_cast<int>(texts.size()) ? texts[column] : std::wstring();
    }
    void SetCellText(int row, int column, const std::wstring& text) override
    {
        auto& texts = rows.at(row).texts;
        texts.resize(std::max<size_t>(texts.size(), column + 1));
        texts[column] = text;
        ++writes;
    }
    int AppendRow(intptr_t key, const std::wstring& firstCell) override
    {
        rows.push_back({key, {firstCell}});
        return RowCount() - 1;
    }
    void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
};

std::vector<intptr_t> Keys(const MemoryRows& view)
{
    std::vector<intptr_t> keys;
    for (const KeyedRow& row : view.rows)
        keys.push_back(row.key);
    return keys;
}

TEST(RowMerge, KeepsPlacesRewritesOnlyChangesAndAppendsNewRows)
{
    MemoryRows view;
    view.rows = {{1, {L"PC1", L"Free"}}, {2, {L"PC2", L"Busy"}}, {3, {L"PC3", L"Free"}}, {4, {L"PC4", L"Free"}}};
    // PC2 and PC4 are gone, PC3 changed its state, PC9 is new; the new order of PC3 and PC1
    // does not move the shown rows.
    const auto counts = platform::MergeRows(view, {{9, {L"PC9", L"Free"}}, {3, {L"PC3", L"Busy"}}, {1, {L"PC1", L"Free"}}});
    EXPECT_EQ(Keys(view), (std::vector<intptr_t>{1, 3, 9}));
    EXPECT_EQ(view.rows[1].texts, (platform::RowTexts{L"PC3", L"Busy"}));
    EXPECT_EQ(view.rows[2].texts, (platform::RowTexts{L"PC9", L"Free"}));
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.removed, 2);
    EXPECT_EQ(counts.changedCells, 1);

    // The same rows again write nothing; an empty list empties the view; a repeated key keeps
    // its first row.
    view.writes = 0;
    EXPECT_EQ(platform::MergeRows(view, {{9, {L"PC9", L"Free"}}, {3, {L"PC3", L"Busy"}}, {1, {L"PC1", L"Free"}}})
                  .changedCells,
              0);
    EXPECT_EQ(view.writes, 0);
    platform::MergeRows(view, {});
    EXPECT_TRUE(view.rows.empty());
    platform::MergeRows(view, {{5, {L"first"}}, {5, {L"second"}}, {6, {}}});
    EXPECT_EQ(Keys(view), (std::vector<intptr_t>{5, 6}));
    EXPECT_EQ(view.rows[0].texts, (platform::RowTexts{L"first"}));
}

} // namespace
