// The member, store and order tabs as the console's main window hosts them, logged in to the
// built server program on loopback: the toolbar shows them with the service's rows, a sale for
// a member goes from the member tab to the store tab, and a PC's order pushed by the service
// reaches the order tab through the window.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/main/LoggedInConsole.h"

#include "console/main/VantrelDlg.h"
#include "console/members/DlgChildMember.h"
#include "console/orders/DlgChildOrder.h"
#include "console/store/DlgChildSell.h"
#include "console/support/CafeOrders.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/ui/Bars.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"

namespace {

constexpr int kWaitMs = 15000;

class ConsoleTabs : public LoggedInConsole {
protected:
    static void SetUpTestSuite() { StartWindowLayer({{102, L"PC|Member|Price|Store|Report|Order|"}}); }

    void Open()
    {
        window = std::make_unique<CVantrelDlg>(admin, false, std::make_unique<RecordingActions>(actions));
        ASSERT_TRUE(window->Create());
    }
    // A toolbar button's command, as its click sends it.
    void Press(unsigned command) { window->SendMessage(ui::WM_COMMAND, command, 0); }
    template <typename Tab> Tab& Hosted(unsigned command)
    {
        auto* tab = dynamic_cast<Tab*>(window->Tab(command));
        EXPECT_NE(tab, nullptr);
        return *tab;
    }
    static void AddMember(const std::wstring& account)
    {
        std::wstring message;
        ASSERT_EQ(g_remoteDB.MemberAddNew(account, L"", 1, L"3001/01/01", L"", L"", L"", L"", L"", 0.0f,
                                          L"Member", L"", message),
                  1)
            << platform::ToUtf8(message);
    }
    static bool Lists(const ui::ListView& list, const std::wstring& first)
    {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == first)
                return true;
        }
        return false;
    }

    std::vector<std::wstring> actions;
};

TEST_F(ConsoleTabs, TheMemberTabShowsTheServicesMembersEachTimeItIsShown)
{
    AddMember(L"anna");
    Open();
    Press(CVantrelDlg::kMemberTab);
    ASSERT_EQ(window->VisibleTab(), CVantrelDlg::kMemberTab);
    auto& members = Hosted<CDlgChildMember>(CVantrelDlg::kMemberTab);
    EXPECT_TRUE(members.IsWindowVisible());
    const auto& list = members.Control<ui::ListView>(CDlgChildMember::kMembers);
    EXPECT_TRUE(Lists(list, L"anna"));
    ui::seam::SaveScreenshot(*window, "console-main-window-member");

    // A member added elsewhere while another tab shows is there when the tab comes back.
    Press(CVantrelDlg::kPcTab);
    AddMember(L"bob");
    EXPECT_FALSE(Lists(list, L"bob"));
    Press(CVantrelDlg::kMemberTab);
    EXPECT_TRUE(Lists(list, L"bob"));
}

TEST_F(ConsoleTabs, SellOnTheMemberTabTakesTheStoreTabWithTheMemberAsTheSaleTarget)
{
    AddMember(L"anna");
    AddProduct(L"Tea", 1.5f, 10);
    Open();
    Press(CVantrelDlg::kMemberTab);
    auto& members = Hosted<CDlgChildMember>(CVantrelDlg::kMemberTab);
    auto& list = members.Control<ui::ListView>(CDlgChildMember::kMembers);
    for (int row = 0; row < list.GetItemCount(); ++row)
        list.SetItemState(row, list.GetItemText(row, 0) == L"anna" ? ui::LVIS_SELECTED : 0u,
                          ui::LVIS_SELECTED);
    // The member menu's Sell, as its command comes.
    members.SendMessage(ui::WM_COMMAND, CDlgChildMember::kSell, 0);
    ASSERT_EQ(window->VisibleTab(), CVantrelDlg::kStoreTab);
    auto& store = Hosted<CDlgChildSell>(CVantrelDlg::kStoreTab);
    EXPECT_EQ(store.Control<ui::Edit>(CDlgChildSell::kMember).GetWindowText(), L"anna");
    EXPECT_EQ(store.Control<ui::Edit>(CDlgChildSell::kPc).GetWindowText(), L"");
    const auto& products = store.Control<ui::ListView>(CDlgChildSell::kProducts);
    ASSERT_TRUE(Lists(products, L"Tea"));
    ui::seam::ChooseItem(store, CDlgChildSell::kProducts, 0);
    ui::seam::Click(store, CDlgChildSell::kAddOrder);
    ui::seam::SaveScreenshot(*window, "console-main-window-store");

    // Another tab and back: the counter order and the sale target are still there.
    Press(CVantrelDlg::kPcTab);
    Press(CVantrelDlg::kStoreTab);
    EXPECT_EQ(store.Control<ui::Edit>(CDlgChildSell::kMember).GetWindowText(), L"anna");
    EXPECT_EQ(RowLines(store.Control<ui::ListView>(CDlgChildSell::kOrders)),
              std::vector<std::wstring>{L"Tea 1 1.50"});
}

TEST_F(ConsoleTabs, APcsOrderShowsTheOrderButtonAndThePushedOrdersReachTheOrderTab)
{
    AddProduct(L"Tea", 1.5f, 10);
    AddProduct(L"Cake", 2.25f, 3);
    RegisterPc(31, "PC-31");
    RegisterPc(32, "PC-32");
    Open();
    ui::ToolBar& bar = *window->ToolBar();
    EXPECT_TRUE(bar.IsButtonHidden(CVantrelDlg::kOrderTab));
    PlaceOrder(31, "Tea", 2);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return !bar.IsButtonHidden(CVantrelDlg::kOrderTab); }, kWaitMs));
    Press(CVantrelDlg::kOrderTab);
    ASSERT_EQ(window->VisibleTab(), CVantrelDlg::kOrderTab);
    auto& orders = Hosted<CDlgChildOrder>(CVantrelDlg::kOrderTab);
    const auto& lines = orders.Control<ui::ListView>(CDlgChildOrder::kOrders);
    EXPECT_EQ(TreePcs(orders), std::vector<std::wstring>{L"PC-31"});
    EXPECT_EQ(RowLines(lines), std::vector<std::wstring>{L"Tea 2 3.00"});

    // The console link's command channel may still be connecting, and its opening drops what
    // waited for it: the PC orders again until a push has come through.
    for (int attempt = 0; attempt < 15 && TreePcs(orders).size() < 2; ++attempt) {
        PlaceOrder(32, "Cake", 1);
        (void)ui::seam::WaitFor([&] { return TreePcs(orders).size() == 2; }, 2000);
    }
    EXPECT_EQ(TreePcs(orders), (std::vector<std::wstring>{L"PC-31", L"PC-32"}));
    EXPECT_EQ(orders.SelectedPc(), L"PC-31");
    // The selected PC's new line comes the same way, without a reload of the tree.
    PlaceOrder(31, "Cake", 1);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return RowLines(lines).size() == 2; }, kWaitMs));
    EXPECT_EQ(RowLines(lines), (std::vector<std::wstring>{L"Tea 2 3.00", L"Cake 1 2.25"}));
    EXPECT_EQ(orders.SelectedPc(), L"PC-31");
    ui::seam::SaveScreenshot(*window, "console-main-window-order");
}

} // namespace
