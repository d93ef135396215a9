// The dialog base: the anchor arithmetic and anchored controls on a real resize, the typed list
// sort (also 10 000 rows with many equal sizes), and the service commands greyed by state.
#include "framework/ui/DlgBasic.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ui/ListSort.h"
#include "platform/TextCodec.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

using ui::Rect;

// Checks the dialog base from bare arithmetic up to real windows. AnchoredRect and
// CompareCellTexts run over tables of inputs and expected results without a window, while the
// DialogBase tests need the application first and then create dialogs with the number 9000, whose
// controls are resized, sorted or asked for their state. The service test replaces the question to
// the service by a settable answer. It also switches the static server flag of CDlgBasic, which
// outlives the dialogs, and so sets it to false at its end.
TEST(ResizeAnchors, MoveStretchCentreAndSnapExactly)
{
    // An owner of odd width grows by 100 x 50: 301 x 200 -> 401 x 250.
    const Rect before{0, 0, 301, 200};
    const Rect now{0, 0, 401, 250};
    const Rect control{10, 10, 110, 30};
    // Only an axis with neither anchor nor snap is centred: ANCHOR_TOP alone holds y and shifts x
    // by 50, ANCHOR_LEFT alone holds x and shifts y by 25. Opposite anchors keep both margins, so
    // the right edge goes from 110 to 210. Snaps drop the margin of 10 and put the edges on the
    // owner's own, x from 0 to 401.
    const struct {
        unsigned flags;
        Rect expected;
    } cases[] = {
        {ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP, {10, 10, 210, 30}},    // stretches by exactly 100
        {ANCHOR_RIGHT | ANCHOR_TOP, {110, 10, 210, 30}},                 // moves by 100
        {ANCHOR_LEFT | ANCHOR_TOP, {10, 10, 110, 30}},                   // stays
        {ANCHOR_TOP, {60, 10, 160, 30}},                                 // centred: 401/2 - 301/2 = 50
        {ANCHOR_LEFT | ANCHOR_BOTTOM, {10, 60, 110, 80}},                // moves down by 50
        {ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_BOTTOM, {10, 10, 110, 80}},   // taller by 50
        {ANCHOR_LEFT, {10, 35, 110, 55}},                                // centred: 125 - 100 = 25
        {ANCHOR_TOP | SNAP_LEFT | SNAP_RIGHT, {0, 10, 401, 30}},         // as wide as the client area
        {ANCHOR_LEFT | SNAP_TOP | SNAP_BOTTOM, {10, 0, 110, 250}},       // as tall
    };
    for (const auto& [flags, expected] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(AnchoredRect(control, before, now, flags), expected);
    }
    // Halves are cut toward zero: 301 -> 100 wide moves a centred control by 50 - 150.
    EXPECT_EQ(AnchoredRect(control, before, Rect{0, 0, 100, 200}, ANCHOR_TOP).left, 10 - 100);
}

class DialogBase : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, so this runs ahead of every
    // test of the suite.
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
};

TEST_F(DialogBase, AnchoredControlsFollowARealResize)
{
    // The using declaration makes the base's layout_ public here, so the test can register anchors
    // itself.
    struct Anchored : CDlgBasic {
        Anchored() : CDlgBasic(9000) {}
        using CDlgBasic::layout_;
    } dialog;
    ASSERT_TRUE(dialog.Create());
    ResizeLayoutInfo& layout = dialog.layout_;
    ui::Window& list = *dialog.GetDlgItem(1040);
    ui::Window& ok = *dialog.GetDlgItem(1);
    // The anchors are registered before the resize, while the controls still have the places that
    // the expected values are measured from.
    ASSERT_TRUE(AddResizeAnchor(layout, list, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP | ANCHOR_BOTTOM));
    ASSERT_TRUE(AddResizeAnchor(layout, ok, ANCHOR_RIGHT | ANCHOR_TOP));
    const Rect listBefore = list.GetWindowRect();
    const Rect okBefore = ok.GetWindowRect();
    dialog.ShowWindow(ui::Show::Normal);
    const Rect frame = dialog.GetWindowRect();
    // The borders keep their size, so a frame larger by 100 x 50 gives a client area larger by the
    // same amount.
    dialog.MoveWindow(Rect::FromSize(frame.left, frame.top, frame.Width() + 100, frame.Height() + 50));
    // The new size may reach the controls only through later events, so the test polls until the
    // list has grown before it checks the rest.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return list.GetWindowRect().Width() == listBefore.Width() + 100; }));
    EXPECT_EQ(list.GetWindowRect().Height(), listBefore.Height() + 50);
    EXPECT_EQ(list.GetWindowRect().left, listBefore.left);
    EXPECT_EQ(ok.GetWindowRect(), Rect::FromSize(okBefore.left + 100, okBefore.top, okBefore.Width(), okBefore.Height()));
}

TEST(ListSort, CellTextsCompareByTheirType)
{
    // 900K is 921600 and so less than 1M, 1048576, though as text it would come later. Addresses
    // compare number by number, 9 before 10. A fraction does not count, so 12.50 equals 12, and an
    // empty number cell counts as 0.
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        int type;
        int sign;
    } cases[] = {
        {L"900K", L"1M", SORT_SIZE, -1},      {L"1M", L"2G", SORT_SIZE, -1},
        {L"1K", L"1024", SORT_SIZE, 0},       {L"1k", L"1", SORT_SIZE, 0}, // lower case is no suffix
        {L"192.168.1.9", L"192.168.1.10", SORT_IP, -1},
        {L"10.0.0.1", L"192.168.0.1", SORT_IP, -1},
        {L"not an address", L"255.255.255.254", SORT_IP, 1}, // sorts last
        {L"9", L"10", SORT_NUMBER, -1},       {L"-5", L"3", SORT_NUMBER, -1},
        {L"12.50", L"12", SORT_NUMBER, 0},    {L"", L"0", SORT_NUMBER, 0},
        {L"apple", L"Banana", SORT_TEXT, -1}, {L"PC", L"pc", SORT_TEXT, 0},
        {L"Ärger", L"ärger", SORT_TEXT, 0},
    };
    for (const auto& [first, second, type, sign] : cases) {
        SCOPED_TRACE(platform::ToUtf8(std::wstring(first) + L" / " + second));
        const int result = CompareCellTexts(first, second, type);
        // Reduces the result to -1, 0 or 1, since a comparison may return any positive or negative
        // number.
        EXPECT_EQ((result > 0) - (result < 0), sign);
    }
    EXPECT_EQ(SortSizeValue(L"99999999999999999999G"), INT64_MAX); // no overflow
}

TEST_F(DialogBase, TenThousandRowsWithManyEqualSizesSortBothWays)
{
    CDlgBasic dialog(9000);
    ASSERT_TRUE(dialog.Create());
    auto& list = dialog.Control<ui::ListView>(1040);
    list.InsertColumn(0, L"Size");
    // Seven texts but five values, as 1K equals 1024 and 1M equals 1048576. Ties are the hard
    // case: a descending order made by negating less-than would put each of two equal rows before
    // the other, which is no valid ordering.
    const wchar_t* sizes[] = {L"1K", L"1024", L"1M", L"0", L"5", L"2G", L"1048576"};
    // The fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int row = 0; row < 10000; ++row) {
        list.InsertItem(row, sizes[random() % std::size(sizes)]);
        list.SetItemData(row, row);
    }
    for (const bool ascending : {true, false}) {
        ListSortInfo info;
        info.list = &list;
        info.type = SORT_SIZE;
        info.ascending = ascending;
        SortListView(info);
        ASSERT_EQ(list.GetItemCount(), 10000);
        for (int row = 1; row < list.GetItemCount(); ++row) {
            const int64_t previous = SortSizeValue(list.GetItemText(row - 1, 0));
            const int64_t current = SortSizeValue(list.GetItemText(row, 0));
            // Both comparisons admit equal neighbours; the order among equal rows is not checked.
            ASSERT_TRUE(ascending ? previous <= current : previous >= current) << row;
        }
    }
}

// Answers the state a test gives instead of asking a service.
class StateDialog : public CDlgBasic {
public:
    StateDialog() : CDlgBasic(9000) {}
    long state = 0;
    int asked = 0;

protected:
    // Takes the place of the base's question, so state decides which commands are enabled and
    // asked shows whether the question was put at all.
    long AskServiceState() override
    {
        ++asked;
        return state;
    }
};

TEST_F(DialogBase, ServiceCommandsAreGreyedByTheServiceState)
{
    StateDialog dialog;
    ASSERT_TRUE(dialog.Create());
    ui::Menu menu;
    menu.AppendItem(ID_SERVICE_START, L"Start Service");
    menu.AppendItem(ID_SERVICE_STOP, L"Stop Service");
    menu.AppendItem(32801, L"Installation Folder");
    CDlgBasic::SetServerProgram(true);
    // 0 allows only Start and 1 only Stop; a state that is neither, such as 12345, greys both. The
    // item that is no service command stays enabled in each case.
    const struct {
        long state;
        bool start;
        bool stop;
    } cases[] = {{0, true, false}, {1, false, true}, {12345, false, false}};
    for (const auto& [state, start, stop] : cases) {
        SCOPED_TRACE(state);
        dialog.state = state;
        // The choice is set ahead because an open popup would wait for a user. 0 means nothing
        // chosen, yet the items have been enabled or greyed by the time the call returns.
        ui::seam::ChooseNextPopupCommand(0);
        EXPECT_EQ(menu.TrackPopupMenu(dialog, nullptr, true), 0u);
        EXPECT_EQ(menu.IsItemEnabled(ID_SERVICE_START), start);
        EXPECT_EQ(menu.IsItemEnabled(ID_SERVICE_STOP), stop);
        EXPECT_TRUE(menu.IsItemEnabled(32801));
    }
    // The client program asks nothing and enables everything.
    CDlgBasic::SetServerProgram(false);
    // The rounds above raised the counter, so it has to start from 0 for the check that nothing
    // was asked.
    dialog.asked = 0;
    EXPECT_TRUE(dialog.IsCommandEnabled(ID_SERVICE_STOP));
    EXPECT_EQ(dialog.asked, 0);

    // Without a control channel the real question answers 0 at once: Start enabled, Stop greyed.
    CDlgBasic::SetServerProgram(true);
    CDlgBasic plain(9000);
    EXPECT_TRUE(plain.IsCommandEnabled(ID_SERVICE_START));
    EXPECT_FALSE(plain.IsCommandEnabled(ID_SERVICE_STOP));
    CDlgBasic::SetServerProgram(false);
}

} // namespace
