#pragma once
// The café's store and its PCs as the console's store and order tests set them up on the
// service: products with a stock, and emulated PCs on their own 127.0.0.x addresses that
// register and order; the order tab read back as its PCs and its lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/orders/DlgChildOrder.h"
#include "faults/support/BillingClient.h"
#include "platform/TextCodec.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "records/CppSQLite3DB.h"
#include "records/ProductInfo.h"

inline void AddProduct(const std::wstring& name, float price, int stock)
{
    ProductInfo product;
    product.name = name;
    product.price = price;
    product.wholesale = price / 2;
    std::wstring message;
    ASSERT_EQ(g_remoteDB.ProductAddNew(product, message), 1) << platform::ToUtf8(message);
    ProductInfo added;
    ASSERT_EQ(g_remoteDB.ProductGetListByName(name, added), 1);
    ASSERT_EQ(g_remoteDB.ProductDelivery(added.id, 0, stock, message), 1) << platform::ToUtf8(message);
}

inline int Stock(const std::wstring& name)
{
    ProductInfo product;
    EXPECT_EQ(g_remoteDB.ProductGetListByName(name, product), 1);
    return product.inventory;
}

// The PC at 127.0.0.<host> registers with its name.
inline void RegisterPc(int host, const std::string& name)
{
    ASSERT_TRUE(Acknowledged(Ask(LoopbackAddress(host), "updatesysteminfo hostname=" + name)));
}

inline void PlaceOrder(int host, const std::string& product, int count)
{
    const Reply reply = Ask(LoopbackAddress(host), "giveorder " + product + "\t" + std::to_string(count));
    ASSERT_TRUE(Acknowledged(reply)) << reply.text;
}

inline std::vector<std::wstring> TreePcs(CDlgChildOrder& tab)
{
    auto& tree = tab.Control<ui::TreeView>(CDlgChildOrder::kPcs);
    std::vector<std::wstring> names;
    for (const ui::TreeItem item : tree.GetRootItems())
        names.push_back(tree.GetItemText(item));
    return names;
}

// Each row of the list as its cells joined by blanks ("Tea 2 3.00").
inline std::vector<std::wstring> RowLines(const ui::ListView& list)
{
    std::vector<std::wstring> lines;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::wstring line;
        for (int column = 0; column < list.GetColumnCount(); ++column)
            line += (column ? L" " : L"") + list.GetItemText(row, column);
        lines.push_back(line);
    }
    return lines;
}
