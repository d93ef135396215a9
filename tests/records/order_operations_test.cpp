/*
 * Sends orders to g_localDB and checks the lines they leave. Order adds one and ties its result to
 * the message, while Lines reads the stored orders back as text, so one comparison covers names,
 * counts, costs and sequence. The tests cover joining lines, refused counts, two threads adding at
 * once, and updates and deletes with and without a matching row.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/DataOperation.h"
#include "records/OrderInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

class OrderOperationsTest : public DataTestDatabase {
protected:
    static int Order(const std::wstring& name, int count, float price, const std::wstring& pc,
                     const std::wstring& member)
    {
        std::wstring message;
        const int result =
            g_localDB.OrderAdd(name, count, price, pc, member, price * static_cast<float>(count), message);
        // Comparing two booleans checks both directions: the success text with another result
        // fails, and so does result 1 with another text.
        EXPECT_EQ(result == 1, message == L"Order was added successfully!") << message;
        return result;
    }

    static std::vector<std::wstring> Lines()
    {
        std::vector<OrderInfo> list;
        EXPECT_EQ(g_localDB.OrderGetListAll(list), 1);
        std::vector<std::wstring> lines;
        for (const OrderInfo& order : list) {
            // std::to_wstring writes six decimals, hence expected texts such as 6.250000. An empty
            // member leaves two spaces in a row.
            lines.push_back(order.name + L" " + std::to_wstring(order.count) + L" " + order.pc + L" " +
                            order.member + L" " + std::to_wstring(order.cost));
        }
        return lines;
    }
};

TEST_F(OrderOperationsTest, OrdersOfOneProductPcAndMemberShareALine)
{
    ASSERT_EQ(Order(L"Cola", 2, 1.0f, L"PC01", L"bob"), 1);
    ASSERT_EQ(Order(L"cola", 3, 1.25f, L"PC01", L"bob"), 1); // joins, at the new price
    ASSERT_EQ(Order(L"Cola", 1, 1.0f, L"pc01", L"bob"), 1);  // another PC
    ASSERT_EQ(Order(L"Cola", 1, 1.0f, L"PC01", L"Bob"), 1);  // another member
    ASSERT_EQ(Order(L"Cola", 1, 1.0f, L"PC01", L""), 1);     // no member
    // The joined line costs 5 * 1.25 = 6.25, not the sum of the costs passed in, 2.00 + 3.75 =
    // 5.75. It also takes the later spelling of the name.
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"cola 5 PC01 bob 6.250000", L"Cola 1 pc01 bob 1.000000",
                                                  L"Cola 1 PC01 Bob 1.000000", L"Cola 1 PC01  1.000000"}));
}

TEST_F(OrderOperationsTest, CountsFromClientsAreBounded)
{
    for (const int count : {0, -2, 1000}) {
        std::wstring message;
        EXPECT_EQ(g_localDB.OrderAdd(L"Cola", count, 1.0f, L"PC01", L"bob", 1.0f, message), 0) << count;
        EXPECT_EQ(message, L"Invalid order count.");
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(OrderOperationsTest, OrdersAtOnceAllCount)
{
    constexpr int kRounds = 100;
    const auto orders = [] {
        std::wstring message;
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(g_localDB.OrderAdd(L"Cola", 1, 1.0f, L"PC01", L"bob", 1.0f, message), 1) << message;
        }
    };
    // Both threads order the same product, PC and member, so 2 * 100 calls must end in one line.
    // If two calls read the same old count before writing, an order would be lost and the count
    // would stay below 200.
    std::thread first(orders);
    std::thread second(orders);
    first.join();
    second.join();
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Cola 200 PC01 bob 200.000000"});
}

TEST_F(OrderOperationsTest, UpdateStoresWhatItIsGivenAndDeletesAlwaysSucceed)
{
    ASSERT_EQ(Order(L"Cola", 2, 1.0f, L"PC01", L"bob"), 1);
    ASSERT_EQ(Order(L"Tea", 1, 0.5f, L"PC02", L""), 1);
    std::vector<OrderInfo> list;
    ASSERT_EQ(g_localDB.OrderGetListByPc(L"PC01", list), 1);
    ASSERT_EQ(list.size(), 1u);
    OrderInfo line = list[0];
    // OrderAdd refuses a count of 0, but OrderUpdate stores it, along with a cost that does not
    // follow from count and price.
    line.count = 0;
    line.cost = 9.0f;
    std::wstring message;
    EXPECT_EQ(g_localDB.OrderUpdate(line, message), 1);
    EXPECT_EQ(message, L"The product information was updated successfully.");
    OrderInfo stored;
    ASSERT_EQ(g_localDB.OrderGet(line.id, stored), 1);
    EXPECT_EQ(FormatOrderInfo(stored), FormatOrderInfo(line));

    line.id = 999;
    EXPECT_EQ(g_localDB.OrderUpdate(line, message), 0);
    EXPECT_EQ(message, L"Invalid order. Please select a order first.");
    OrderInfo absent;
    EXPECT_EQ(g_localDB.OrderGet(999, absent), 0);

    EXPECT_EQ(g_localDB.OrderDeleteByPc(L"PC09", message), 1);
    EXPECT_EQ(message, L"The order was deleted successfully!");
    EXPECT_EQ(g_localDB.OrderDeleteByPc(L"pc02", message), 1); // PC names compare exactly
    // A delete that matches no row still returns 1, so the number of lines left is what shows that
    // nothing was removed.
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(g_localDB.OrderDeleteByPc(L"PC02", message), 1);
    // The id comes from stored because line.id was set to 999 above.
    EXPECT_EQ(g_localDB.OrderDelete(stored.id, message), 1);
    EXPECT_EQ(message, L"The order was deleted successfully!");
    EXPECT_EQ(g_localDB.OrderDelete(stored.id, message), 1);
    EXPECT_TRUE(Lines().empty());
}

} // namespace
