/*
 * Runs a sale at the counter: products are listed from the database, collected in an order held in
 * memory and handed to the payment dialog. The order maps each product id to one line, and the
 * order list and total are redrawn from that map after each change, so the map is what counts and
 * not the screen. Selecting or adding a product reads it afresh, while the product list shows the
 * last load. After payment, the sold lines leave the order and the products are read again.
 */
#include "console/store/DlgChildSell.h"

#include <vector>

#include "console/forms/FormInput.h"
#include "console/forms/OperatorRights.h"
#include "console/forms/ui/RecordLists.h"
#include "console/orders/DlgCollectPayment.h"
#include "console/products/DlgDelivery.h"
#include "console/products/DlgProduct.h"
#include "console/products/DlgProductGroup.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/ResizeAnchors.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "records/CppSQLite3DB.h"
#include "records/ProductInfo.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Name", ui::ColumnAlign::Left, 80},
    {L"Group", ui::ColumnAlign::Left, 80},
    {L"Stock", ui::ColumnAlign::Left, 80},
    {L"Price", ui::ColumnAlign::Left, 80},
};
// A column added to the table or to the enum alone stops the build here. RowOf must give its texts
// in the same order.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgChildSell::Column::Count_));

// Each key serves both loading in OnInitDialog and saving in SaveListWidth; a renamed key would no
// longer find the widths saved before.
constexpr const wchar_t* kProductWidthKey = L"ProductList";
constexpr const wchar_t* kOrderWidthKey = L"OrderList";
constexpr const wchar_t* kSelectProductFirst = L"Please select a product first.";

} // namespace

CDlgChildSell::CDlgChildSell() : CDlgBasic(kTemplateId, kControls)
{
    // A row reached with the keyboard shows its product as a clicked one does, so that the
    // fields always name the product Add Order adds.
    for (const int code : {ui::NM_CLICK, ui::LVN_ITEMCHANGED}) {
        // LVN_ITEMCHANGED also arrives when a row loses its selection, so ShowSelectedProduct has
        // to cope with no selected product.
        OnNotify(kProducts, code, [this](const ui::NotifyHeader&) {
            ShowSelectedProduct();
            return intptr_t{0};
        });
    }
    OnClick(kSearch, [this] { RefreshProducts(); });
    OnClick(kAddOrder, [this] { AddOrder(); });
    OnClick(kDeleteOrder, [this] { DeleteOrder(); });
    OnClick(kDeleteAllOrders, [this] { DeleteAllOrders(); });
    OnClick(kSell, [this] { Sell(); });
    OnClick(kCancelSale, [this] {
        ClearSale();
        ReloadAllProducts();
    });
    OnClick(kProductEntry, [this] { OpenDelivery(); });
    OnClick(kManageProducts, [this] { OpenManager<CDlgProduct>(); });
    OnClick(kProductGroups, [this] { OpenManager<CDlgProductGroup>(); });
}

// The products or their groups, for an Admin only; the list is read again however it ends.
template <typename Manager> void CDlgChildSell::OpenManager()
{
    // OnInitDialog disables the buttons once at opening; the right is asked again here at the
    // moment of the click.
    if (!OperatorIsAdmin())
        return;
    Manager manager;
    (void)manager.DoModal(this);
    ReloadAllProducts();
}

bool CDlgChildSell::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    const bool admin = OperatorIsAdmin();
    Control<ui::Button>(kManageProducts).EnableWindow(admin);
    Control<ui::Button>(kProductGroups).EnableWindow(admin);

    auto& products = Control<ui::ListView>(kProducts);
    // The list takes its place and size from a placeholder control of the template.
    products.MoveWindow(Control<ui::Static>(kProductPlace).GetWindowRect());
    InsertTranslatedColumns(products, kColumns);
    LoadListWidths(products, kProductWidthKey, L"100,60,60,60");
    AddResizeAnchor(layout_, products, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_BOTTOM);

    auto& orders = Control<ui::ListView>(kOrders);
    orders.MoveWindow(Control<ui::Static>(kOrderPlace).GetWindowRect());
    InsertOrderLineColumns(orders);
    LoadListWidths(orders, kOrderWidthKey, L"100,80,80");
    AddResizeAnchor(layout_, orders, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    // Comes after the columns are inserted, as the rows need them for their texts.
    ReloadAllProducts();
    return true;
}

platform::RowTexts CDlgChildSell::RowOf(const ProductInfo& product)
{
    return {product.name, product.group, platform::Format(L"%d", product.inventory),
            platform::Format(L"%0.2f", product.price)};
}

void CDlgChildSell::SetSaleTarget(const std::wstring& pcName, const std::wstring& account)
{
    // Fills only the two edits. AddOrder copies them into a line as it is added, so lines already
    // in the order keep their PC and member until their product is added again.
    Control<ui::Edit>(kPc).SetWindowText(pcName);
    Control<ui::Edit>(kMember).SetWindowText(account);
}

void CDlgChildSell::SaveListWidth()
{
    SaveListWidths(Control<ui::ListView>(kProducts), kProductWidthKey);
    SaveListWidths(Control<ui::ListView>(kOrders), kOrderWidthKey);
}

void CDlgChildSell::RefreshProducts()
{
    const std::wstring text = Control<ui::Edit>(kSearchText).GetWindowText();
    std::vector<ProductInfo> products;
    // An empty search text brings back the whole list.
    const int result = text.empty() ? g_remoteDB.ProductGetListAll(products)
                                    : g_remoteDB.ProductGetListBySearch(text, products);
    ShowProducts(result, products);
}

// Ignores the search text, so a filtered list becomes the full one after a sale or a closed
// manager dialog, while the text stays in its edit.
void CDlgChildSell::ReloadAllProducts()
{
    std::vector<ProductInfo> products;
    const int result = g_remoteDB.ProductGetListAll(products);
    ShowProducts(result, products);
}

void CDlgChildSell::ShowProducts(int result, const std::vector<ProductInfo>& products)
{
    // When the result is not accepted, the rows on screen stay as they were.
    if (!AcceptRefresh(result, refreshFailureShown_, *this))
        return;
    std::vector<platform::KeyedRow> rows;
    // The product id becomes the key of the row, which SelectedProduct reads back.
    for (const ProductInfo& product : products)
        rows.push_back({product.id, RowOf(product)});
    ShowRows(Control<ui::ListView>(kProducts), rows);
}

bool CDlgChildSell::PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Enter starts nothing and Escape never closes the tab.
    if (msg == ui::WM_KEYDOWN && (wParam == ui::VK_RETURN || wParam == ui::VK_ESCAPE))
        return true;
    return CDlgBasic::PreTranslateMessage(target, msg, wParam, lParam);
}

std::optional<int> CDlgChildSell::SelectedProduct() const
{
    const std::optional<intptr_t> id = SingleSelectedKey(Control<ui::ListView>(kProducts));
    return id ? std::optional<int>(static_cast<int>(*id)) : std::nullopt;
}

void CDlgChildSell::ShowSelectedProduct()
{
    const std::optional<int> id = SelectedProduct();
    if (!id) {
        for (const int field : {kName, kStock, kPrice, kCount})
            Control<ui::Edit>(field).SetWindowText(L"");
        return;
    }
    // A product that cannot be read leaves the fields as they were.
    ProductInfo product;
    if (g_remoteDB.ProductGet(*id, product) != 1 || product.id == -1)
        return;
    ShowProductFields(product);
    // Each newly shown product starts at 1, so a count typed for the previous one is not carried
    // over.
    Control<ui::Edit>(kCount).SetWindowText(L"1");
}

// Leaves the count alone, so that AddOrder can refresh the other fields without losing the count
// just typed.
void CDlgChildSell::ShowProductFields(const ProductInfo& product)
{
    Control<ui::Edit>(kName).SetWindowText(product.name);
    Control<ui::Edit>(kStock).SetWindowText(platform::Format(L"%d", product.inventory));
    Control<ui::Edit>(kPrice).SetWindowText(platform::Format(L"%.2f", product.price));
}

// The selected product is read afresh, so that its current name, price and stock count.
void CDlgChildSell::AddOrder()
{
    const std::optional<int> id = SelectedProduct();
    if (!id) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectProductFirst);
        return;
    }
    const std::optional<int> count = ParseCountText(Control<ui::Edit>(kCount).GetWindowText());
    // An unreadable count, zero and a negative number all end here, before the database is asked.
    if (!count || *count <= 0) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please enter a valid count.");
        return;
    }
    ProductInfo product;
    if (g_remoteDB.ProductGet(*id, product) != 1 || product.id == -1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Get product information failed.");
        return;
    }
    ShowProductFields(product);
    const auto existing = counterOrder_.find(product.id);
    // The units already in the order count against the stock: with 5 in stock and 3 ordered,
    // adding 3 more makes 6 and is refused. The sum is a long long, so a huge typed count cannot
    // overflow it.
    const long long total =
        static_cast<long long>(*count) + (existing == counterOrder_.end() ? 0 : existing->second.count);
    if (total > product.inventory) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Stock is not enough!");
        return;
    }
    // The brackets create the line when the product has none, so this must follow the checks;
    // earlier, a refusal would leave an empty line in the order.
    OrderInfo& line = counterOrder_[product.id];
    line.name = product.name;
    line.member = Control<ui::Edit>(kMember).GetWindowText();
    line.pc = Control<ui::Edit>(kPc).GetWindowText();
    line.count = static_cast<int>(total);
    line.price = product.price;
    // The whole line takes the current price. With 2 units ordered at 1.50 and 1 more added at
    // 2.00, the line costs 3 x 2.00 = 6.00.
    line.cost = static_cast<float>(line.count) * line.price;
    ShowOrder();
}

void CDlgChildSell::DeleteOrder()
{
    const std::optional<intptr_t> id = SingleSelectedKey(Control<ui::ListView>(kOrders));
    if (!id) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please select a order first.");
        return;
    }
    // The order rows are keyed by product id as well, so the key leads straight to the line in the
    // map.
    counterOrder_.erase(static_cast<int>(*id));
    ShowOrder();
}

void CDlgChildSell::DeleteAllOrders()
{
    counterOrder_.clear();
    ShowOrder();
}

void CDlgChildSell::ShowOrder()
{
    std::vector<platform::KeyedRow> rows;
    // Added up anew from the lines at each call, so the total needs no correction when a line
    // changes or goes.
    float total = 0.0f;
    for (const auto& [productId, line] : counterOrder_) {
        rows.push_back({productId, OrderLineRow(line)});
        total += line.cost;
    }
    ShowRows(Control<ui::ListView>(kOrders), rows);
    // An empty order shows an empty total and not 0.00.
    Control<ui::Edit>(kTotal).SetWindowText(counterOrder_.empty() ? L"" : platform::Format(L"%.2f", total));
}

void CDlgChildSell::Sell()
{
    if (counterOrder_.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please order some items first.");
        return;
    }
    // The payment dialog gets copies, so the order is still complete when the payment is
    // cancelled.
    std::vector<OrderInfo> lines;
    for (const auto& [productId, line] : counterOrder_)
        lines.push_back(line);
    // The total is passed as the text ShowOrder wrote, already rounded to two decimals.
    CDlgCollectPayment payment(Control<ui::Edit>(kTotal).GetWindowText(),
                               Control<ui::Edit>(kMember).GetWindowText(),
                               Control<ui::Edit>(kPc).GetWindowText(), std::move(lines));
    if (payment.DoModal(this) != ui::IDOK)
        return;
    // Lines that could not be sold stay in the counter order, still to be paid.
    for (const OrderInfo& sold : payment.SoldLines())
        std::erase_if(counterOrder_, [&](const auto& entry) { return entry.second.name == sold.name; });
    // With everything sold, the fields are emptied for the next sale. Otherwise member and PC
    // stay, and ShowOrder lowers the total to the lines still unpaid.
    if (counterOrder_.empty())
        ClearSale();
    else
        ShowOrder();
    ReloadAllProducts();
}

void CDlgChildSell::ClearSale()
{
    counterOrder_.clear();
    ShowOrder();
    for (const int field : {kName, kStock, kPrice, kCount, kMember, kPc})
        Control<ui::Edit>(field).SetWindowText(L"");
    // The selection goes too; otherwise a row would stay marked while the fields are empty, and
    // Add Order would still find its product.
    auto& products = Control<ui::ListView>(kProducts);
    for (const int row : products.GetSelectedRows())
        products.SetItemState(row, 0, ui::LVIS_SELECTED);
}

void CDlgChildSell::OpenDelivery()
{
    const std::optional<int> id = SelectedProduct();
    if (!id) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectProductFirst);
        return;
    }
    CDlgDelivery delivery(*id);
    // Unlike the manager dialogs, a delivery that does not end with OK leaves the list as it is.
    if (delivery.DoModal(this) == ui::IDOK)
        ReloadAllProducts();
}
