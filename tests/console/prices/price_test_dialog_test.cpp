// The dynamic price test lists what the tariff charges a session minute by minute, with the
// float arithmetic and rounding of the service.
#include <string>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "billing/Tariff.h"
#include "console/prices/DlgDyPriceTest.h"
#include "console/prices/PriceTestRows.h"
#include "platform/TextCodec.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

// Takes the texts through the dialog's own RowOf, so the tests see the strings a user sees. The
// values of the Column enum serve as indexes into that row.
std::vector<std::wstring> Column(const std::vector<PriceTestRow>& rows, CDlgDyPriceTest::Column column)
{
    std::vector<std::wstring> texts;
    for (const PriceTestRow& row : rows)
        texts.push_back(CDlgDyPriceTest::RowOf(row)[static_cast<size_t>(column)]);
    return texts;
}

// Row n is minute n, because the list starts at minute 0 and leaves none out. at() throws if the
// list is shorter than expected.
std::wstring CostAt(const std::vector<PriceTestRow>& rows, int minutes)
{
    return CDlgDyPriceTest::RowOf(
        rows.at(static_cast<size_t>(minutes)))[static_cast<size_t>(CDlgDyPriceTest::Column::Cost)];
}

std::wstring AddedAt(const std::vector<PriceTestRow>& rows, int minutes)
{
    return CDlgDyPriceTest::RowOf(
        rows.at(static_cast<size_t>(minutes)))[static_cast<size_t>(CDlgDyPriceTest::Column::Added)];
}

// The list runs to the last point and 31 rows on: 20 + 31 = 51 rows, minutes 0 to 50.
TEST(PriceTestRows, TwoSegmentsWithoutRoundingListEveryMinuteAndThirtyOneMore)
{
    const std::vector<PriceTestRow> rows = PriceTestRows(L"10,1.00|20,1.50", 0.0f);
    ASSERT_EQ(rows.size(), 51u);
    const std::vector<std::wstring> times = Column(rows, CDlgDyPriceTest::Column::Time);
    EXPECT_EQ(times.front(), L"0Min");
    EXPECT_EQ(times.back(), L"50Min");
    for (int minute = 0; minute <= 50; ++minute) {
        SCOPED_TRACE(minute);
        // A row shows the rate of the segment that begins at its minute, so minute 10 already has
        // 0.05 and not 0.10.
        EXPECT_EQ(AddedAt(rows, minute), minute < 10 ? L"0.10$" : L"0.05$");
        // For minute 19 this gives 1.0 + 9 x 0.05 = 1.45. After the last point the slope of the
        // last segment goes on, which makes 1.0 + 40 x 0.05 = 3.00 at minute 50.
        const double expected = minute < 10 ? minute * 0.1 : 1.0 + (minute - 10) * 0.05;
        EXPECT_NEAR(rows[static_cast<size_t>(minute)].cost, expected, 1e-5);
    }
    EXPECT_EQ(CostAt(rows, 9), L"0.90$");
    EXPECT_EQ(CostAt(rows, 19), L"1.45$");
    EXPECT_EQ(CostAt(rows, 50), L"3.00$");
}

TEST(PriceTestRows, RoundingFollowsTheTariffsSinglePrecision)
{
    const std::vector<PriceTestRow> rows = PriceTestRows(L"10,1.00|20,1.50", 0.1f);
    ASSERT_EQ(rows.size(), 51u);
    EXPECT_EQ(CostAt(rows, 8), L"0.80$");
    EXPECT_EQ(CostAt(rows, 9), L"1.00$"); // 9 x 0.1 in float lies just above 0.9
    // Costs are rounded up to the unit: 1.05 at minute 11 becomes 1.10, and minute 12 is at 1.10
    // already.
    EXPECT_EQ(CostAt(rows, 11), L"1.10$");
    EXPECT_EQ(CostAt(rows, 12), L"1.10$");
    for (int minute = 20; minute <= 50; ++minute)
        EXPECT_EQ(AddedAt(rows, minute), L"0.10$") << minute;
    // Each row is what the service charges a session of that length.
    const std::vector<CurvePoint> curve = ParseDynamicCurve(L"10,1.00|20,1.50");
    // Compared without a tolerance: the rows must come from the same float steps as the charge, or
    // the jump at minute 9 could differ.
    for (const PriceTestRow& row : rows)
        EXPECT_EQ(row.cost, ComputeCurveCost(curve, row.minutes, 0.1f)) << row.minutes;
}

TEST(PriceTestRows, TheWalkEndsAtAPointNotAfterTheLastAndAtTheCap)
{
    struct Case {
        const wchar_t* curve;
        size_t rows;
    };
    // A first point at minute 0 gives no rows. A later point that does not lie after the one
    // before ends the curve there, so "10,1.00|5,2.00" counts as "10,1.00" with 10 + 31 = 41 rows.
    // A time of 1000000 is cut to 100000, which gives 100031.
    for (const Case& c :
         {Case{L"0,1.00|10,2.00", 0}, Case{L"10,1.00", 41}, Case{L"10,1.00|0,5.00|20,3.00", 41},
          Case{L"10,1.00|5,2.00", 41}, Case{L"", 0}, Case{L"1000000,5.00", 100031}}) {
        SCOPED_TRACE(platform::ToUtf8(c.curve));
        const std::vector<PriceTestRow> rows = PriceTestRows(c.curve, 0.0f);
        ASSERT_EQ(rows.size(), c.rows);
        if (!rows.empty()) {
            EXPECT_EQ(rows.back().minutes, static_cast<int>(c.rows) - 1);
        }
    }
}

TEST(PriceTestDialog, ShowsThePlanAndItsRows)
{
    ui::seam::EnsureApplication();
    CDlgDyPriceTest dialog(L"Evening", L"0.10", L"10,1.00|20,1.50");
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(ui::Show::Normal);
    // Create does not run a modal loop, so the pending window events are handled here before the
    // controls are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Control<ui::Edit>(CDlgDyPriceTest::kName).GetWindowText(), L"Evening");
    EXPECT_EQ(dialog.Control<ui::Edit>(CDlgDyPriceTest::kRound).GetWindowText(), L"0.10");
    const ui::ListView& list = dialog.Control<ui::ListView>(CDlgDyPriceTest::kRows);
    ASSERT_EQ(list.GetItemCount(), 51);
    EXPECT_EQ(list.GetItemText(9, 0), L"9Min");
    EXPECT_EQ(list.GetItemText(9, 1), L"0.10$");
    // 1.00 instead of 0.90 shows that the rounding text "0.10" handed to the dialog reached the
    // calculation.
    EXPECT_EQ(list.GetItemText(9, 2), L"1.00$");
    EXPECT_EQ(list.GetColumnText(1), L"Added");
    ui::seam::SaveScreenshot(dialog, "dynamic-price-test");
    dialog.DestroyWindow();
}

} // namespace
