/*
 * Keeps a product list and an edit form in step. Choosing a row fetches that product by id and
 * fills the form; adding and saving take the form through ReadForm, send it and on success call
 * ShowStored, which refreshes both. editedId_ ties the steps together: it is the id of the product
 * in the form, or -1 for none, and SaveProduct and DeleteProduct refuse to act on -1.
 */
#include "console/products/DlgProduct.h"

#include <vector>

#include "console/forms/FormInput.h"
#include "console/forms/ui/RecordLists.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "platform/ui/MessageBox.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/ProductInfo.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Name", ui::ColumnAlign::Left, 80},        {L"Group", ui::ColumnAlign::Left, 80},
    {L"Stock", ui::ColumnAlign::Left, 80},       {L"Cost Price", ui::ColumnAlign::Left, 80},
    {L"Sales Price", ui::ColumnAlign::Left, 80},
};
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgProduct::Column::Count));

// Compared with the group names as the database gives them, so it is not translated.
constexpr const wchar_t* kDefaultGroup = L"Other";
constexpr const wchar_t* kSelectFirst = L"Please select a product first.";

// A price field: empty and not a number are refused with their own texts.
std::optional<float> ReadPrice(const std::wstring& text, const wchar_t* emptyMessage)
{
    if (text.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, emptyMessage);
        return std::nullopt;
    }
    const std::optional<float> price = ParseDecimalText(text);
    // Zero is accepted; a negative or unreadable price is refused.
    if (!price || *price < 0.0f) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please enter a valid price.");
        return std::nullopt;
    }
    return price;
}

} // namespace

CDlgProduct::CDlgProduct() : CDlgBasic(kTemplateId, kControls)
{
    // A row chosen with the keyboard is loaded as one clicked.
    for (const int code : {ui::NM_CLICK, ui::LVN_ITEMCHANGED}) {
        // One mouse click can raise both notifications and load the product twice, which merely
        // fills the form again. The cast below relies on both codes being list view notifications.
        OnNotify(kProducts, code, [this](const ui::NotifyHeader& header) {
            LoadProductAt(reinterpret_cast<const ui::ListNotify&>(header).row);
            return intptr_t{0};
        });
    }
    OnClick(kAdd, [this] { AddProduct(); });
    OnClick(kSave, [this] { SaveProduct(); });
    OnClick(kDelete, [this] { DeleteProduct(); });
}

platform::RowTexts CDlgProduct::RowOf(const ProductInfo& product)
{
    // The texts are placed by position, so a column moved in Column must be moved here and in
    // kColumns too.
    return {product.name, product.group, platform::Format(L"%d", product.inventory),
            platform::Format(L"%0.2f", product.wholesale), platform::Format(L"%0.2f", product.price)};
}

bool CDlgProduct::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    InsertTranslatedColumns(Control<ui::ListView>(kProducts), kColumns);
    Reload();
    auto& groups = Control<ui::ComboBox>(kGroup);
    std::vector<GroupInfo> list;
    (void)g_remoteDB.ProductGroupGetListAll(list);
    for (const GroupInfo& group : list)
        groups.SetItemData(groups.AddString(group.name), group.id);
    // Must come after the combo box is filled, because ResetForm looks for the default group in
    // it.
    ResetForm();
    return true;
}

void CDlgProduct::Reload()
{
    std::vector<ProductInfo> products;
    // If the read fails, the rows already shown stay.
    if (g_remoteDB.ProductGetListAll(products) != 1)
        return;
    std::vector<platform::KeyedRow> rows;
    for (const ProductInfo& product : products)
        rows.push_back({product.id, RowOf(product)});
    ShowRows(Control<ui::ListView>(kProducts), rows);
}

void CDlgProduct::ResetForm()
{
    editedId_ = -1;
    for (const int id : {kName, kStock, kCostPrice, kSalesPrice})
        Control<ui::Edit>(id).SetWindowText(L"");
    auto& groups = Control<ui::ComboBox>(kGroup);
    const int other = groups.FindStringExact(-1, kDefaultGroup);
    // Without a group of the default name, the first entry is chosen.
    groups.SetCurSel(other >= 0 ? other : 0);
}

void CDlgProduct::LoadProductAt(int row)
{
    auto& list = Control<ui::ListView>(kProducts);
    // A click beside the rows comes with row -1. Like a row past the end, it becomes id -1, which
    // empties the form.
    LoadProduct(row >= 0 && row < list.GetItemCount() ? static_cast<int>(list.GetItemData(row)) : -1);
}

void CDlgProduct::LoadProduct(int id)
{
    ProductInfo product;
    // Id -1 is tested first, so no database call is made for it. A failed read also resets the
    // form, so that it does not keep showing another product.
    if (id == -1 || g_remoteDB.ProductGet(id, product) != 1 || product.id == -1) {
        ResetForm();
        return;
    }
    editedId_ = product.id;
    Control<ui::Edit>(kName).SetWindowText(product.name);
    auto& groups = Control<ui::ComboBox>(kGroup);
    // A group missing from the combo box gives -1, which clears the selection; ReadForm then
    // refuses the form until a group is chosen.
    groups.SetCurSel(groups.FindStringExact(-1, product.group));
    Control<ui::Edit>(kStock).SetWindowText(platform::Format(L"%d", product.inventory));
    Control<ui::Edit>(kCostPrice).SetWindowText(platform::Format(L"%.2f", product.wholesale));
    Control<ui::Edit>(kSalesPrice).SetWindowText(platform::Format(L"%.2f", product.price));
}

// The checks run in the order name, group, cost price, sales price and stop at the first failure,
// so one message is shown at a time. The id is editedId_, which is -1 if no product is loaded.
std::optional<ProductInfo> CDlgProduct::ReadForm()
{
    ProductInfo product;
    product.id = editedId_;
    product.name = Control<ui::Edit>(kName).GetWindowText();
    product.group = Control<ui::ComboBox>(kGroup).GetWindowText();
    if (product.name.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Product name cannot be empty!");
        return std::nullopt;
    }
    if (product.group.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Product group cannot be empty!");
        return std::nullopt;
    }
    const std::optional<float> cost =
        ReadPrice(Control<ui::Edit>(kCostPrice).GetWindowText(), L"Product cost price cannot be empty!");
    if (!cost)
        return std::nullopt;
    const std::optional<float> price =
        ReadPrice(Control<ui::Edit>(kSalesPrice).GetWindowText(), L"Product sales price cannot be empty!");
    if (!price)
        return std::nullopt;
    product.wholesale = *cost;
    product.price = *price;
    // The stock has no message of its own: the field is empty after ResetForm, and blank or
    // unreadable text counts as 0.
    product.inventory = ParseCountText(Control<ui::Edit>(kStock).GetWindowText()).value_or(0);
    return product;
}

void CDlgProduct::AddProduct()
{
    std::optional<ProductInfo> product = ReadForm();
    if (!product)
        return;
    // The form may still show the stock of a product loaded earlier; a new one starts at 0.
    product->inventory = 0;
    std::wstring message;
    if (g_remoteDB.ProductAddNew(*product, message) == 1)
        ShowStored(product->name);
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}

void CDlgProduct::SaveProduct()
{
    // Tested before the form is read, so that a missing selection gives this message and not one
    // about empty fields.
    if (editedId_ == -1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectFirst);
        return;
    }
    const std::optional<ProductInfo> product = ReadForm();
    if (!product)
        return;
    std::wstring message;
    if (g_remoteDB.ProductUpdate(*product, message) == 1)
        ShowStored(product->name);
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}

void CDlgProduct::ShowStored(const std::wstring& name)
{
    Reload();
    // The item data of the row found is the product id that Reload gave as its key.
    if (const std::optional<intptr_t> id = SelectRowByName(Control<ui::ListView>(kProducts), name))
        LoadProduct(static_cast<int>(*id));
}

// The product deleted is the one loaded from the list, by its stored name, after a question.
void CDlgProduct::DeleteProduct()
{
    ProductInfo product;
    // Reading the product again gives the name in the database, whatever was typed in the form
    // since. A product that can no longer be read gets the same message as no selection.
    if (editedId_ == -1 || g_remoteDB.ProductGet(editedId_, product) != 1 || product.id == -1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectFirst);
        return;
    }
    const std::wstring question =
        platform::Format(Translate(L"Do you want to delete the product [%s]?").c_str(), product.name);
    // The question is already translated and holds the name, so it goes to the plain message box.
    // Any answer but Yes keeps the product.
    if (ui::MessageBox(Handle(), question, L"", ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    std::wstring message;
    if (g_remoteDB.ProductDelete(product.name, message) == 1) {
        Reload();
        // Sets editedId_ back to -1, so a following save or delete cannot name the deleted
        // product.
        ResetForm();
    }
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}
