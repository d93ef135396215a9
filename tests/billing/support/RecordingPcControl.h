/*
 * Command overrides turn their arguments into a text and pass it to Add, which appends it under a
 * mutex, so the list keeps the order of the calls. Calls and Count read it back under the same
 * mutex, which lets a test check while another thread issues commands. ProcessList returns its
 * field and leaves no entry.
 */
#pragma once
// A PcControl that records every call as a short text ("reboot", "end 12 34", ...) and carries
// nothing out; its process list is the test's.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "billing/PcControl.h"

class RecordingPcControl : public PcControl {
public:
    bool shutdownResult = true;
    std::wstring processList = L"1;init;root|42;caf\x00e9;anna|";

    bool Reboot() override { return Add("reboot"); }
    // Add runs first and returns true, so a shutdown set to fail is still recorded.
    bool Shutdown() override { return Add("shutdown") && shutdownResult; }
    bool Sleep() override { return Add("sleep"); }
    bool LogOff() override { return Add("logoff"); }
    void DelayedReboot(int seconds) override { Add("reboot in " + std::to_string(seconds)); }
    int StartRemoteView(bool viewOnly) override
    {
        Add(viewOnly ? "view" : "control");
        return 5901;
    }
    void StopRemoteView() override { Add("stop view"); }
    void HideDrives(bool hide) override { Add(hide ? "hide drives" : "show drives"); }
    std::wstring ProcessList() override { return processList; }
    void EndProcesses(const std::vector<int>& ids) override
    {
        // An empty id list is recorded as plain "end".
        std::string text = "end";
        for (int id : ids) {
            text += " " + std::to_string(id);
        }
        Add(text);
    }
    void RunAfterCheckoutAction(int action) override { Add("after checkout " + std::to_string(action)); }

    std::vector<std::string> Calls()
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    size_t Count(const std::string& call)
    {
        // Works on a copy and compares whole texts: "end" does not match an entry "end 12".
        const auto all = Calls();
        return static_cast<size_t>(std::count(all.begin(), all.end(), call));
    }

private:
    bool Add(std::string call)
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return true;
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};
