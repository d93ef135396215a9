#pragma once
// The member's order from the counter: the café's products with stock and price, the lines put
// together, and one "giveorder" per line to the billing server.
#include <vector>

#include "client/order/OrderBasket.h"
#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"
#include "records/ProductInfo.h"

namespace client {

class CDlgOrder : public CDlgBasic {
public:
    static constexpr int kTemplateId = 137;
    enum ControlId : int {
        kProducts = 1028,
        kOrder = 1029,
        kIncrease = 1129,
        kDecrease = 1030,
        kDeleteOrder = 1130,
        kDeleteAllOrder = 1131,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kProducts, ui::Kind::ListView},  {kOrder, ui::Kind::ListView},
        {kIncrease, ui::Kind::Button},    {kDecrease, ui::Kind::Button},
        {kDeleteOrder, ui::Kind::Button}, {kDeleteAllOrder, ui::Kind::Button},
    };
    // The column titles: strings of the client's table ("Name|Group|Stock|Price", "Name|Count|Cost").
    static constexpr unsigned kProductColumnsString = 102;
    static constexpr unsigned kOrderColumnsString = 104;
    enum class ProductColumn { Name, Group, Stock, Price, Count };

    CDlgOrder();

    // The row of a product, a text per ProductColumn.
    static platform::RowTexts ProductRow(const ProductInfo& product);
    const OrderBasket& Basket() const { return basket_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void LoadProducts();
    // The product of the selected row (by the row's id), or null.
    const ProductInfo* Selected() const;
    void Increase();
    void Decrease();
    void DeleteOrder();
    void ShowOrder();

    std::vector<ProductInfo> products_;
    OrderBasket basket_;
};

} // namespace client
