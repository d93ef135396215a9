/*
 * Shows the products the server lists and lets the member build an order from them in basket_,
 * which is sent line by line on OK. The buttons change the basket first and then call ShowOrder,
 * which redraws the order list from it, so the list never holds anything the basket lacks.
 * Products are found by the id stored with their row, order lines by their name. Stock is checked
 * against the products loaded when the dialog opened.
 */
#include "client/order/DlgOrder.h"

#include <algorithm>

#include "client/ServerRequests.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"

namespace client {

namespace {

// The list's columns from the "|"-separated titles (translated) and the [ListWidth] setting.
void MakeColumns(ui::ListView& list, unsigned titlesString, const wchar_t* widthKey,
                 const wchar_t* widthDefault)
{
    std::vector<std::wstring> titles;
    const std::wstring text = TranslateString(titlesString);
    // Cuts at each bar and takes the rest as the last title: "Name|Count|Cost" has bars at 4 and
    // 10, so the last piece starts at 11. A bar at the very end adds no empty column.
    size_t start = 0;
    for (size_t bar; (bar = text.find(L'|', start)) != std::wstring::npos; start = bar + 1)
        titles.push_back(text.substr(start, bar - start));
    if (start < text.size())
        titles.push_back(text.substr(start));
    for (size_t column = 0; column < titles.size(); ++column)
        list.InsertColumn(static_cast<int>(column), titles[column]);
    // The widths are applied last, once the columns they belong to exist.
    LoadListWidths(list, widthKey, widthDefault);
}

std::wstring Money(float value)
{
    return platform::Format(L"%0.2f", value);
}

} // namespace

CDlgOrder::CDlgOrder() : CDlgBasic(kTemplateId, kControls)
{
    OnClick(kIncrease, [this] { Increase(); });
    OnClick(kDecrease, [this] { Decrease(); });
    OnClick(kDeleteOrder, [this] { DeleteOrder(); });
    OnClick(kDeleteAllOrder, [this] {
        basket_.Clear();
        ShowOrder();
    });
}

bool CDlgOrder::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    MakeColumns(Control<ui::ListView>(kProducts), kProductColumnsString, L"ProductList", L"100,60,60,60");
    MakeColumns(Control<ui::ListView>(kOrder), kOrderColumnsString, L"OrderList", L"100,80,80");
    LoadProducts();
    return true;
}

// The enum's order must match the titles in kProductColumnsString, since its values serve as
// column indexes; Count is the number of columns, here 4.
platform::RowTexts CDlgOrder::ProductRow(const ProductInfo& product)
{
    platform::RowTexts texts(static_cast<size_t>(ProductColumn::Count));
    texts[static_cast<size_t>(ProductColumn::Name)] = product.name;
    texts[static_cast<size_t>(ProductColumn::Group)] = product.group;
    texts[static_cast<size_t>(ProductColumn::Stock)] = platform::Format(L"%d", product.inventory);
    texts[static_cast<size_t>(ProductColumn::Price)] = Money(product.price);
    return texts;
}

void CDlgOrder::LoadProducts()
{
    std::wstring reply;
    std::vector<std::wstring> lines;
    // Cleared before the request, so that after a failed one no product of an earlier load can be
    // selected. A line that does not parse is left out without stopping the others.
    products_.clear();
    if (CurrentServerRequests().get()->ProductList(reply, lines) == 1) {
        for (const std::wstring& line : lines) {
            ProductInfo product;
            if (ParseProductInfo(line, product) == 1)
                products_.push_back(product);
        }
    } else {
        WriteLog(L"The product list could not be read: %s", reply);
    }
    std::vector<platform::KeyedRow> rows;
    for (const ProductInfo& product : products_)
        rows.push_back({product.id, ProductRow(product)});
    ui::ListViewRows view(Control<ui::ListView>(kProducts));
    platform::MergeRows(view, rows);
}

// Uses the first selected row only. The pointer leads into products_ and is valid until
// LoadProducts fills that vector again, so callers use it at once and do not keep it.
const ProductInfo* CDlgOrder::Selected() const
{
    const auto& list = Control<ui::ListView>(kProducts);
    const std::vector<int> rows = list.GetSelectedRows();
    if (rows.empty())
        return nullptr;
    const auto id = static_cast<int>(list.GetItemData(rows.front()));
    const auto found = std::find_if(products_.begin(), products_.end(),
                                    [id](const ProductInfo& product) { return product.id == id; });
    return found == products_.end() ? nullptr : &*found;
}

void CDlgOrder::Increase()
{
    const ProductInfo* product = Selected();
    if (!product) {
        TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"Please select a product first."));
        return;
    }
    if (!basket_.Increase(*product)) {
        TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"Stock is not enough!"));
        return;
    }
    ShowOrder();
}

// Works on the product selected in the product list, not on the line selected in the order list.
void CDlgOrder::Decrease()
{
    const ProductInfo* product = Selected();
    if (!product) {
        TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"Please select a product first."));
        return;
    }
    basket_.Decrease(*product);
    ShowOrder();
}

void CDlgOrder::DeleteOrder()
{
    const auto& list = Control<ui::ListView>(kOrder);
    const std::vector<int> rows = list.GetSelectedRows();
    if (rows.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"Please select a order first."));
        return;
    }
    // Column 0 holds the product name, which is the basket's key; ShowOrder puts it there.
    basket_.Remove(list.GetItemText(rows.front(), 0));
    ShowOrder();
}

void CDlgOrder::ShowOrder()
{
    auto& list = Control<ui::ListView>(kOrder);
    // The list is rebuilt from nothing, in the basket's name order. Columns 1 and 2 must stay in
    // step with the count and cost titles of kOrderColumnsString.
    list.DeleteAllItems();
    for (const auto& [name, line] : basket_.Lines()) {
        const int row = list.InsertItem(list.GetItemCount(), name);
        list.SetItemText(row, 1, platform::Format(L"%d", line.count));
        list.SetItemText(row, 2, Money(line.cost));
    }
}

void CDlgOrder::OnOK()
{
    if (basket_.Empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"Please order some items first."));
        return;
    }
    // Each line is its own request: the lines taken leave the order, the refused ones stay with
    // the server's reason, so that nothing is ordered twice when the member tries again.
    std::wstring refused;
    // A copy, because Remove erases from the basket's own map inside the loop, which would
    // invalidate the iterator if the loop ran over that map.
    const auto lines = basket_.Lines();
    for (const auto& [name, line] : lines) {
        std::wstring reply;
        // The request is the name, a TAB and the count, such as "Tea\t2".
        if (CurrentServerRequests().get()->GiveOrder(platform::Format(L"%s\t%d", name, line.count), reply) == 1)
            basket_.Remove(name);
        else
            refused += L"\n" + name + L": " + reply;
    }
    if (refused.empty()) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, Translate(L"Give order succeed!"));
        EndDialog(ui::IDOK);
        return;
    }
    // With two lines ordered and one refused, the list now shows just the refused one, and the
    // next OK sends only that.
    ShowOrder();
    TranslatedMessageBox(ui::MB_ICONWARNING, Translate(L"These items were not ordered:") + refused);
}

} // namespace client
