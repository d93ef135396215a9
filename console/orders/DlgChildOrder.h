#pragma once
// The order tab: the PCs that have order lines, the lines of the PC selected, and the
// operator's changes to them; Confirm takes the payment for a PC's lines and removes exactly
// the lines sold.
#include <map>
#include <string>
#include <vector>

#include "console/main/ConsoleTab.h"
#include "framework/ui/DlgBasic.h"
#include "records/OrderInfo.h"

class CDlgChildOrder : public CDlgBasic, public ConsoleTab {
public:
    static constexpr int kTemplateId = 182;
    static constexpr int kPcIconId = 134;
    enum ControlId : int {
        kDelete = 1014,
        kDeleteAll = 1016,
        kListPlace = 1120,
        kOrders = 1122,
        kPcs = 1170,
        kIncrease = 1171,
        kDecrease = 1172,
        kConfirm = 1174,
        kButtons = 1176,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kDelete, ui::Kind::Button},   {kDeleteAll, ui::Kind::Button}, {kListPlace, ui::Kind::Static},
        {kOrders, ui::Kind::ListView}, {kPcs, ui::Kind::TreeView},     {kIncrease, ui::Kind::Button},
        {kDecrease, ui::Kind::Button}, {kConfirm, ui::Kind::Button},   {kButtons, ui::Kind::GroupBox},
    };

    CDlgChildOrder();

    // ConsoleTab
    ui::Dialog& Page() override { return *this; }
    void Refresh() override { ReloadOrderTree(); }
    // A new PC is appended without being selected, and the lines of the selected PC are read
    // again.
    void UpdatePcOrders(const std::wstring& pc) override;
    void SaveListWidth() override;

    // Rebuilds the PCs and the lines from all orders; the last PC ends up selected.
    void ReloadOrderTree();

    // The PC selected in the tree, empty for none.
    [[nodiscard]] std::wstring SelectedPc() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void ShowSelectedPcOrders();
    // The order line of the selected row read afresh, or nothing after the message was shown.
    std::optional<OrderInfo> SelectedOrder();
    void ChangeCount(int step);
    void DeleteOrder(int orderId);
    void DeleteSelectedOrder();
    void DeleteAllOrders();
    void Confirm();
    void RemoveSold(const OrderInfo& sold);

    std::map<std::wstring, std::vector<OrderInfo>> ordersByPc_;
    bool refreshFailureShown_ = false;
};
