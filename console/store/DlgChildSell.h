#pragma once
// The store tab: the counter sale. The operator picks products, collects them with counts in a
// counter order and takes the payment, which lowers the stock of what was sold; a sale may be
// made for a PC and a member handed over by the other tabs. The tab also opens the product,
// product-group and delivery dialogs. The counter order lives only here until it is paid.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/main/ConsoleTab.h"
#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"
#include "records/OrderInfo.h"

struct ProductInfo;

class CDlgChildSell : public CDlgBasic, public ConsoleTab {
public:
    static constexpr int kTemplateId = 169;
    enum ControlId : int {
        kSearchText = 1008,
        kSearch = 1046,
        kProducts = 1117,
        kProductPlace = 1118,
        kOrderPlace = 1120,
        kOrders = 1122,
        kName = 1123,
        kMember = 1124,
        kPc = 1125,
        kCount = 1126,
        kPrice = 1127,
        kStock = 1128,
        kAddOrder = 1129,
        kDeleteOrder = 1130,
        kDeleteAllOrders = 1131,
        kSell = 1132,
        kProductEntry = 1133,
        kManageProducts = 1134,
        kTotal = 1135,
        kProductGroups = 1136,
        kCancelSale = 1152,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kSearchText, ui::Kind::Edit},
        {kSearch, ui::Kind::Button},
        {kProducts, ui::Kind::ListView},
        {kProductPlace, ui::Kind::Static},
        {kOrderPlace, ui::Kind::Static},
        {kOrders, ui::Kind::ListView},
        {kName, ui::Kind::Edit},
        {kMember, ui::Kind::Edit},
        {kPc, ui::Kind::Edit},
        {kCount, ui::Kind::Edit},
        {kPrice, ui::Kind::Edit},
        {kStock, ui::Kind::Edit},
        {kAddOrder, ui::Kind::Button},
        {kDeleteOrder, ui::Kind::Button},
        {kDeleteAllOrders, ui::Kind::Button},
        {kSell, ui::Kind::Button},
        {kProductEntry, ui::Kind::Button},
        {kManageProducts, ui::Kind::Button},
        {kTotal, ui::Kind::Edit},
        {kProductGroups, ui::Kind::Button},
        {kCancelSale, ui::Kind::Button},
    };
    enum class Column { Name, Group, Stock, Price, Count_ };

    CDlgChildSell();

    // ConsoleTab
    ui::Dialog& Page() override { return *this; }
    // The products found by the search text (all of them for none).
    void Refresh() override { RefreshProducts(); }
    // The PC and the member the next lines are sold for (either may be empty).
    void SetSaleTarget(const std::wstring& pcName, const std::wstring& account) override;
    void SaveListWidth() override;

    void RefreshProducts();
    bool PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    [[nodiscard]] static platform::RowTexts RowOf(const ProductInfo& product);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void ShowProducts(int result, const std::vector<ProductInfo>& products);
    // Every product, whatever the search box holds: after a sale or a change of the stock.
    void ReloadAllProducts();
    // The fields of the product selected in the list; none selected empties them.
    void ShowSelectedProduct();
    void ShowProductFields(const ProductInfo& product);
    void AddOrder();
    void DeleteOrder();
    void DeleteAllOrders();
    void Sell();
    // The counter order, the sale target, the product picked and its fields are emptied.
    void ClearSale();
    // The counter order's lines into the order list and their sum into Total Price.
    void ShowOrder();
    void OpenDelivery();
    template <typename Manager> void OpenManager();
    std::optional<int> SelectedProduct() const;

    // The lines of the counter order by product id, so that a product renamed meanwhile
    // stays one line; each line's id stays -1 (it is no stored order).
    std::map<int, OrderInfo> counterOrder_;
    bool refreshFailureShown_ = false;
};
