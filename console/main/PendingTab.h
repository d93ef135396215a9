#pragma once
// A tab of the console whose page is not built yet: it says so plainly.
#include <memory>
#include <string>

#include "console/main/ConsoleTab.h"
#include "platform/ui/Dialog.h"

class PendingTab final : public ConsoleTab {
public:
    static constexpr int kTextId = 1000;

    // name: the tab's label ("Member"); issue: where it is being built.
    PendingTab(const std::wstring& name, int issue);

    ui::Dialog& Page() override { return page_; }
    void Refresh() override {}

    // "The Member tab is not built yet (issue 26)."
    static std::wstring Text(const std::wstring& name, int issue);

private:
    ui::Dialog page_;
};
