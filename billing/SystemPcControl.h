#pragma once
// This PC's parts as the pushed commands reach them: power and session through the platform's
// power actions, the reboot notice, the remote-view server, the process table and the café's
// action after a checkout.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "billing/PcControl.h"

class RemoteViewServer;
class VncProgramControl;
class VncServerOptions;
class VncSettingsStore;

// One process of the "processinfo" list.
struct ProcessListEntry {
    int pid = 0;
    std::wstring name;
    std::wstring user; // empty when the owner has no account name
};

// "pid;name;user|" per process ("pid;name|" without a user); ";", "|" and control characters
// in names become blanks, so that no name can break the list or its line.
[[nodiscard]] std::wstring FormatProcessList(const std::vector<ProcessListEntry>& processes);

class SystemPcControl final : public PcControl {
public:
    using Notifier = std::function<void(const std::wstring& text)>;
    // Sleeps as long as asked, or less when the link stops.
    using Wait = std::function<void(std::chrono::milliseconds)>;
    using AfterCheckout = std::function<void(int action)>;

    struct Parts {
        // Null: the VNC server with the settings of this PC's settings file.
        RemoteViewServer* remoteView = nullptr;
        // Null: this program started with "-notification" and the text.
        Notifier notifier;
        Wait wait;
        // Null: no action after a checkout.
        AfterCheckout afterCheckout;
    };

    explicit SystemPcControl(Parts parts);
    ~SystemPcControl() override;

    bool Reboot() override;
    bool Shutdown() override;
    bool Sleep() override;
    bool LogOff() override;
    // The notice at once; the reboot after the seconds on a timer of its own (at once for 0).
    // A later delayed reboot replaces one that is still waiting.
    void DelayedReboot(int seconds) override;
    int StartRemoteView(bool viewOnly) override;
    void StopRemoteView() override;
    // Hides the fixed and removable drives but the system drive from the desktop, or shows all.
    void HideDrives(bool hide) override;
    // The processes of this machine without the kernel's threads.
    std::wstring ProcessList() override;
    // SIGKILL to each; never to pid 0, 1 or this program.
    void EndProcesses(const std::vector<int>& processIds) override;
    void RunAfterCheckoutAction(int action) override;

private:
    RemoteViewServer& RemoteView();
    void CancelDelayedReboot();

    Parts parts_;

    std::mutex partsMutex_;
    std::unique_ptr<VncSettingsStore> vncStore_;
    std::unique_ptr<VncServerOptions> vncOptions_;
    std::unique_ptr<VncProgramControl> vncProgram_;
    std::unique_ptr<RemoteViewServer> ownRemoteView_;

    std::mutex rebootMutex_;
    std::condition_variable rebootCancelled_;
    bool cancelReboot_ = false;
    std::thread rebootTimer_;
};
