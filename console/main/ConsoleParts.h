#pragma once
// What the console's main window is made of that grows with the console: its six tabs, the
// Options menu's setup dialogs, and the pending orders' count.
// Tests give the window their own parts.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/main/ConsoleTab.h"

class CServiceAdmin;
namespace ui {
class Window;
}

struct ConsoleTabSlot {
    unsigned command; // the toolbar button that shows it
    std::unique_ptr<ConsoleTab> tab;
};

// The six tabs in the toolbar's order.
[[nodiscard]] std::vector<ConsoleTabSlot> MakeConsoleTabs(CServiceAdmin& admin);
// The Options menu's setup dialogs (Settings, the quick buttons), run modal over the main window:
// the dialog's answer (IDOK when it stored the settings), nothing when the command is none of them.
[[nodiscard]] std::optional<int> RunSetupCommand(unsigned command, ui::Window& mainWindow);
// The orders waiting at the café's PCs ("ordergetlistall"); nothing when the service cannot
// tell.
[[nodiscard]] std::optional<size_t> CountPendingOrders();

struct ConsoleParts {
    std::function<std::vector<ConsoleTabSlot>(CServiceAdmin&)> makeTabs = MakeConsoleTabs;
    std::function<std::optional<size_t>()> pendingOrders = CountPendingOrders;
};
