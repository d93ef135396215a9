// The member's order dialog driven offscreen against a scripted server: the product list, the
// stock rule, the widths of the settings and the "giveorder" lines, the refused ones kept.
#include "client/order/DlgOrder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "client/ClientStrings.h"
#include "client/support/WindowFakes.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "platform/IniFile.h"
#include "platform/support/TempInstallFolder.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

namespace fs = std::filesystem;
using client::CDlgOrder;

// Exercises the basket without a window. Cola is added first although its name sorts after the
// chips, so the order of the lines cannot come from the order of adding.
TEST(OrderBasket, KeepsTheStockAndTheNameOrder)
{
    client::OrderBasket basket;
    // The fourth value is the stock and the last one the price: two colas cost 2 x 1.5 = 3.0, and
    // the 0.5 plays no part in it.
    const ProductInfo cola{7, L"B-cola", L"Drinks", 2, 0.5f, 1.5f};
    const ProductInfo chips{8, L"A-chips", L"Food", 5, 0.2f, 0.75f};
    EXPECT_TRUE(basket.Increase(cola));
    EXPECT_TRUE(basket.Increase(cola));
    EXPECT_FALSE(basket.Increase(cola)) << "the stock of 2 is reached";
    EXPECT_EQ(basket.Lines().at(L"B-cola").count, 2);
    EXPECT_FLOAT_EQ(basket.Lines().at(L"B-cola").cost, 3.0f);
    basket.Decrease(chips); // not ordered: nothing
    EXPECT_EQ(basket.Lines().size(), 1u);
    EXPECT_TRUE(basket.Increase(chips));
    EXPECT_EQ(basket.Lines().begin()->first, L"A-chips");
    basket.Decrease(chips);
    EXPECT_EQ(basket.Lines().count(L"A-chips"), 0u) << "a line at 0 goes";
}

// The dialog runs against a scripted server that supplies the product lines and records each order
// line it receives. A test adjusts the script or the settings first, then calls Open, because the
// dialog loads its products and column widths while opening. After that it selects rows and
// presses buttons, and compares the lists, the boxes and the recorded orders.
class OrderDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ui::SetResourceFolder(ui::ResourceFolder());
        SetStringTable(client::ClientStringTable());
    }
    OrderDialog()
    {
        // The chips line ends with a TAB and is still accepted, so an empty field at the end does
        // no harm.
        server_->productLines = {
            L"7\tB-cola\tDrinks\t2\t0.5\t1.5", L"8\tA-chips\tFood\t5\t0.2\t3.5\t",
            L"9\tbroken\tFood\t5", // too few fields: skipped
        };
    }
    ~OrderDialog() override
    {
        // A test may end with the window open, by intent or through a failed assertion, so it is
        // closed here while the server and the folder still exist.
        if (dialog_.IsWindow())
            dialog_.DestroyWindow();
    }
    void Open()
    {
        ASSERT_TRUE(dialog_.Create());
        dialog_.ShowWindow(ui::Show::Normal);
    }
    ui::ListView& Products() { return dialog_.Control<ui::ListView>(CDlgOrder::kProducts); }
    ui::ListView& Order() { return dialog_.Control<ui::ListView>(CDlgOrder::kOrder); }
    // The row of the product list showing the name.
    int RowOf(const std::wstring& name)
    {
        // Rows are looked up by name so that the tests do not depend on how the product list is
        // sorted. The -1 for an unknown name is caught by the assertion in Select.
        for (int row = 0; row < Products().GetItemCount(); ++row)
            if (Products().GetItemText(row, 0) == name)
                return row;
        return -1;
    }
    // Selects the row as a click on it does.
    static void Select(ui::ListView& list, int row)
    {
        // A failed assertion leaves only this helper, not the test that called it; the test goes
        // on with the selection unchanged.
        ASSERT_GE(row, 0);
        constexpr unsigned kMark = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
        // The other rows are cleared explicitly, so exactly one row is marked even if the list
        // allows several. The mask limits the change to these two state bits.
        for (int other = 0; other < list.GetItemCount(); ++other)
            list.SetItemState(other, other == row ? kMark : 0, kMark);
    }
    // Clicks the button; the text of the box it shows, or empty when none.
    std::wstring Press(int id)
    {
        // Comparing the counts keeps the text of an older box from being taken for this click's
        // result.
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::AnswerNextMessageBox(ui::IDOK);
        ui::seam::Click(dialog_, id);
        // An answer not taken waits for the next box, which it answers alike.
        return ui::seam::MessageBoxCount() == boxes ? std::wstring() : ui::seam::LastMessageBox().text;
    }

    const testfs::TempInstallFolder folder_{"vantrel-order", "VantrelClient"};
    std::shared_ptr<ScriptedServerRequests> server_ = std::make_shared<ScriptedServerRequests>();
    platform::ScopedReplacement<client::ServerRequests> serverSlot_{client::CurrentServerRequests(), server_};
    // Last of the members, so it is built when the scripted server is already in place and
    // destroyed before that is taken out again.
    CDlgOrder dialog_;
};

TEST_F(OrderDialog, ListsTheProductsWithTheColumnsOfTheSettings)
{
    // Must be written before Open. A negative number stands for a right-aligned column: -60 gives
    // the price column a width of 60, aligned right.
    ASSERT_TRUE(
        platform::WriteIniString(GetLocalSettingsFile(), L"ListWidth", L"ProductList", L"120,70,50,-60"));
    Open();
    ASSERT_EQ(Products().GetItemCount(), 2);
    EXPECT_EQ(Products().GetColumnText(0), L"Name");
    EXPECT_EQ(Products().GetColumnText(3), L"Price");
    EXPECT_EQ(Products().GetColumnWidth(0), 120);
    EXPECT_EQ(Products().GetColumnWidth(3), 60);
    EXPECT_EQ(Products().GetColumnAlign(3), ui::ColumnAlign::Right);
    EXPECT_EQ(Order().GetColumnText(2), L"Cost");
    // No widths were written for the order list, so its 80 does not come from the setting above.
    EXPECT_EQ(Order().GetColumnWidth(1), 80);
    const int chips = RowOf(L"A-chips");
    ASSERT_GE(chips, 0);
    EXPECT_EQ(Products().GetItemText(chips, 2), L"5");
    EXPECT_EQ(Products().GetItemText(chips, 3), L"3.50");
    // The row carries the product's id, 8 for the chips, next to its visible texts.
    EXPECT_EQ(Products().GetItemData(chips), 8);
}

TEST_F(OrderDialog, EveryActionAsksForASelectionWhenTheServerGaveNoProducts)
{
    // The product lines stay scripted, so the empty list below comes from the failed result alone.
    server_->listResult = -1;
    Open();
    EXPECT_EQ(Products().GetItemCount(), 0);
    for (const int button : {CDlgOrder::kIncrease, CDlgOrder::kDecrease})
        EXPECT_EQ(Press(button), L"Please select a product first.");
    // Deleting looks at the order list and OK at the basket, so each has its own message. None of
    // these refusals closes the window or sends anything.
    EXPECT_EQ(Press(CDlgOrder::kDeleteOrder), L"Please select a order first.");
    EXPECT_EQ(Press(ui::IDOK), L"Please order some items first.");
    EXPECT_TRUE(server_->orders.empty());
    EXPECT_TRUE(dialog_.IsWindow());
}

TEST_F(OrderDialog, OrdersWithinTheStockAndSendsOneLinePerProductInNameOrder)
{
    Open();
    // The selection outlives the clicks, so one call serves all three. Cola has a stock of 2,
    // which makes the third click the first one refused.
    Select(Products(), RowOf(L"B-cola"));
    EXPECT_EQ(Press(CDlgOrder::kIncrease), L"");
    EXPECT_EQ(Press(CDlgOrder::kIncrease), L"");
    EXPECT_EQ(Press(CDlgOrder::kIncrease), L"Stock is not enough!");
    Select(Products(), RowOf(L"A-chips"));
    EXPECT_EQ(Press(CDlgOrder::kIncrease), L"");
    ASSERT_EQ(Order().GetItemCount(), 2);
    // The chips were ordered last but stand first, by name. The cola line shows 2 x 1.5 as "3.00",
    // with two decimals.
    EXPECT_EQ(Order().GetItemText(0, 0), L"A-chips");
    EXPECT_EQ(Order().GetItemText(1, 1), L"2");
    EXPECT_EQ(Order().GetItemText(1, 2), L"3.00");
    ui::seam::SaveScreenshot(dialog_, "client-order");

    EXPECT_EQ(Press(ui::IDOK), L"Give order succeed!");
    // Each line holds the name and the count, separated by a TAB; neither price nor id is sent.
    EXPECT_EQ(server_->orders, (std::vector<std::wstring>{L"A-chips\t1", L"B-cola\t2"}));
    EXPECT_FALSE(dialog_.IsWindow());
}

TEST_F(OrderDialog, ARefusedLineStaysWithTheServersReasonAndIsNotSentTwice)
{
    // Only the cola gets a refusal; the chips have no scripted reply and are accepted.
    server_->orderReplies[L"B-cola"] = {-3, L"Stock is not enough."};
    Open();
    for (const wchar_t* name : {L"A-chips", L"B-cola"}) {
        Select(Products(), RowOf(name));
        Press(CDlgOrder::kIncrease);
    }
    const std::wstring message = Press(ui::IDOK);
    EXPECT_NE(message.find(L"B-cola: Stock is not enough."), std::wstring::npos) << message;
    // The box names just the refused lines, so an accepted product must not turn up in it.
    EXPECT_EQ(message.find(L"A-chips"), std::wstring::npos) << message;
    ASSERT_TRUE(dialog_.IsWindow());
    // The accepted line has left the order, which is what keeps a second OK from ordering it
    // again.
    ASSERT_EQ(Order().GetItemCount(), 1);
    EXPECT_EQ(Order().GetItemText(0, 0), L"B-cola");

    server_->orderReplies.clear();
    EXPECT_EQ(Press(ui::IDOK), L"Give order succeed!");
    // The server records refused attempts too: the chips once, the cola once refused and once
    // accepted.
    EXPECT_EQ(server_->orders, (std::vector<std::wstring>{L"A-chips\t1", L"B-cola\t1", L"B-cola\t1"}));
}

TEST_F(OrderDialog, DecreaseAndDeleteTakeLinesAway)
{
    Open();
    Select(Products(), RowOf(L"A-chips"));
    Press(CDlgOrder::kIncrease);
    Press(CDlgOrder::kIncrease);
    // Two increases and one decrease leave a count of 1, so the line stays; it would go only at 0.
    Press(CDlgOrder::kDecrease);
    ASSERT_EQ(Order().GetItemCount(), 1);
    EXPECT_EQ(Order().GetItemText(0, 1), L"1");
    // Delete works on the selection in the order list, while increase and decrease use the one in
    // the product list.
    Select(Order(), 0);
    EXPECT_EQ(Press(CDlgOrder::kDeleteOrder), L"");
    EXPECT_EQ(Order().GetItemCount(), 0);
    // The chips are still selected in the product list, so this puts a line back for the next
    // button to clear.
    Press(CDlgOrder::kIncrease);
    Press(CDlgOrder::kDeleteAllOrder);
    // Asks the basket itself, since OK sends what the basket holds.
    EXPECT_TRUE(dialog_.Basket().Empty());
}

} // namespace
