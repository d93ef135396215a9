#pragma once
// A PC control for tests that carries nothing out: each call is named to Note ("reboot",
// "view", "end 1 2", "after checkout 4", ...) and answered with the values set here.
#include <string>
#include <vector>

#include "client/PcControl.h"

class NotingPcControl : public PcControl {
public:
    bool shutdownResult = true;
    int remoteViewPort = 5901;
    std::wstring processList;

    bool Reboot() override { return Note("reboot"); }
    bool Shutdown() override { return Note("shutdown") && shutdownResult; }
    bool Sleep() override { return Note("sleep"); }
    bool LogOff() override { return Note("logoff"); }
    void DelayedReboot(int seconds) override { Note("reboot in " + std::to_string(seconds)); }
    int StartRemoteView(bool viewOnly) override
    {
        Note(viewOnly ? "view" : "control");
        return remoteViewPort;
    }
    void StopRemoteView() override { Note("stop view"); }
    void HideDrives(bool hide) override { Note(hide ? "hide drives" : "show drives"); }
    std::wstring ProcessList() override { return processList; }
    void EndProcesses(const std::vector<int>& ids) override
    {
        std::string text = "end";
        for (int id : ids)
            text += " " + std::to_string(id);
        Note(text);
    }
    void RunAfterCheckoutAction(int action) override { Note("after checkout " + std::to_string(action)); }

protected:
    // Takes the call's name; true.
    virtual bool Note(std::string call) = 0;
};
