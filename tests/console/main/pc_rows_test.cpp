// What a PC's record shows in the PC tab's row: status text and image by status and client
// connection, the times and money columns, the busy rule and the PCs never shown.
#include "console/pc/PcRows.h"

#include <gtest/gtest.h>

namespace {

TEST(PcRows, StatusTextAndImageFollowTheStatusAndTheClientsConnection)
{
    struct Case {
        int status;
        bool connected;
        const wchar_t* text;
        int image;
        bool busy;
    };
    const Case cases[] = {
        {PC_STATUS_OFFLINE, true, L"Offline", 0, false},
        {PC_STATUS_AVAILABLE, true, L"Available", 1, false},
        {PC_STATUS_AVAILABLE, false, L"Offline", 0, false},
        {PC_STATUS_MEMBER_SESSION, true, L"Member Session", 2, true},
        // A member session whose client went away keeps its text but shows the offline image.
        {PC_STATUS_MEMBER_SESSION, false, L"Member Session", 0, true},
        {PC_STATUS_CHECKOUT, true, L"Checkout", 3, true},
        {PC_STATUS_MAINTENANCE, true, L"Maintenance", 4, true},
        {PC_STATUS_OPEN_TIME, true, L"Open Time", 5, true},
        {PC_STATUS_TIME_LIMIT, true, L"Time Limit", 6, true},
        {PC_STATUS_MONEY_LIMIT, true, L"Money Limit", 7, true},
        {PC_STATUS_FREE_SESSION, true, L"Free Session", 8, true},
        {42, true, L"Offline", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        PcRowData row;
        row.pc.status = c.status;
        row.connected = c.connected;
        EXPECT_EQ(PcStatusText(row), c.text);
        EXPECT_EQ(PcImage(row), c.image);
        EXPECT_EQ(IsBusyPc(c.status), c.busy);
    }
}

TEST(PcRows, TimesAndMoneyColumns)
{
    const int64_t now = 1'800'000'000;
    PcRowData row;
    row.pc.name = L"PC-01";
    row.pc.ip = L"192.168.1.21";
    row.pc.status = PC_STATUS_TIME_LIMIT;
    row.pc.connTime = now - 600;
    row.pc.disconnTime = now + 3600;
    row.pc.bonus = 1;
    row.pc.loginAccount = L"anna";
    row.costKnown = true;
    row.cost = 1.5f;
    platform::RowTexts texts = PcRowTexts(row, now);
    const auto cell = [&](PcColumn column) { return texts[static_cast<size_t>(column)]; };
    EXPECT_EQ(cell(PcColumn::Name), L"PC-01");
    EXPECT_EQ(cell(PcColumn::TimeLeft), L"01:01:00");
    EXPECT_EQ(cell(PcColumn::Paid), L"0.00");
    EXPECT_EQ(cell(PcColumn::Charge), L"1.50");
    EXPECT_EQ(cell(PcColumn::ToPay), L"1.50");
    EXPECT_EQ(cell(PcColumn::Account), L"anna");
    EXPECT_EQ(cell(PcColumn::Address), L"192.168.1.21");
    EXPECT_FALSE(cell(PcColumn::StartTime).empty());

    // A session past its end, paid in advance, with no cost to show.
    row.pc.disconnTime = now - 100;
    row.pc.bonus = 0;
    row.pc.balance = 2.0f;
    row.costKnown = false;
    texts = PcRowTexts(row, now);
    EXPECT_EQ(cell(PcColumn::TimeLeft), L"");
    EXPECT_EQ(cell(PcColumn::Paid), L"2.00");
    EXPECT_EQ(cell(PcColumn::Charge), L"");
    EXPECT_EQ(cell(PcColumn::ToPay), L"");

    // An idle PC has no times at all.
    row.pc = PcInfo{};
    texts = PcRowTexts(row, now);
    EXPECT_EQ(cell(PcColumn::StartTime), L"");
    EXPECT_EQ(cell(PcColumn::EndTime), L"");
}

TEST(PcRows, DroppedIconsSnapToTheGridWithinItsColumnsAndRows)
{
    const IconGrid grid{10, 4};
    struct Case {
        IconPoint at;
        int right;
        int bottom;
        IconPoint snapped;
    };
    const Case cases[] = {
        {{0, 0}, 500, 500, {21, 2}},          {{100, 80}, 500, 500, {96, 77}},
        {{100, 80}, 20, 10, {171, 152}},      // near the list's right and bottom edges: the next cell
        {{5000, 5000}, 500, 500, {696, 227}}, // beyond the last column and row: their origins
        {{690, 220}, 1, 1, {696, 227}},
    };
    for (const Case& c : cases) {
        const IconPoint snapped = SnapIconPosition(c.at, grid, c.right, c.bottom);
        EXPECT_EQ(snapped.x, c.snapped.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(snapped.y, c.snapped.y) << c.at.x << "," << c.at.y;
    }
    EXPECT_EQ(ReadGridSize(L"12", 10), 12);
    for (const wchar_t* bad : {L"", L"0", L"-3", L"12x", L"99999", L"1e3"})
        EXPECT_EQ(ReadGridSize(bad, 10), 10) << bad;
    ASSERT_TRUE(ParseIconPosition(L"120,40").has_value());
    EXPECT_EQ(ParseIconPosition(L"120,40")->y, 40);
    for (const wchar_t* bad : {L"", L"0,40", L"120,0", L"120", L"a,b", L"120,40,3"})
        EXPECT_FALSE(ParseIconPosition(bad).has_value()) << bad;
}

TEST(PcRows, TheServersThisPcsAndTheLoopbackAddressAreNeverShown)
{
    EXPECT_TRUE(IsHiddenPcAddress(L"127.0.0.1", L"10.0.0.1", L"10.0.0.2"));
    EXPECT_TRUE(IsHiddenPcAddress(L"10.0.0.1", L"10.0.0.1", L"10.0.0.2"));
    EXPECT_TRUE(IsHiddenPcAddress(L"10.0.0.2", L"10.0.0.1", L"10.0.0.2"));
    EXPECT_FALSE(IsHiddenPcAddress(L"10.0.0.3", L"10.0.0.1", L"10.0.0.2"));
    EXPECT_FALSE(IsHiddenPcAddress(L"", L"", L""));
}

} // namespace
