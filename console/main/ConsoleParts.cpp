/*
 * Connects the main window to the real tab pages, setup dialogs and order query. The window
 * reaches the tabs and the order count through ConsoleParts, whose defaults are the functions
 * here, while it calls RunSetupCommand directly.
 */
#include "console/main/ConsoleParts.h"

#include "console/main/VantrelDlg.h"
#include "console/members/DlgChildMember.h"
#include "console/orders/DlgChildOrder.h"
#include "console/pc/DlgChildPC.h"
#include "console/prices/DlgChildPrice.h"
#include "console/reports/DlgChildReport.h"
#include "console/settings/DlgMoneyButtonSetup.h"
#include "console/settings/DlgOptionBase.h"
#include "console/settings/DlgTimeButtonSetup.h"
#include "console/store/DlgChildSell.h"
#include "records/CppSQLite3DB.h"
#include "records/OrderInfo.h"

std::vector<ConsoleTabSlot> MakeConsoleTabs(CServiceAdmin& admin)
{
    std::vector<ConsoleTabSlot> tabs;
    // Each page is paired with its toolbar command, which is how the window looks it up. Only the
    // PC tab is handed the link.
    tabs.push_back({CVantrelDlg::kPcTab, std::make_unique<CDlgChildPC>(admin)});
    tabs.push_back({CVantrelDlg::kMemberTab, std::make_unique<CDlgChildMember>()});
    tabs.push_back({CVantrelDlg::kPriceTab, std::make_unique<CDlgChildPrice>()});
    tabs.push_back({CVantrelDlg::kStoreTab, std::make_unique<CDlgChildSell>()});
    tabs.push_back({CVantrelDlg::kReportTab, std::make_unique<CDlgChildReport>()});
    tabs.push_back({CVantrelDlg::kOrderTab, std::make_unique<CDlgChildOrder>()});
    return tabs;
}

// An empty result means the command belongs to someone else; a cancelled dialog still returns its
// answer, so the caller can tell the two apart.
std::optional<int> RunSetupCommand(unsigned command, ui::Window& mainWindow)
{
    switch (command) {
    case CVantrelDlg::kSettings: {
        CDlgOptionBase settings(&mainWindow);
        return settings.DoModal();
    }
    case CVantrelDlg::kTimeButton: {
        CDlgTimeButtonSetup buttons;
        return buttons.DoModal(&mainWindow);
    }
    case CVantrelDlg::kMoneyButton: {
        CDlgMoneyButtonSetup buttons;
        return buttons.DoModal(&mainWindow);
    }
    default:
        return std::nullopt;
    }
}

std::optional<size_t> CountPendingOrders()
{
    std::vector<OrderInfo> orders;
    // A failed query must not look like zero orders: zero hides the Order button, while an empty
    // result leaves it as it was.
    if (g_remoteDB.OrderGetListAll(orders) != 1)
        return std::nullopt;
    return orders.size();
}
