// The order tab and the payment dialog driven by control id against the built server program
// run in service mode on loopback; the orders come from emulated café PCs on their own
// loopback addresses.
#include "console/orders/DlgChildOrder.h"
#include "console/orders/DlgCollectPayment.h"

#include <string>

#include <gtest/gtest.h>

#include "console/support/CafeOrders.h"
#include "console/support/ConsoleService.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"
#include "platform/ui/TreeView.h"
#include "records/CppSQLite3DB.h"
#include "records/OrderInfo.h"
#include "records/ProductInfo.h"

namespace {

// The amounts expected below rest on these products: Tea 1.50 with 10 in stock, Cake 2.25 with 3,
// Soda 1.00 with 5. A test registers a PC under a host number, places orders from that number, and
// opens the tab, which lists PCs in a tree and the selected PC's lines as name, count and cost.
// Where an order arrives while the tab is open, the test calls UpdatePcOrders itself with the PC's
// name.
class OrderTab : public ConsoleServiceTest {
protected:
    void SetUp() override
    {
        ConsoleServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AddProduct(L"Tea", 1.5f, 10);
        AddProduct(L"Cake", 2.25f, 3);
        AddProduct(L"Soda", 1.0f, 5);
    }
    static std::vector<std::wstring> Lines(CDlgChildOrder& tab)
    {
        return RowLines(tab.Control<ui::ListView>(CDlgChildOrder::kOrders));
    }
    static void SelectLine(CDlgChildOrder& tab, const std::wstring& name)
    {
        // Rows with another name are deselected in the same pass, so the next button click acts on
        // this line only.
        auto& list = tab.Control<ui::ListView>(CDlgChildOrder::kOrders);
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, list.GetItemText(row, 0) == name ? ui::LVIS_SELECTED : 0u,
                              ui::LVIS_SELECTED);
    }
};

TEST_F(OrderTab, PcsAreListedInTextOrderWithTheLastSelectedAndAPushedOrderAppendsItsPc)
{
    RegisterPc(21, "PC2");
    RegisterPc(22, "PC10");
    RegisterPc(23, "PC7");
    PlaceOrder(21, "Tea", 2);
    PlaceOrder(22, "Cake", 1);
    CDlgChildOrder tab;
    Open(tab);
    // Text order compares character by character, so PC10 comes before PC2 although it was
    // registered later. PC7 is registered too but has no order yet and is not listed.
    EXPECT_EQ(TreePcs(tab), (std::vector<std::wstring>{L"PC10", L"PC2"}));
    EXPECT_EQ(tab.SelectedPc(), L"PC2");
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Tea 2 3.00"});

    // A change at a PC not in the tree appends it; the selected PC's lines are read again.
    PlaceOrder(23, "Cake", 1);
    // PC7 joins the tree without taking the selection, so the lines on view remain those of PC2.
    tab.UpdatePcOrders(L"PC7");
    EXPECT_EQ(TreePcs(tab), (std::vector<std::wstring>{L"PC10", L"PC2", L"PC7"}));
    EXPECT_EQ(tab.SelectedPc(), L"PC2");
    PlaceOrder(21, "Cake", 1);
    tab.UpdatePcOrders(L"PC2");
    EXPECT_EQ(Lines(tab), (std::vector<std::wstring>{L"Tea 2 3.00", L"Cake 1 2.25"}));
    ui::seam::SaveScreenshot(tab, "console-order-tab");
    tab.DestroyWindow();
}

TEST_F(OrderTab, IncreaseNeedsTheStockAndDecreaseAtOneDeletesTheLineAndItsPc)
{
    RegisterPc(21, "PC2");
    PlaceOrder(21, "Cake", 2);
    CDlgChildOrder tab;
    Open(tab);
    // Opening the tab selects a PC but no order line, so the button has nothing to act on yet.
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildOrder::kIncrease), L"Please select a order first.");
    SelectLine(tab, L"Cake");
    // The order goes from 2 to 3 Cakes, exactly the stock: 3 x 2.25 = 6.75. The next click would
    // need a fourth and is refused with the line unchanged.
    ui::seam::Click(tab, CDlgChildOrder::kIncrease);
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Cake 3 6.75"});
    SelectLine(tab, L"Cake");
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildOrder::kIncrease), L"Stock is not enough!");
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Cake 3 6.75"});
    for (const wchar_t* expected : {L"Cake 2 4.50", L"Cake 1 2.25"}) {
        SelectLine(tab, L"Cake");
        ui::seam::Click(tab, CDlgChildOrder::kDecrease);
        EXPECT_EQ(Lines(tab), std::vector<std::wstring>{expected});
    }
    SelectLine(tab, L"Cake");
    // The count is 1 here, so the line is removed instead of dropping to 0. It was the last line
    // of PC2, and the PC leaves the tree with it.
    ui::seam::Click(tab, CDlgChildOrder::kDecrease);
    EXPECT_TRUE(Lines(tab).empty());
    EXPECT_TRUE(TreePcs(tab).empty());
    tab.DestroyWindow();
}

TEST_F(OrderTab, ConfirmSellsTheLinesShownAndKeepsALineOrderedWhileThePaymentIsOpen)
{
    RegisterPc(21, "PC2");
    PlaceOrder(21, "Tea", 2);
    PlaceOrder(21, "Cake", 1);
    CDlgChildOrder tab;
    Open(tab);
    ASSERT_EQ(Lines(tab).size(), 2u);
    bool paid = false;
    // Queued before the click on Confirm, which returns only after the payment dialog has closed.
    // The ASSERT inside leaves just this callback; paid then stays false and the check after the
    // click reports it.
    ui::seam::RunSoon([&] {
        auto* payment =
            static_cast<CDlgCollectPayment*>(ui::seam::FindDialog(CDlgCollectPayment::kTemplateId));
        ASSERT_NE(payment, nullptr);
        // Two Teas and one Cake: 2 x 1.50 + 2.25 = 5.25.
        EXPECT_EQ(Text(*payment, CDlgCollectPayment::kAmount), L"5.25");
        EXPECT_EQ(Text(*payment, CDlgCollectPayment::kPc), L"PC2");
        EXPECT_EQ(Text(*payment, CDlgCollectPayment::kMember), L""); // nobody logged in there
        PlaceOrder(21, "Tea", 1);                                    // the member orders more meanwhile
        PlaceOrder(21, "Soda", 1);
        ui::seam::TypeInto(*payment, CDlgCollectPayment::kPaid, L"10");
        // The change is 10 - 5.25 = 4.75: the amount stays as it was when the dialog opened,
        // although Tea and Soda have been ordered since.
        EXPECT_EQ(Text(*payment, CDlgCollectPayment::kChange), L"4.75");
        ui::seam::SaveScreenshot(*payment, "console-payment");
        ui::seam::AnswerNextMessageBox(ui::IDOK);
        ui::seam::Click(*payment, ui::IDOK);
        paid = ui::seam::LastMessageBox().text == L"Payment received successfullly!";
    });
    ui::seam::Click(tab, CDlgChildOrder::kConfirm);
    EXPECT_TRUE(paid);
    // Only the lines the dialog was opened with leave the stock: Tea 10 - 2 = 8 although three are
    // ordered by now, Cake 3 - 1 = 2, and Soda keeps its 5.
    EXPECT_EQ(Stock(L"Tea"), 8);
    EXPECT_EQ(Stock(L"Cake"), 2);
    EXPECT_EQ(Stock(L"Soda"), 5);
    // What was ordered during the payment is still to be paid: the Tea beyond the two sold
    // (the service adds it to the same line) and the new Soda line.
    EXPECT_EQ(TreePcs(tab), std::vector<std::wstring>{L"PC2"});
    // Of three Teas two are paid, which leaves one at 1.50.
    EXPECT_EQ(Lines(tab), (std::vector<std::wstring>{L"Tea 1 1.50", L"Soda 1 1.00"}));
    FolderDatabase db = Database();
    // One report row for each line sold, Tea and Cake, not one for the whole payment.
    EXPECT_EQ(db.Db().ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_event = 'PRODUCTORDER'"),
              2);
    // The sum is rounded to whole hundredths, so the floating-point total compares exactly: 3.00 +
    // 2.25 gives 525.
    EXPECT_EQ(
        db.Db().ExecuteScalar(L"SELECT CAST(round(sum(report_money) * 100) AS INTEGER) FROM table_report "
                              L"WHERE report_event = 'PRODUCTORDER'"),
        525);
    tab.DestroyWindow();
}

TEST_F(OrderTab, PaymentIsPossibleOnceThePaidMoneyCoversTheAmount)
{
    struct Case {
        const wchar_t* amount;
        const wchar_t* paid;
        bool enabled;
        const wchar_t* change;
    };
    // The cases sit on the boundary: 13.5 covers 13.50, 13.49 is a hundredth short. Text that is
    // no number never pays, and an empty field pays only a zero amount. Where the money falls
    // short the change reads 0.00, not a negative sum.
    for (const Case& c : {Case{L"13.50", L"20", true, L"6.50"}, Case{L"13.50", L"13.5", true, L"0.00"},
                          Case{L"13.50", L"13.49", false, L"0.00"}, Case{L"13.50", L"abc", false, L"0.00"},
                          Case{L"0.00", L"", true, L"0.00"}, Case{L"13.50", L"", false, L"0.00"}}) {
        SCOPED_TRACE(platform::ToUtf8(std::wstring(c.amount) + L"/" + c.paid));
        CDlgCollectPayment payment(c.amount);
        Open(payment);
        ui::seam::TypeInto(payment, CDlgCollectPayment::kPaid, c.paid);
        EXPECT_EQ(payment.Control<ui::Button>(ui::IDOK).IsWindowEnabled(), c.enabled);
        EXPECT_EQ(Text(payment, CDlgCollectPayment::kChange), c.change);
        payment.DestroyWindow();
    }
}

TEST_F(OrderTab, ALineThatCannotBeSoldIsNamedAndStaysUnpaid)
{
    // Both lines are built by hand, with no order placed at the service. Tea is in stock; Biscuit
    // is not among the products SetUp adds, so its sale must fail.
    OrderInfo tea{.id = -1, .name = L"Tea", .count = 2, .price = 1.5f, .cost = 3.0f};
    OrderInfo gone{.id = -1, .name = L"Biscuit", .count = 1, .price = 1.0f, .cost = 1.0f};
    CDlgCollectPayment payment(L"4.00", L"", L"", {tea, gone});
    Open(payment);
    ui::seam::TypeInto(payment, CDlgCollectPayment::kPaid, L"5");
    const std::wstring message = ClickExpectingBox(payment, ui::IDOK);
    EXPECT_NE(message.find(L"Biscuit"), std::wstring::npos);
    EXPECT_EQ(message.find(L"Tea"), std::wstring::npos);
    // The lines are sold one by one: Tea stays sold and its stock drops to 8 although Biscuit
    // failed, so SoldLines tells the caller which lines are settled.
    ASSERT_EQ(payment.SoldLines().size(), 1u);
    EXPECT_EQ(payment.SoldLines().front().name, L"Tea");
    // The dialog closes even though one line failed.
    EXPECT_FALSE(payment.IsWindow());
    EXPECT_EQ(Stock(L"Tea"), 8);
}

} // namespace
