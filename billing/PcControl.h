#pragma once
// What the server's pushed commands ask of this PC beyond the connection itself: power,
// remote view, drives, processes and the action after a checkout. The console's link and the
// client's link only answer on the channel and hand the work over (SystemPcControl does it).
#include <string>
#include <vector>

class PcControl {
public:
    virtual ~PcControl() = default;
    // Each power call is true when the system accepted it.
    virtual bool Reboot() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Sleep() = 0;
    virtual bool LogOff() = 0;
    // Shows the reboot notice for the seconds given, then reboots.
    virtual void DelayedReboot(int seconds) = 0;
    // Starts the remote-view server (view only or full control); its port.
    virtual int StartRemoteView(bool viewOnly) = 0;
    virtual void StopRemoteView() = 0;
    // Hides every local fixed or removable drive but the system drive, or shows them all.
    virtual void HideDrives(bool hide) = 0;
    // "%d;%s[;%s]|" per process, or empty when the list cannot be taken.
    virtual std::wstring ProcessList() = 0;
    virtual void EndProcesses(const std::vector<int>& processIds) = 0;
    // 1 log off, 2 reboot, 3 shutdown, 4 close the user's programs; other values nothing.
    virtual void RunAfterCheckoutAction(int action) = 0;
};
