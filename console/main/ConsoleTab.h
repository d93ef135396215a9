#pragma once
// One tab of the console's main window: a page shown on the window's working area when its
// toolbar button is pressed. The main window calls these on its own thread.
#include <string>

namespace ui {
class Dialog;
}

struct PcCounts {
    int total = 0;
    int occupied = 0; // a session of any kind, or a checkout
    // The last refresh could not reach the service (its rows stay as they were).
    bool serverUnreachable = false;
};

class ConsoleTab {
public:
    virtual ~ConsoleTab() = default;

    // The page, created by the main window as a child of itself.
    virtual ui::Dialog& Page() = 0;
    // The tab is switched to: it shows current data (a search, a reload).
    virtual void Refresh() = 0;
    // Before the window switches away from it; false keeps the tab (the operator chose so).
    virtual bool Leave() { return true; }
    // Every second and every minute while the tab is shown.
    virtual void OnSecond() {}
    virtual void OnMinute() {}
    // The store tab sells for a PC and a member (either may be empty).
    virtual void SetSaleTarget(const std::wstring& /*pcName*/, const std::wstring& /*account*/) {}
    // The order tab: the orders of one PC changed (the service pushed "orderupdate").
    virtual void UpdatePcOrders(const std::wstring& /*pcName*/) {}
    // After a setup dialog of the Options menu: the tab shows the settings it may have changed.
    virtual void ReloadSettings() {}
    // The PC tab counts its rows for the status bar.
    [[nodiscard]] virtual PcCounts CountPcs() const { return {}; }
    // At the console's exit: background work ends, then the list widths are saved.
    virtual void Stop() {}
    virtual void SaveListWidth() {}
};
