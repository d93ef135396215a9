/*
 * Loads one product, recalculates the cost whenever the count changes, and on OK sends the count
 * to the database. A product that cannot be loaded sets productId_ to -1, which turns OnOK into a
 * no-op. costPrice_ is read once at opening and serves each recalculation.
 */
#include "console/products/DlgDelivery.h"

#include "console/forms/FormInput.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"
#include "records/ProductInfo.h"

CDlgDelivery::CDlgDelivery(int productId) : CDlgBasic(kTemplateId, kControls), productId_(productId)
{
    OnChange(kCount, [this] { ShowCost(); });
}

bool CDlgDelivery::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    ProductInfo product;
    if (g_remoteDB.ProductGet(productId_, product) == 1 && product.id != -1) {
        costPrice_ = product.wholesale;
        Control<ui::Edit>(kName).SetWindowText(product.name);
        Control<ui::Edit>(kCostPrice).SetWindowText(platform::Format(L"%.2f", product.wholesale));
        Control<ui::Edit>(kRetailPrice).SetWindowText(platform::Format(L"%.2f", product.price));
        Control<ui::Edit>(kStock).SetWindowText(platform::Format(L"%d", product.inventory));
    } else {
        productId_ = -1;
    }
    ShowCost();
    Control<ui::Edit>(kCount).SetFocus();
    // False says that the focus was set here; true would let the dialog put it on its default
    // control.
    return false;
}

// An empty or unreadable count is taken as 0. A count of 3 at 2.50 shows 7.50.
void CDlgDelivery::ShowCost()
{
    // Single precision, as the records keep money.
    const int count = ParseCountText(Control<ui::Edit>(kCount).GetWindowText()).value_or(0);
    Control<ui::Edit>(kCost).SetWindowText(platform::Format(L"%.2f", static_cast<float>(count) * costPrice_));
}

void CDlgDelivery::OnOK()
{
    if (productId_ == -1)
        return;
    const std::optional<int> count = ParseCountText(Control<ui::Edit>(kCount).GetWindowText());
    if (!count || *count <= 0) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please enter a valid count.");
        return;
    }
    const int shown = ParseCountText(Control<ui::Edit>(kStock).GetWindowText()).value_or(0);
    std::wstring message;
    const int result = g_remoteDB.ProductDelivery(productId_, shown, *count, message);
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
    // After a refusal the dialog stays open, so the count can be changed and sent again.
    if (result == 1)
        EndDialog(ui::IDOK);
}
