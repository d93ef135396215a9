// Column widths kept in the settings: read into a list's columns and written back.
#include "framework/ui/ListWidths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/Log.h"
#include "platform/IniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

// Checks column widths as text in both directions, first on strings alone and then through a real
// list and the settings file. The sign carries the alignment, so -60 is a right-aligned column 60
// wide, and 0 is a width of its own that hides the column. Pairs turns the parsed columns into
// plain pairs, which can be compared and printed as a whole.
std::vector<std::pair<int, bool>> Pairs(const std::vector<ColumnWidth>& widths)
{
    std::vector<std::pair<int, bool>> pairs;
    for (const ColumnWidth& column : widths)
        pairs.emplace_back(column.width, column.rightAligned);
    return pairs;
}

TEST(ListWidths, NumbersInColumnOrderWithNegativeRightAlignedAndMissingAs80)
{
    using P = std::vector<std::pair<int, bool>>;
    // The result has as many columns as asked for: two numbers for four columns leave two at 80.
    EXPECT_EQ(Pairs(ParseListWidths(L"120,-60", 4)), (P{{120, false}, {60, true}, {80, false}, {80, false}}));
    EXPECT_EQ(Pairs(ParseListWidths(L"80,80,80,80,80,80,0,0,0,80", 10)), (P{{80, false},
                                                                            {80, false},
                                                                            {80, false},
                                                                            {80, false},
                                                                            {80, false},
                                                                            {80, false},
                                                                            {0, false},
                                                                            {0, false},
                                                                            {0, false},
                                                                            {80, false}}));
    // A part must be a number as a whole, so 7x gives 80 and not 7, while spaces around 50 do no
    // harm. The numbers after the fourth part have no column and are dropped.
    EXPECT_EQ(Pairs(ParseListWidths(L"abc,,7x, 50 ,1,2,3", 4)),
              (P{{80, false}, {80, false}, {80, false}, {50, false}}));
    EXPECT_EQ(Pairs(ParseListWidths(L"", 2)), (P{{80, false}, {80, false}}));
    // A comma follows each number, the last one too.
    EXPECT_EQ(FormatListWidths(ParseListWidths(L"120,-60", 4)), L"120,-60,80,80,");
}

TEST(ListWidths, AListTakesItsWidthsFromTheSettingsAndWritesThemBack)
{
    ui::seam::EnsureApplication();
    // A saved TestList from an earlier run would be used in place of the widths passed to
    // LoadListWidths.
    std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
    ui::DialogTemplate form;
    form.id = 9901;
    form.width = 200;
    form.height = 100;
    form.controls.push_back({L"listview", 1, L"", {0, 0, 200, 100}, ui::WS_VISIBLE, 0});
    ui::Dialog dialog(form);
    ASSERT_TRUE(dialog.Create());
    auto& list = dialog.Control<ui::ListView>(1);
    // The columns must exist before widths are loaded into them; the current count as index
    // appends each at the end.
    for (const wchar_t* title : {L"A", L"B", L"C"})
        list.InsertColumn(list.GetColumnCount(), title);

    LoadListWidths(list, L"TestList", L"40,-70,0");
    EXPECT_EQ(list.GetColumnWidth(0), 40);
    EXPECT_EQ(list.GetColumnWidth(1), 70);
    EXPECT_EQ(list.GetColumnAlign(1), ui::ColumnAlign::Right);
    EXPECT_EQ(list.GetColumnWidth(2), 0); // hidden
    list.SetColumnWidth(0, 55);
    SaveListWidths(list, L"TestList");
    // Only the first column was changed. The minus of -70 comes back from the column's right
    // alignment, as the list itself reports 70, and the hidden column stays 0.
    EXPECT_EQ(platform::ReadIniString(GetLocalSettingsFile(), L"ListWidth", L"TestList", L""), L"55,-70,0,");
    dialog.DestroyWindow();
}

} // namespace
