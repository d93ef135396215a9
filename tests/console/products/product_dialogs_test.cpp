// The product dialogs driven by control id against the built server program run in service
// mode on loopback, through the console link as the console sends.
#include "console/products/DlgDelivery.h"
#include "console/products/DlgProduct.h"
#include "console/products/DlgProductGroup.h"

#include <string>

#include <gtest/gtest.h>

#include "console/support/ConsoleService.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/OrderInfo.h"
#include "records/ProductInfo.h"

namespace {

// Fixture for the dialogs' tests. Its helpers talk to the service directly, so a test can prepare
// stock and check results without relying on the dialog it tests.
class ProductDialogs : public ConsoleServiceTest {
protected:
    static int AddProduct(const std::wstring& name, float cost, float price, int stock)
    {
        ProductInfo product;
        product.name = name;
        product.group = L"Drink";
        product.wholesale = cost;
        product.price = price;
        std::wstring message;
        EXPECT_EQ(g_remoteDB.ProductAddNew(product, message), 1) << platform::ToUtf8(message);
        // The id is not returned by the add call, so it is looked up by name; names must therefore
        // differ within a test.
        const int id = Product(name).id;
        // The new product is added without stock, and the goods come in through a delivery. A
        // stock of 0 needs none.
        if (stock > 0) {
            EXPECT_EQ(g_remoteDB.ProductDelivery(id, 0, stock, message), 1) << platform::ToUtf8(message);
        }
        return id;
    }
    // Returns 1 from the service also for an unknown name, with the id left at -1, so callers
    // check the id to tell whether the product exists.
    static ProductInfo Product(const std::wstring& name)
    {
        ProductInfo product;
        EXPECT_EQ(g_remoteDB.ProductGetListByName(name, product), 1);
        return product;
    }
    // Finds a row by the name in column 0 and gives -1 if there is none. The tests look the row up
    // again after each change instead of keeping an index.
    static int RowOf(ui::ListView& list, const std::wstring& name)
    {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == name)
                return row;
        }
        return -1;
    }
};

// Walks through the refusals of Add, then a good Add, then a Save that relies on the new product
// being selected.
TEST_F(ProductDialogs, AddChecksItsFieldsInOrderAndSelectsTheNewProductForTheNextSave)
{
    CDlgProduct dialog;
    Open(dialog);
    auto& list = dialog.Control<ui::ListView>(CDlgProduct::kProducts);
    EXPECT_EQ(Text(dialog, CDlgProduct::kGroup), L"Other");
    EXPECT_EQ(ClickExpectingBox(dialog, CDlgProduct::kSave), L"Please select a product first.");
    struct Case {
        const wchar_t* name;
        const wchar_t* cost;
        const wchar_t* price;
        const wchar_t* message;
    };
    // The fields are checked in the order name, cost price, sales price, and for content only
    // after that: with both prices empty the cost price is named. A decimal comma and a negative
    // price are refused.
    for (const Case& c : {Case{L"", L"1", L"2", L"Product name cannot be empty!"},
                          Case{L"Tea", L"", L"", L"Product cost price cannot be empty!"},
                          Case{L"Tea", L"0.80", L"", L"Product sales price cannot be empty!"},
                          Case{L"Tea", L"1,50", L"2", L"Please enter a valid price."},
                          Case{L"Tea", L"0.80", L"-2", L"Please enter a valid price."}}) {
        SCOPED_TRACE(platform::ToUtf8(c.message));
        ui::seam::TypeInto(dialog, CDlgProduct::kName, c.name);
        ui::seam::TypeInto(dialog, CDlgProduct::kCostPrice, c.cost);
        ui::seam::TypeInto(dialog, CDlgProduct::kSalesPrice, c.price);
        EXPECT_EQ(ClickExpectingBox(dialog, CDlgProduct::kAdd), c.message);
        ProductInfo none;
        // The lookup works but finds nothing, which proves that the refused entry was not stored.
        EXPECT_EQ(g_remoteDB.ProductGetListByName(L"Tea", none), 1);
        EXPECT_EQ(none.id, -1);
    }
    ui::seam::TypeInto(dialog, CDlgProduct::kName, L"Tea");
    ui::seam::TypeInto(dialog, CDlgProduct::kCostPrice, L"0.80");
    ui::seam::TypeInto(dialog, CDlgProduct::kSalesPrice, L"1.50");
    ui::seam::ChooseItem(dialog, CDlgProduct::kGroup,
                         dialog.Control<ui::ComboBox>(CDlgProduct::kGroup).FindStringExact(-1, L"Drink"));
    (void)ClickExpectingBox(dialog, CDlgProduct::kAdd);
    const ProductInfo added = Product(L"Tea");
    ASSERT_NE(added.id, -1);
    EXPECT_EQ(added.group, L"Drink");
    EXPECT_EQ(added.inventory, 0);
    ASSERT_GE(RowOf(list, L"Tea"), 0);
    // The new row is selected without a click, so the Save below changes Tea and does not ask for
    // a selection.
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{RowOf(list, L"Tea")});
    EXPECT_EQ(list.GetItemText(RowOf(list, L"Tea"), 4), L"1.50");

    // A sale meanwhile: the save changes the price and keeps the stock the service holds.
    std::wstring message;
    // Changes the stock at the service while the dialog is open. If the save wrote back the 0 that
    // Tea was added with, these 7 would be lost.
    ASSERT_EQ(g_remoteDB.ProductDelivery(added.id, 0, 7, message), 1);
    ui::seam::TypeInto(dialog, CDlgProduct::kSalesPrice, L"1.75");
    (void)ClickExpectingBox(dialog, CDlgProduct::kSave);
    const ProductInfo saved = Product(L"Tea");
    EXPECT_EQ(saved.id, added.id);
    EXPECT_FLOAT_EQ(saved.price, 1.75f);
    EXPECT_EQ(saved.inventory, 7);
    // After the save both the list and the stock field show the count from the service.
    EXPECT_EQ(list.GetItemText(RowOf(list, L"Tea"), 2), L"7");
    EXPECT_EQ(Text(dialog, CDlgProduct::kStock), L"7");
    ui::seam::SaveScreenshot(dialog, "console-products");
    dialog.DestroyWindow();
}

// The name field holds another existing product when Delete is clicked, so a deletion by the typed
// text would hit Water.
TEST_F(ProductDialogs, DeleteTakesTheProductClickedAfterAQuestionWhateverNameIsTyped)
{
    AddProduct(L"Cola", 0.5f, 1.0f, 3);
    AddProduct(L"Water", 0.2f, 0.8f, 3);
    CDlgProduct dialog;
    Open(dialog);
    auto& list = dialog.Control<ui::ListView>(CDlgProduct::kProducts);
    EXPECT_EQ(ClickExpectingBox(dialog, CDlgProduct::kDelete), L"Please select a product first.");
    ui::seam::ChooseItem(dialog, CDlgProduct::kProducts, RowOf(list, L"Cola"));
    EXPECT_EQ(Text(dialog, CDlgProduct::kName), L"Cola");
    EXPECT_EQ(Text(dialog, CDlgProduct::kStock), L"3");
    EXPECT_EQ(Text(dialog, CDlgProduct::kCostPrice), L"0.50");
    ui::seam::TypeInto(dialog, CDlgProduct::kName, L"Water");
    // The question names the product that was clicked, Cola, and No leaves it in the list.
    EXPECT_EQ(ClickExpectingBox(dialog, CDlgProduct::kDelete, ui::IDNO),
              L"Do you want to delete the product [Cola]?");
    EXPECT_GE(RowOf(list, L"Cola"), 0);
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(dialog, CDlgProduct::kDelete);
    // Exactly two boxes: the question and the one that follows the deletion.
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_EQ(RowOf(list, L"Cola"), -1);
    EXPECT_GE(RowOf(list, L"Water"), 0);
    EXPECT_EQ(Text(dialog, CDlgProduct::kName), L"");
    dialog.DestroyWindow();
}

// A delivery sends a count to add, not a new total, so stock changes made elsewhere in the
// meantime survive.
TEST_F(ProductDialogs, ADeliveryAddsItsCountToTheStockTheServiceHoldsAndRefusesCountsThatAreNoGoods)
{
    const int id = AddProduct(L"Juice", 0.8f, 2.0f, 5);
    CDlgDelivery dialog(id);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgDelivery::kName), L"Juice");
    EXPECT_EQ(Text(dialog, CDlgDelivery::kCostPrice), L"0.80");
    EXPECT_EQ(Text(dialog, CDlgDelivery::kRetailPrice), L"2.00");
    EXPECT_EQ(Text(dialog, CDlgDelivery::kStock), L"5");
    ui::seam::TypeInto(dialog, CDlgDelivery::kCount, L"12");
    // The total follows the count as it is typed: 12 x 0.80 = 9.60.
    EXPECT_EQ(Text(dialog, CDlgDelivery::kCost), L"9.60");
    // "3abc" must not pass as 3. After each refusal the dialog has to stay open, since the next
    // round types into it again.
    for (const wchar_t* count : {L"-5", L"abc", L"0", L"3abc", L""}) {
        SCOPED_TRACE(platform::ToUtf8(count));
        ui::seam::TypeInto(dialog, CDlgDelivery::kCount, count);
        EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Please enter a valid count.");
        ASSERT_TRUE(dialog.IsWindow());
    }
    EXPECT_EQ(Product(L"Juice").inventory, 5);

    // Two sold on another console while the form is open.
    OrderInfo sale;
    sale.name = L"Juice";
    sale.count = 2;
    sale.price = 2.0f;
    sale.cost = 4.0f;
    std::wstring message;
    ASSERT_EQ(g_remoteDB.ProductSell(sale, message), 1) << platform::ToUtf8(message);
    ui::seam::TypeInto(dialog, CDlgDelivery::kCount, L"10");
    ui::seam::SaveScreenshot(dialog, "console-delivery");
    (void)ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    // 5 in stock, 2 sold and 10 delivered make 13. Adding to the 5 read when the form opened would
    // give 15 and lose the sale.
    EXPECT_EQ(Product(L"Juice").inventory, 13);
}

// Without a selection Save is refused, and without a name Add is. After that one group is added,
// renamed and deleted.
TEST_F(ProductDialogs, ProductGroupsAreAddedRenamedAndDeletedByTheGroupClicked)
{
    CDlgProductGroup dialog;
    Open(dialog);
    auto& list = dialog.Control<ui::ListView>(CDlgProductGroup::kGroups);
    EXPECT_EQ(ClickExpectingBox(dialog, CDlgProductGroup::kSave), L"Please select a product group first.");
    EXPECT_EQ(ClickExpectingBox(dialog, CDlgProductGroup::kAdd), L"Group name cannot be empty!");
    ui::seam::TypeInto(dialog, CDlgProductGroup::kName, L"Snacks");
    ui::seam::TypeInto(dialog, CDlgProductGroup::kDescription, L"Chips and nuts");
    (void)ClickExpectingBox(dialog, CDlgProductGroup::kAdd);
    ASSERT_GE(RowOf(list, L"Snacks"), 0);
    // As with products, the added group is selected at once, so the Save below renames it and adds
    // no second one.
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{RowOf(list, L"Snacks")});
    ui::seam::TypeInto(dialog, CDlgProductGroup::kName, L"Sweets");
    (void)ClickExpectingBox(dialog, CDlgProductGroup::kSave);
    EXPECT_EQ(RowOf(list, L"Snacks"), -1);
    ASSERT_GE(RowOf(list, L"Sweets"), 0);
    ui::seam::SaveScreenshot(dialog, "console-product-group");

    // Moves the selection to Food and back to Sweets, so the deletion has to follow the latest
    // click. Food must still be there at the end.
    ui::seam::ChooseItem(dialog, CDlgProductGroup::kGroups, RowOf(list, L"Food"));
    EXPECT_EQ(Text(dialog, CDlgProductGroup::kName), L"Food");
    ui::seam::ChooseItem(dialog, CDlgProductGroup::kGroups, RowOf(list, L"Sweets"));
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(dialog, CDlgProductGroup::kDelete);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_EQ(RowOf(list, L"Sweets"), -1);
    EXPECT_GE(RowOf(list, L"Food"), 0);
    dialog.DestroyWindow();
}

} // namespace
