#pragma once
// The products of the store: the list, and a form to add, change or delete one. The stock is
// shown, never written here: deliveries and sales change it on the service.
#include <optional>
#include <string>

#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"

struct ProductInfo;

class CDlgProduct : public CDlgBasic {
public:
    static constexpr int kTemplateId = 171;
    enum ControlId : int {
        kDelete = 1014,
        kAdd = 1073,
        kSave = 1075,
        kProducts = 1117,
        kGroup = 1121,
        kName = 1123,
        kSalesPrice = 1127,
        kStock = 1128,
        kCostPrice = 1138,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kDelete, ui::Kind::Button},     {kAdd, ui::Kind::Button},     {kSave, ui::Kind::Button},
        {kProducts, ui::Kind::ListView}, {kGroup, ui::Kind::ComboBox}, {kName, ui::Kind::Edit},
        {kSalesPrice, ui::Kind::Edit},   {kStock, ui::Kind::Edit},     {kCostPrice, ui::Kind::Edit},
    };
    enum class Column { Name, Group, Stock, CostPrice, SalesPrice, Count };

    CDlgProduct();

    [[nodiscard]] static platform::RowTexts RowOf(const ProductInfo& product);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}

private:
    void Reload();
    void ResetForm();
    void LoadProductAt(int row);
    void LoadProduct(int id);
    // The form's product, or nothing after the refusal was shown.
    std::optional<ProductInfo> ReadForm();
    void AddProduct();
    void SaveProduct();
    void DeleteProduct();
    // After a stored add or save: the list reloaded, the product's row selected and the form
    // showing the product as stored.
    void ShowStored(const std::wstring& name);

    int editedId_ = -1;
};
