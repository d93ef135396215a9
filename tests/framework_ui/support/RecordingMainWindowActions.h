#pragma once
// A main window's outside actions recorded instead of done: nothing is opened, run, sent to a
// service or checked for updates.
#include <string>
#include <vector>

#include "framework/ui/DlgMainBasic.h"

struct RecordingActions final : MainWindowActions {
    std::vector<std::wstring>& calls;
    explicit RecordingActions(std::vector<std::wstring>& record) : calls(record) {}
    bool Open(const std::wstring& target) override
    {
        calls.push_back(L"open " + target);
        return true;
    }
    bool Run(const std::wstring& commandLine, const std::wstring& folder) override
    {
        calls.push_back(L"run " + commandLine + L" in " + folder);
        return true;
    }
    long SendServiceCommand(uint32_t command) override
    {
        calls.push_back(L"send " + std::to_wstring(command));
        return 1;
    }
    bool CheckForUpdate(int mode, const std::wstring& productName) override
    {
        calls.push_back(L"update " + std::to_wstring(mode) + L" " + productName);
        return true;
    }
    void StartServices(ui::Window&) override { calls.push_back(L"start services"); }
};
