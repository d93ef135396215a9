/*
 * Shows the order lines of each PC and lets the operator change, delete or sell them.
 * ReloadOrderTree rebuilds the tree from all orders; selecting a PC runs ShowSelectedPcOrders,
 * which reads its lines again and fills the list with rows keyed by order id. The buttons work
 * from those keys, and the count changes and Confirm read each order afresh before using it. The
 * list or the whole tree is reloaded after a change. The reads of order lists share
 * refreshFailureShown_ through AcceptRefresh.
 */
#include "console/orders/DlgChildOrder.h"

#include "console/forms/ui/RecordLists.h"
#include "console/orders/DlgCollectPayment.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/ResizeAnchors.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TreeView.h"
#include "records/CppSQLite3DB.h"
#include "records/PcInfo.h"
#include "records/ProductInfo.h"

namespace {

constexpr const wchar_t* kWidthKey = L"ClientOrderList";
constexpr const wchar_t* kSelectFirst = L"Please select a order first.";

} // namespace

CDlgChildOrder::CDlgChildOrder() : CDlgBasic(kTemplateId, kControls)
{
    // This handler is what fills the list after a rebuild: ReloadOrderTree selects items but does
    // not call ShowSelectedPcOrders itself.
    OnNotify(kPcs, ui::TVN_SELCHANGED, [this](const ui::NotifyHeader&) {
        ShowSelectedPcOrders();
        return intptr_t{0};
    });
    OnClick(kIncrease, [this] { ChangeCount(1); });
    OnClick(kDecrease, [this] { ChangeCount(-1); });
    OnClick(kDelete, [this] { DeleteSelectedOrder(); });
    OnClick(kDeleteAll, [this] { DeleteAllOrders(); });
    OnClick(kConfirm, [this] { Confirm(); });
}

bool CDlgChildOrder::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kOrders);
    list.MoveWindow(Control<ui::Static>(kListPlace).GetWindowRect());
    InsertOrderLineColumns(list);
    LoadListWidths(list, kWidthKey, L"100,80,80");
    AddResizeAnchor(layout_, list, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT);
    AddResizeAnchor(layout_, Control<ui::TreeView>(kPcs), ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_BOTTOM);
    for (const int id : {kIncrease, kDecrease, kDelete, kDeleteAll, kConfirm})
        AddResizeAnchor(layout_, Control<ui::Button>(id), ANCHOR_TOP | ANCHOR_LEFT);
    AddResizeAnchor(layout_, Control<ui::Window>(kButtons), ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT);
    Control<ui::TreeView>(kPcs).SetImageList({ui::LoadIcon(kPcIconId)}, 32);
    // Comes after the columns and the icon are set up, because it inserts items with image 0 and
    // leads to rows being shown.
    ReloadOrderTree();
    return true;
}

std::wstring CDlgChildOrder::SelectedPc() const
{
    const auto& tree = Control<ui::TreeView>(kPcs);
    const ui::TreeItem selected = tree.GetSelectedItem();
    // The item's text doubles as the PC's key in queries and in ordersByPc_, so it must stay the
    // bare PC name.
    return selected ? tree.GetItemText(selected) : std::wstring();
}

void CDlgChildOrder::ReloadOrderTree()
{
    auto& tree = Control<ui::TreeView>(kPcs);
    std::vector<OrderInfo> all;
    if (!AcceptRefresh(g_remoteDB.OrderGetListAll(all), refreshFailureShown_, *this))
        return;
    // Cleared only after the read was accepted; a failed refresh leaves the old tree and lines on
    // show.
    tree.DeleteAllItems();
    ordersByPc_.clear();
    for (OrderInfo& order : all)
        ordersByPc_[order.pc].push_back(std::move(order));
    if (ordersByPc_.empty()) {
        // With no PC left there is no selection to refill the list, and ShowSelectedPcOrders
        // returns early without one, so the old rows are removed here.
        ShowRows(Control<ui::ListView>(kOrders), {});
        return;
    }
    // The map gives the PCs in name order, so of "PC01" and "PC02" the second stays selected.
    // ShowSelectedPcOrders may assign to ordersByPc_ during this loop; the PC is already a key, so
    // nothing is inserted and the iteration stays valid.
    for (const auto& [pc, lines] : ordersByPc_) {
        const ui::TreeItem item = tree.InsertItem(pc, 0, 0);
        tree.Expand(item, true);
        tree.SelectItem(item);
    }
}

void CDlgChildOrder::UpdatePcOrders(const std::wstring& pc)
{
    std::vector<OrderInfo> lines;
    if (!AcceptRefresh(g_remoteDB.OrderGetListByPc(pc, lines), refreshFailureShown_, *this))
        return;
    // The keys of ordersByPc_ tell which PCs already have a tree item. The test must come before
    // the assignment below, which adds the key; otherwise a new PC would get no item.
    if (!ordersByPc_.contains(pc))
        (void)Control<ui::TreeView>(kPcs).InsertItem(pc, 0, 0);
    ordersByPc_[pc] = std::move(lines);
    ShowSelectedPcOrders();
}

void CDlgChildOrder::SaveListWidth()
{
    SaveListWidths(Control<ui::ListView>(kOrders), kWidthKey);
}

void CDlgChildOrder::ShowSelectedPcOrders()
{
    const std::wstring pc = SelectedPc();
    if (pc.empty())
        return;
    std::vector<OrderInfo> lines;
    if (!AcceptRefresh(g_remoteDB.OrderGetListByPc(pc, lines), refreshFailureShown_, *this))
        return;
    std::vector<platform::KeyedRow> rows;
    for (const OrderInfo& order : lines)
        rows.push_back({order.id, OrderLineRow(order)});
    ShowRows(Control<ui::ListView>(kOrders), rows);
    // Moved last, since the rows above are built from these lines.
    ordersByPc_[pc] = std::move(lines);
}

std::optional<OrderInfo> CDlgChildOrder::SelectedOrder()
{
    const std::optional<intptr_t> id = SingleSelectedKey(Control<ui::ListView>(kOrders));
    if (!id) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectFirst);
        return std::nullopt;
    }
    OrderInfo order;
    // An order deleted since the list was filled is caught here.
    if (g_remoteDB.OrderGet(static_cast<int>(*id), order) != 1 || order.id == -1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Get order information failed.");
        return std::nullopt;
    }
    return order;
}

// One more of the line's product (when the stock has it) or one fewer; a line of one that
// loses it is deleted.
void CDlgChildOrder::ChangeCount(int step)
{
    std::optional<OrderInfo> order = SelectedOrder();
    if (!order)
        return;
    // A line is never stored with a count of 0: taking one from a count of 1 deletes it.
    if (step < 0 && order->count <= 1) {
        DeleteOrder(order->id);
        return;
    }
    if (step > 0) {
        ProductInfo product;
        if (g_remoteDB.ProductGetListByName(order->name, product) != 1 || product.id == -1) {
            TranslatedMessageBox(ui::MB_ICONWARNING, L"Get product information failed.");
            return;
        }
        // The stock must cover the whole new count, not just the unit added: raising a line from 3
        // to 4 needs an inventory of at least 4.
        if (product.inventory < order->count + step) {
            TranslatedMessageBox(ui::MB_ICONWARNING, L"Stock is not enough!");
            return;
        }
    }
    order->count += step;
    // Recomputed from the count so that it always matches it: 4 at 2.50 cost 10.00. Confirm adds
    // up these costs for the payment.
    order->cost = static_cast<float>(order->count) * order->price;
    std::wstring message;
    if (g_remoteDB.OrderUpdate(*order, message) != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
    // Runs after a refused update too, so the list shows what is really stored.
    ShowSelectedPcOrders();
}

void CDlgChildOrder::DeleteOrder(int orderId)
{
    std::wstring message;
    if (g_remoteDB.OrderDelete(orderId, message) != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
    // The list is refreshed first so that its row count tells whether the PC's last line is gone;
    // only then is the tree rebuilt, which drops the PC.
    ShowSelectedPcOrders();
    if (Control<ui::ListView>(kOrders).GetItemCount() == 0)
        ReloadOrderTree();
}

void CDlgChildOrder::DeleteSelectedOrder()
{
    const std::optional<intptr_t> id = SingleSelectedKey(Control<ui::ListView>(kOrders));
    if (!id) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectFirst);
        return;
    }
    DeleteOrder(static_cast<int>(*id));
}

// Every line shown for the PC, by its id: a line ordered since the list was shown stays.
void CDlgChildOrder::DeleteAllOrders()
{
    if (SelectedPc().empty())
        return;
    auto& list = Control<ui::ListView>(kOrders);
    std::wstring failures;
    // Walking by index works because the deletions touch only the database; the rows stay put
    // until the reload at the end.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::wstring message;
        if (g_remoteDB.OrderDelete(static_cast<int>(list.GetItemData(row)), message) != 1)
            failures = message;
    }
    // One box at the end, with the message of the last failure, instead of one for each line.
    if (!failures.empty())
        TranslatedMessageBox(ui::MB_ICONWARNING, failures);
    ReloadOrderTree();
}

void CDlgChildOrder::Confirm()
{
    const std::wstring pc = SelectedPc();
    if (pc.empty())
        return;
    // A PC whose record is gone is paid for without a member.
    PcInfo record;
    const std::wstring member =
        g_remoteDB.PcGetListByName(pc, record) == 1 ? record.loginAccount : std::wstring();
    auto& list = Control<ui::ListView>(kOrders);
    std::vector<OrderInfo> lines;
    float amount = 0.0f;
    // The sum and the lines come from the same fresh reads, so the amount asked for matches the
    // lines handed to the payment. Lines that can no longer be read are left out of both.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        OrderInfo order;
        if (g_remoteDB.OrderGet(static_cast<int>(list.GetItemData(row)), order) == 1 && order.id != -1) {
            amount += order.cost;
            lines.push_back(std::move(order));
        }
    }
    if (lines.empty())
        return;
    CDlgCollectPayment payment(platform::Format(L"%.2f", amount), member, pc, lines);
    if (payment.DoModal(this) != ui::IDOK)
        return;
    // Reached only after the payment dialog ended with OK, and it goes by the lines that dialog
    // reports as sold, not by the rows on show.
    for (const OrderInfo& sold : payment.SoldLines())
        RemoveSold(sold);
    ReloadOrderTree();
}

// A line that grew while it was being paid (the PC ordered the same product again) keeps
// what was ordered beyond the count sold.
void CDlgChildOrder::RemoveSold(const OrderInfo& sold)
{
    OrderInfo now;
    if (g_remoteDB.OrderGet(sold.id, now) != 1 || now.id == -1)
        return;
    std::wstring message;
    int result = 0;
    // With 2 sold and 5 there now, 3 remain, and at a price of 1.50 their cost becomes 4.50. When
    // the count is not above what was sold, the whole line goes.
    if (now.count > sold.count) {
        now.count -= sold.count;
        now.cost = static_cast<float>(now.count) * now.price;
        result = g_remoteDB.OrderUpdate(now, message);
    } else {
        result = g_remoteDB.OrderDelete(sold.id, message);
    }
    if (result != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
}
