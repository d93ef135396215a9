/*
 * Runs the product, group, delivery and sale operations of g_localDB against a test database and
 * checks result codes, message texts and stored rows. The fixture adds products through
 * ProductAddNew and reads stock and group back with direct SQL, past the operations' own getters.
 * The cases pin two ways of comparing: names of groups and products collide without regard to
 * case, while a product's reference to its group is matched exactly. Some expected lists cover the
 * whole product table, so a test must start with no products in it.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/OrderInfo.h"
#include "records/ProductInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

class ProductOperationsTest : public DataTestDatabase {
protected:
    // A fatal assertion cannot be used in a function that returns a value, hence EXPECT_EQ. A
    // refused add is reported with its message and the lookup of the id still runs.
    static int AddProduct(const std::wstring& name, const std::wstring& group, int inventory = 0)
    {
        ProductInfo product;
        product.name = name;
        product.group = group;
        product.inventory = inventory;
        product.wholesale = 0.8f;
        product.price = 1.5f;
        std::wstring message;
        EXPECT_EQ(g_localDB.ProductAddNew(product, message), 1) << message;
        return g_localDB.ExecuteScalar(L"SELECT product_id FROM table_product WHERE product_name = ?", name);
    }

    static int GroupId(const std::wstring& name)
    {
        return g_localDB.ExecuteScalar(
            L"SELECT product_group_id FROM table_product_group WHERE product_group_name = ?", name);
    }

    static int Stock(const std::wstring& name)
    {
        return g_localDB.ExecuteScalar(L"SELECT product_inventory FROM table_product WHERE product_name = ?",
                                       name);
    }

    static std::vector<std::wstring> ProductGroups()
    {
        // One text per product, such as Chips=Other, in order of product_id, so one comparison
        // covers the number of rows, their names and their groups.
        return Column(L"SELECT product_name || '=' || product_group FROM table_product ORDER BY product_id");
    }

    // Static, so that a thread's lambda can call it without capturing the test object. Cost
    // follows the count: 13 pieces give 19.5.
    static OrderInfo Sale(const std::wstring& name, int count)
    {
        OrderInfo order;
        order.name = name;
        order.count = count;
        order.price = 1.5f;
        order.cost = 1.5f * static_cast<float>(count);
        return order;
    }
};

TEST_F(ProductOperationsTest, BuiltInGroupsStayAndDeletedGroupsHandTheirProductsToOther)
{
    std::wstring message;
    ASSERT_EQ(g_localDB.ProductGroupAddNew(L"Snacks", L"Small things", message), 1);
    EXPECT_EQ(message, L"New product group added successfully!");
    EXPECT_EQ(g_localDB.ProductGroupAddNew(L"snacks", L"again", message), 0);
    EXPECT_EQ(message, L"Group name already exists!");
    AddProduct(L"Chips", L"Snacks");
    AddProduct(L"Nuts", L"snacks"); // references compare exactly: not in the group
    AddProduct(L"Tea", L"Drink");

    // food and OTHER differ in case from the stored names and are still recognised as default
    // groups. Only the third delete goes through.
    const struct {
        const wchar_t* name;
        int result;
        const wchar_t* message;
    } deletes[] = {
        {L"food", 0, L"You cannot delete the default group!"},
        {L"OTHER", 0, L"You cannot delete the default group!"},
        {L"Snacks", 1, L"The product group was deleted successfully!"},
    };
    for (const auto& c : deletes) {
        EXPECT_EQ(g_localDB.ProductGroupDelete(c.name, message), c.result) << c.name;
        EXPECT_EQ(message, c.message);
    }
    // Chips referred to Snacks exactly and moved to Other. Nuts keeps its own spelling, and Tea
    // was never in the deleted group.
    EXPECT_EQ(ProductGroups(), (std::vector<std::wstring>{L"Chips=Other", L"Nuts=snacks", L"Tea=Drink"}));
    std::vector<GroupInfo> groups;
    ASSERT_EQ(g_localDB.ProductGroupGetListAll(groups), 1);
    // Snacks is gone again, so these four were there before the test, with Service first and Other
    // last.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].name, L"Service");
    EXPECT_EQ(groups[3].name, L"Other");
}

TEST_F(ProductOperationsTest, GroupRenameCarriesIntoProducts)
{
    std::wstring message;
    ASSERT_EQ(g_localDB.ProductGroupAddNew(L"Snacks", L"", message), 1);
    ASSERT_EQ(g_localDB.ProductGroupAddNew(L"Sweets", L"", message), 1);
    AddProduct(L"Chips", L"Snacks");
    const int snacks = GroupId(L"Snacks");
    // Three refusals, then the one rename that goes through. SWEETS meets the existing Sweets
    // because the comparison ignores case.
    const struct {
        int id;
        const wchar_t* name;
        int result;
        const wchar_t* message;
    } cases[] = {
        {GroupId(L"Food"), L"Meals", 0, L"You cannot update the default product group."},
        {999, L"Meals", 0, L"Invalid product group. Please select a product group first."},
        {snacks, L"SWEETS", 0, L"Group name already exists!"},
        {snacks, L"Crisps", 1, L"The product group information was updated successfully."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_localDB.ProductGroupUpdate(c.id, c.name, L"desc", message), c.result) << c.name;
        EXPECT_EQ(message, c.message);
    }
    // A product stores the name of its group, not the id, so the rename has to rewrite the product
    // rows too. Otherwise Chips would still point to Snacks.
    EXPECT_EQ(ProductGroups(), std::vector<std::wstring>{L"Chips=Crisps"});
    GroupInfo group;
    ASSERT_EQ(g_localDB.ProductGroupGet(snacks, group), 1);
    EXPECT_EQ(group.name, L"Crisps");
    ASSERT_EQ(g_localDB.ProductGroupGetListByName(L"crisps", group), 1);
    EXPECT_EQ(group.id, snacks);
}

TEST_F(ProductOperationsTest, NamesCollideWithoutRegardToCase)
{
    const int tea = AddProduct(L"Tea", L"Drink", 4);
    const int cola = AddProduct(L"Cola", L"Drink", 6);
    ProductInfo product;
    product.name = L"tea";
    std::wstring message;
    EXPECT_EQ(g_localDB.ProductAddNew(product, message), 0);
    EXPECT_EQ(message, L"Product name already exists!");

    // The new name TEA is refused for cola, because another product holds it, but accepted for
    // tea: a product does not collide with itself, so the case of its name can be changed.
    const struct {
        int id;
        const wchar_t* name;
        int result;
        const wchar_t* message;
    } updates[] = {
        {cola, L"TEA", 0, L"Product name already exists!"},
        {999, L"Juice", 0, L"Invalid product. Please select a product first."},
        {tea, L"TEA", 1, L"The product information was updated successfully."},
    };
    for (const auto& c : updates) {
        ProductInfo change;
        change.id = c.id;
        change.name = c.name;
        change.group = L"Food";
        change.inventory = 100; // a stale stock from the console is not written back
        change.wholesale = 1.0f;
        change.price = 2.0f;
        EXPECT_EQ(g_localDB.ProductUpdate(change, message), c.result) << c.name;
        EXPECT_EQ(message, c.message);
    }
    ProductInfo stored;
    ASSERT_EQ(g_localDB.ProductGet(tea, stored), 1);
    // Stock is still the 4 from AddProduct although the change carried 100, while name, group and
    // both prices were taken over.
    EXPECT_EQ(FormatProductInfo(stored), std::to_wstring(tea) + L"\tTEA\tFood\t4\t1.00\t2.00");
    ProductInfo byName;
    ASSERT_EQ(g_localDB.ProductGetListByName(L"cola", byName), 1);
    EXPECT_EQ(byName.id, cola);

    // Deleting a name that no product has still gives 1 and the success text, so the result does
    // not tell whether a row was removed.
    EXPECT_EQ(g_localDB.ProductDelete(L"nothing", message), 1);
    EXPECT_EQ(message, L"The product was deleted successfully!");
    EXPECT_EQ(g_localDB.ProductDelete(L"COLA", message), 1);
    EXPECT_EQ(ProductGroups(), std::vector<std::wstring>{L"TEA=Food"});
}

TEST_F(ProductOperationsTest, DeliveriesAndSalesChangeTheStoredStock)
{
    const int tea = AddProduct(L"Tea", L"Drink", 5);
    std::wstring message;
    // The console read 0 before a delivery of 10: the 5 stored count.
    EXPECT_EQ(g_localDB.ProductDelivery(tea, 0, 10, message), 1);
    EXPECT_EQ(message, L"The product is delivered successfully!");
    EXPECT_EQ(Stock(L"Tea"), 15);

    // Stock runs on from case to case, so their order matters: 15 - 13 = 2, then 2 - 3 = -1, which
    // shows that a sale may take the stock below zero. The two refusals leave it at -1.
    const struct {
        OrderInfo sale;
        int result;
        const wchar_t* message;
        int stock;
    } sales[] = {
        {Sale(L"tea", 13), 1, L"The product is delivered successfully!", 2},
        {Sale(L"Tea", 3), 1, L"The product is delivered successfully!", -1},
        {Sale(L"Coffee", 1), 0, L"Get product info faild [Coffee]!", -1},
        {Sale(L"Tea", -4), 0, L"The count cannot be negative.", -1},
    };
    for (const auto& c : sales) {
        EXPECT_EQ(g_localDB.ProductSell(c.sale, message), c.result) << c.sale.name << c.sale.count;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Stock(L"Tea"), c.stock) << c.sale.name << c.sale.count;
    }
}

TEST_F(ProductOperationsTest, SalesAndDeliveriesAtOnceAllCount)
{
    const int tea = AddProduct(L"Tea", L"Drink", 1000);
    constexpr int kRounds = 200;
    // Each thread has its own message, since one string written by both would be a data race.
    std::thread seller([] {
        std::wstring message;
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(g_localDB.ProductSell(Sale(L"Tea", 3), message), 1) << message;
        }
    });
    std::thread deliverer([tea] {
        std::wstring message;
        for (int i = 0; i < kRounds; ++i) {
            // The 1000 passed as the stock read by the console is soon out of date. Were it
            // written back as 1000 + 2, the sales made in between would be lost.
            EXPECT_EQ(g_localDB.ProductDelivery(tea, 1000, 2, message), 1) << message;
        }
    });
    seller.join();
    deliverer.join();
    // Both threads must have ended before the stock is read. 1000 - 600 + 400 = 800, and a single
    // lost update would give another number.
    EXPECT_EQ(Stock(L"Tea"), 1000 - kRounds * 3 + kRounds * 2);
}

TEST_F(ProductOperationsTest, ListsByGroupAndSearch)
{
    AddProduct(L"Green Tea", L"Drink");
    AddProduct(L"Sandwich", L"Food");
    AddProduct(L"Cola", L"Drink");
    AddProduct(L"Steak", L"FOOD");
    const auto names = [](const std::vector<ProductInfo>& list) {
        std::vector<std::wstring> result;
        for (const ProductInfo& product : list) {
            result.push_back(product.name);
        }
        return result;
    };
    std::vector<ProductInfo> list;
    // The search covers the group as well as the name: food finds Sandwich through Food and Steak
    // through FOOD.
    ASSERT_EQ(g_localDB.ProductGetListBySearch(L"food", list), 1);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Sandwich", L"Steak"}));
    // A match inside a word counts, so TEA also finds Steak. The list still held the rows of the
    // search before, which shows that a call replaces them.
    ASSERT_EQ(g_localDB.ProductGetListBySearch(L"TEA", list), 1);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Green Tea", L"Steak"}));
    // Listing by group compares exactly, so Steak in FOOD is left out.
    ASSERT_EQ(g_localDB.ProductGetListByGroup(L"Food", list), 1);
    EXPECT_EQ(names(list), std::vector<std::wstring>{L"Sandwich"});
    ASSERT_EQ(g_localDB.ProductGetListAll(list), 1);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Green Tea", L"Sandwich", L"Cola", L"Steak"}));
}

} // namespace
