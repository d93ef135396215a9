// The store tab driven by control id against the built server program run in service mode on
// loopback: the counter order, the sale with its payment, and the product dialogs it opens.
#include "console/store/DlgChildSell.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/orders/DlgCollectPayment.h"
#include "console/products/DlgDelivery.h"
#include "console/support/CafeOrders.h"
#include "console/support/ConsoleService.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/OrderInfo.h"
#include "records/ProductInfo.h"

namespace {

// Each test starts from a fresh tab and the same three products on the service: Tea at 1.10 with 4
// in stock, Cake at 2.25 with 5, Soda at 0.10 with 20. The helpers drive the tab through its
// control ids, as an operator would, while Stock and Report look past it at what the service
// holds, so a test can tell what is only shown from what is booked.
class StoreTab : public ConsoleServiceTest {
protected:
    void SetUp() override
    {
        ConsoleServiceTest::SetUp();
        // A fatal assertion or a skip in the base SetUp returns only from that function, so it has
        // to be checked here; without this the products would be added with no service or operator
        // behind g_remoteDB.
        if (IsSkipped() || HasFatalFailure())
            return;
        // 1.1 and 0.1 have no exact binary form while 2.25 has, so the expected sums also check
        // the rounding to cents.
        AddProduct(L"Tea", 1.1f, 4);
        AddProduct(L"Cake", 2.25f, 5);
        AddProduct(L"Soda", 0.1f, 20);
    }
    static ui::ListView& Products(CDlgChildSell& tab)
    {
        return tab.Control<ui::ListView>(CDlgChildSell::kProducts);
    }
    static std::vector<std::wstring> Lines(CDlgChildSell& tab)
    {
        return RowLines(tab.Control<ui::ListView>(CDlgChildSell::kOrders));
    }
    // Matches the first column's text and gives -1 when the list does not show the product. Rows
    // are looked up anew for each use because a search or refresh can change them.
    static int RowOfProduct(CDlgChildSell& tab, const std::wstring& name)
    {
        const auto& list = Products(tab);
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == name)
                return row;
        }
        return -1;
    }
    // A click on the product's row, as the operator picks it.
    static void Pick(CDlgChildSell& tab, const std::wstring& name)
    {
        const int row = RowOfProduct(tab, name);
        ASSERT_GE(row, 0) << platform::ToUtf8(name);
        ui::seam::ChooseItem(tab, CDlgChildSell::kProducts, row);
    }
    static void Add(CDlgChildSell& tab, const std::wstring& name, const wchar_t* count)
    {
        Pick(tab, name);
        // The count is typed after the pick because picking a product puts 1 into that field.
        ui::seam::TypeInto(tab, CDlgChildSell::kCount, count);
        ui::seam::Click(tab, CDlgChildSell::kAddOrder);
    }
    // Sell, with the payment dialog answered: paid (none: cancelled), after what happens
    // meanwhile while it is open.
    static void SellPaying(CDlgChildSell& tab, const wchar_t* paid, std::wstring& shownAmount,
                           const std::function<void()>& meanwhile = {})
    {
        // The click on Sell at the end does not return until the payment dialog is closed, so its
        // answer has to be queued first. The callback holds references to the caller's variables,
        // which stay valid because it runs during that click.
        ui::seam::RunSoon([&, paid] {
            if (meanwhile)
                meanwhile();
            // The cast relies on the template id belonging to this dialog class alone.
            auto* payment =
                static_cast<CDlgCollectPayment*>(ui::seam::FindDialog(CDlgCollectPayment::kTemplateId));
            ASSERT_NE(payment, nullptr);
            // Read before the dialog is answered, as amount, member and PC parted by blanks: "4.45
            // anna PC-41".
            shownAmount = Text(*payment, CDlgCollectPayment::kAmount) + L" " +
                          Text(*payment, CDlgCollectPayment::kMember) + L" " +
                          Text(*payment, CDlgCollectPayment::kPc);
            if (!paid) {
                ui::seam::Click(*payment, ui::IDCANCEL);
                return;
            }
            ui::seam::TypeInto(*payment, CDlgCollectPayment::kPaid, paid);
            // The answer must be set before the click on OK, since the box comes up within that
            // click.
            ui::seam::AnswerNextMessageBox(ui::IDOK);
            ui::seam::Click(*payment, ui::IDOK);
        });
        ui::seam::Click(tab, CDlgChildSell::kSell);
    }
    // The column of the sales' report rows in their order, joined by "|".
    std::wstring Report(const wchar_t* column)
    {
        // Reads the stored rows directly, so the result does not depend on what the tab shows.
        FolderDatabase db = Database();
        const std::wstring sql =
            std::wstring(L"SELECT group_concat(") + column +
            L", '|') FROM (SELECT * FROM table_report WHERE report_event = 'PRODUCTORDER' "
            L"ORDER BY rowid)";
        // The column becomes part of the SQL text, which lets a caller pass an expression such as
        // a CAST but means it has to be a fixed text from the test. Without sales group_concat
        // yields one row holding NULL, which the tests see as an empty text.
        CppSQLite3Query query = db.Db().ExecuteQuery(SqlText::FromFixedNames(sql));
        return query.Eof() ? std::wstring() : query.FieldText(0);
    }
};

TEST_F(StoreTab, AddOrderTakesTheSelectedProductAPositiveCountAndNoMoreThanTheStock)
{
    CDlgChildSell tab;
    Open(tab);
    ASSERT_EQ(Products(tab).GetItemCount(), 3);
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kAddOrder), L"Please select a product first.");

    Pick(tab, L"Tea");
    EXPECT_EQ(Text(tab, CDlgChildSell::kName), L"Tea");
    EXPECT_EQ(Text(tab, CDlgChildSell::kPrice), L"1.10");
    EXPECT_EQ(Text(tab, CDlgChildSell::kStock), L"4");
    EXPECT_EQ(Text(tab, CDlgChildSell::kCount), L"1");
    // Zero, a negative, no number, nothing, a number with trailing letters, and one beyond a
    // 32-bit int (at most 2147483647). Each has to be refused before a line is made.
    for (const wchar_t* count : {L"0", L"-1", L"abc", L"", L"3abc", L"99999999999"}) {
        SCOPED_TRACE(platform::ToUtf8(count));
        ui::seam::TypeInto(tab, CDlgChildSell::kCount, count);
        EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kAddOrder), L"Please enter a valid count.");
        EXPECT_TRUE(Lines(tab).empty());
    }
    Add(tab, L"Tea", L"2");
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Tea 2 2.20"});
    // Tea is still selected, so only the count is typed. 2 are on the order already and 2 + 3 = 5
    // exceeds the stock of 4, though 3 alone would not.
    ui::seam::TypeInto(tab, CDlgChildSell::kCount, L"3");
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kAddOrder), L"Stock is not enough!");
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Tea 2 2.20"});
    // 2 + 2 = 4 uses up the stock exactly, which is allowed, and the second add raises the
    // existing Tea line instead of making another.
    Add(tab, L"Tea", L"2");
    Add(tab, L"Cake", L"1");
    Add(tab, L"Soda", L"3");
    EXPECT_EQ(Lines(tab), (std::vector<std::wstring>{L"Tea 4 4.40", L"Cake 1 2.25", L"Soda 3 0.30"}));
    // 4.40 + 2.25 + 0.30.
    EXPECT_EQ(Text(tab, CDlgChildSell::kTotal), L"6.95");
    ui::seam::SaveScreenshot(tab, "console-store-tab");

    // A line removed, then all of them; nothing is stored for them.
    auto& orders = tab.Control<ui::ListView>(CDlgChildSell::kOrders);
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kDeleteOrder), L"Please select a order first.");
    // Row 1 is the Cake line, which leaves 4.40 + 0.30 = 4.70.
    orders.SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    ui::seam::Click(tab, CDlgChildSell::kDeleteOrder);
    EXPECT_EQ(Lines(tab), (std::vector<std::wstring>{L"Tea 4 4.40", L"Soda 3 0.30"}));
    EXPECT_EQ(Text(tab, CDlgChildSell::kTotal), L"4.70");
    ui::seam::Click(tab, CDlgChildSell::kDeleteAllOrders);
    EXPECT_TRUE(Lines(tab).empty());
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kSell), L"Please order some items first.");
    // Putting a product on the counter order reserves nothing at the service; only a sale lowers
    // the stock.
    EXPECT_EQ(Stock(L"Tea"), 4);
    tab.DestroyWindow();
}

TEST_F(StoreTab, AddOrderReadsTheSelectedRowsProductAsTheServiceHasItNow)
{
    CDlgChildSell tab;
    Open(tab);
    Pick(tab, L"Tea");
    // The highlight moved without a click: the row's product is added, not the one shown.
    auto& products = Products(tab);
    const int cake = RowOfProduct(tab, L"Cake");
    for (int row = 0; row < products.GetItemCount(); ++row)
        products.SetItemState(row, row == cake ? ui::LVIS_SELECTED : 0u, ui::LVIS_SELECTED);
    ui::seam::TypeInto(tab, CDlgChildSell::kCount, L"1");
    ui::seam::Click(tab, CDlgChildSell::kAddOrder);
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Cake 1 2.25"});
    // The add also brings the detail fields in line with the product it really took.
    EXPECT_EQ(Text(tab, CDlgChildSell::kName), L"Cake");

    // Another console sells 4 Cakes: the stock shown (5) is no longer there.
    std::wstring message;
    OrderInfo sale{.name = L"Cake", .count = 4, .price = 2.25f, .cost = 9.0f};
    // Sold straight through g_remoteDB, so the tab has no notice of it and its list still has the
    // old stock.
    ASSERT_EQ(g_remoteDB.ProductSell(sale, message), 1) << platform::ToUtf8(message);
    ui::seam::TypeInto(tab, CDlgChildSell::kCount, L"1");
    // 5 - 4 leaves 1, and the order already holds 1 Cake, so one more would need 2. The refusal
    // also updates the stock field to the service's 1.
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kAddOrder), L"Stock is not enough!");
    EXPECT_EQ(Text(tab, CDlgChildSell::kStock), L"1");
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Cake 1 2.25"});

    // Deleted meanwhile: said so, and the order stays as it was.
    ASSERT_EQ(g_remoteDB.ProductDelete(L"Soda", message), 1) << platform::ToUtf8(message);
    // The row can still be picked because the list has not been reloaded since the deletion; only
    // the add asks the service and finds the product gone.
    Pick(tab, L"Soda");
    ui::seam::TypeInto(tab, CDlgChildSell::kCount, L"1");
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kAddOrder), L"Get product information failed.");
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Cake 1 2.25"});
    tab.DestroyWindow();
}

TEST_F(StoreTab, ASaleForAMemberBooksTheStockAndTheMoneyOfEachLineExactly)
{
    CDlgChildSell tab;
    Open(tab);
    tab.SetSaleTarget(L"PC-41", L"anna");
    Add(tab, L"Tea", L"2");
    Add(tab, L"Cake", L"1");
    // The tab's own refresh keeps the counter order and the sale target.
    tab.Refresh();
    EXPECT_EQ(Text(tab, CDlgChildSell::kMember), L"anna");
    EXPECT_EQ(Text(tab, CDlgChildSell::kPc), L"PC-41");
    ASSERT_EQ(Text(tab, CDlgChildSell::kTotal), L"4.45");

    std::wstring shown;
    // A cancelled payment must leave everything as it was: the lines, the stock and an empty
    // report.
    SellPaying(tab, nullptr, shown);
    EXPECT_EQ(shown, L"4.45 anna PC-41");
    EXPECT_EQ(Lines(tab).size(), 2u);
    EXPECT_EQ(Stock(L"Tea"), 4);
    EXPECT_EQ(Report(L"report_event"), L"");

    SellPaying(tab, L"5", shown);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Payment received successfullly!");
    EXPECT_TRUE(Lines(tab).empty());
    for (const int field :
         {CDlgChildSell::kTotal, CDlgChildSell::kName, CDlgChildSell::kMember, CDlgChildSell::kPc})
        EXPECT_EQ(Text(tab, field), L"");
    // Each line lowers its own product: Tea 4 - 2 and Cake 5 - 1.
    EXPECT_EQ(Stock(L"Tea"), 2);
    EXPECT_EQ(Stock(L"Cake"), 4);
    // The list shows the lowered stock.
    EXPECT_EQ(
        Products(tab).GetItemText(RowOfProduct(tab, L"Tea"), static_cast<int>(CDlgChildSell::Column::Stock)),
        L"2");
    // One report row per line of the order, Tea before Cake, each with the member and the PC of
    // the sale.
    EXPECT_EQ(Report(L"report_account"), L"anna|anna");
    EXPECT_EQ(Report(L"report_pc_name"), L"PC-41|PC-41");
    // The money is compared in whole cents, since a stored float such as 2.2 is not exact.
    EXPECT_EQ(Report(L"CAST(round(report_money * 100) AS INTEGER)"), L"220|225");
    tab.DestroyWindow();
}

TEST_F(StoreTab, ALineThatCannotBeSoldStaysInTheCounterOrder)
{
    CDlgChildSell tab;
    Open(tab);
    tab.SetSaleTarget(L"", L"anna");
    Add(tab, L"Tea", L"1");
    Add(tab, L"Cake", L"2");
    std::wstring message;
    // Deleted after it went on the order, so the failure comes only when the paid sale reaches the
    // Cake line.
    ASSERT_EQ(g_remoteDB.ProductDelete(L"Cake", message), 1) << platform::ToUtf8(message);
    std::wstring shown;
    SellPaying(tab, L"10", shown);
    EXPECT_NE(ui::seam::LastMessageBox().text.find(L"Cake"), std::wstring::npos);
    // The Tea line was sold and is gone; the Cake line stays with its 2 * 2.25, and the member
    // stays with it so that the rest still has its sale target.
    EXPECT_EQ(Lines(tab), std::vector<std::wstring>{L"Cake 2 4.50"});
    EXPECT_EQ(Text(tab, CDlgChildSell::kTotal), L"4.50");
    EXPECT_EQ(Text(tab, CDlgChildSell::kMember), L"anna");
    EXPECT_EQ(Stock(L"Tea"), 3);
    // Only Tea's 1.10 is booked, not the 5.60 that the payment was opened for.
    EXPECT_EQ(Report(L"CAST(round(report_money * 100) AS INTEGER)"), L"110");

    // Cancel drops the rest and the sale target.
    ui::seam::Click(tab, CDlgChildSell::kCancelSale);
    EXPECT_TRUE(Lines(tab).empty());
    EXPECT_EQ(Text(tab, CDlgChildSell::kMember), L"");
    // The product selection is dropped as well, so an add right after Cancel has nothing to take.
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kAddOrder), L"Please select a product first.");
    tab.DestroyWindow();
}

TEST_F(StoreTab, ADeliveryOnAnotherConsoleWhileThePaymentIsOpenStaysInTheStock)
{
    CDlgChildSell tab;
    Open(tab);
    Add(tab, L"Tea", L"3");
    // A second link with its own login plays the other console; it is started, addressed and
    // logged in in the same order as the fixture's own.
    CServiceAdmin other;
    ASSERT_TRUE(other.Start(L"0.0.0.0", 0, false));
    other.SetServerAddress(L"127.0.0.1", kBillingPort);
    LogIn(other, L"ADMIN", kAdminPassword);
    std::wstring shown;
    SellPaying(tab, L"5", shown, [&] {
        ProductInfo tea;
        std::wstring message;
        // g_remoteDB works through whichever channel is registered, so the delivery goes out over
        // the other link. The fixture's link has to be back before the payment is answered,
        // because the sale uses it.
        SetRemoteChannel(&other);
        EXPECT_EQ(g_remoteDB.ProductGetListByName(L"Tea", tea), 1);
        EXPECT_EQ(g_remoteDB.ProductDelivery(tea.id, tea.inventory, 6, message), 1)
            << platform::ToUtf8(message);
        SetRemoteChannel(&admin);
    });
    other.Stop();
    EXPECT_TRUE(Lines(tab).empty());
    // The sale has to subtract from the stock as it is at that moment, giving 7. Writing back the
    // stock known when the line was added would give 4 - 3 = 1 and lose the delivery.
    EXPECT_EQ(Stock(L"Tea"), 4 + 6 - 3);
    tab.DestroyWindow();
}

TEST_F(StoreTab, ProductEntryAddsToTheStockAndOnlyAnAdminManagesProducts)
{
    {
        CDlgChildSell tab;
        Open(tab);
        // Of the three names only Tea contains this text.
        ui::seam::TypeInto(tab, CDlgChildSell::kSearchText, L"Te");
        ui::seam::Click(tab, CDlgChildSell::kSearch);
        ASSERT_EQ(Products(tab).GetItemCount(), 1);
        EXPECT_EQ(ClickExpectingBox(tab, CDlgChildSell::kProductEntry), L"Please select a product first.");
        Pick(tab, L"Tea");
        ui::seam::RunSoon([&] {
            ui::Dialog* delivery = ui::seam::FindDialog(CDlgDelivery::kTemplateId);
            ASSERT_NE(delivery, nullptr);
            ui::seam::TypeInto(*delivery, CDlgDelivery::kCount, L"6");
            ui::seam::AnswerNextMessageBox(ui::IDOK);
            ui::seam::Click(*delivery, ui::IDOK);
        });
        ui::seam::Click(tab, CDlgChildSell::kProductEntry);
        // The delivered 6 are added to the 4 in stock, not put in their place.
        EXPECT_EQ(Stock(L"Tea"), 10);
        // The delivery brings back every product, with the new stock.
        EXPECT_EQ(Products(tab).GetItemCount(), 3);
        EXPECT_EQ(Products(tab).GetItemText(RowOfProduct(tab, L"Tea"),
                                            static_cast<int>(CDlgChildSell::Column::Stock)),
                  L"10");
        EXPECT_TRUE(tab.Control<ui::Button>(CDlgChildSell::kManageProducts).IsWindowEnabled());
        EXPECT_TRUE(tab.Control<ui::Button>(CDlgChildSell::kProductGroups).IsWindowEnabled());
        tab.DestroyWindow();
    }
    // The first tab is destroyed before the operator changes; the cashier gets a new one, so its
    // buttons are set for the new login.
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberAddNew(L"kate", L"", 1, L"3001/01/01", L"", L"", L"", L"", L"", 0.0f,
                                      L"Cashier", L"", message),
              1)
        << platform::ToUtf8(message);
    ASSERT_EQ(g_remoteDB.MemberChangePassword(L"kate", L"", L"till", 1, message), 1);
    // This overload logs the admin out first and then logs the cashier in over the same link.
    LogIn(L"kate", L"till");
    CDlgChildSell tab;
    Open(tab);
    // Entering a delivery stays open to a cashier; managing products and their groups does not.
    EXPECT_TRUE(tab.Control<ui::Button>(CDlgChildSell::kProductEntry).IsWindowEnabled());
    EXPECT_FALSE(tab.Control<ui::Button>(CDlgChildSell::kManageProducts).IsWindowEnabled());
    EXPECT_FALSE(tab.Control<ui::Button>(CDlgChildSell::kProductGroups).IsWindowEnabled());
    ui::seam::SaveScreenshot(tab, "console-store-tab-cashier");
    tab.DestroyWindow();
}

} // namespace
