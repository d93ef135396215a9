#pragma once
// The café PC's link to the billing service: finds the service, sends the PC's requests over
// a connection each, keeps the session values and café settings it hands out, and runs the
// push channel on which the service commands this PC. It also locks the PC when the service
// has been out of reach too long, and shuts it down when the lock screen stood idle too long.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/PcCommands.h"
#include "billing/ServerDiscovery.h"
#include "billing/ServiceLink.h"

class DesktopPartGuard;
class NetInfo;
class PackageKey;
class PackageRunner;
class PcControl;
class WindowTarget;

// The café settings of the "updateinfo" answer.
struct ClientSettings {
    int maxdisconnecttimemin = 30;
    int checktimeend = 0;
    int timeendmin = 0;
    std::wstring timeendmessage;
    int aftercheckout = 0;
    int checktimeidle = 0;
    int timeidlemin = 0;
};

class CServiceClient : public CServiceLink {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Probes go to the given port of the server address.
    explicit CServiceClient(int discoveryPort = kBillingPort);
    ~CServiceClient() override;

    [[nodiscard]] ClientSettings GetSettings() const;

    // A window of the client program announced itself over the control channel.
    void SetGuiReady(bool ready) { guiReady_.store(ready); }
    // The program's main window once it exists (null in a process without windows). It must
    // live until the link stops.
    void SetMainWindow(WindowTarget* window) { window_.store(window, std::memory_order_release); }
    // Published by the window thread when the lock screen opens or closes; the idle limit
    // counts from its opening.
    void SetLockScreenOpen(bool open);
    // Replacements set before Start (null: nothing is carried out, the system clock).
    void SetPcControl(PcControl* control) { control_ = control; }
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Where a pushed client setup is stored; <program folder>/Client unless set.
    void SetUpdateFolder(const std::wstring& folder) { updateFolder_ = folder; }
    // The key a pushed setup's signature is checked with and what starts a setup that passed
    // (null: the publisher's key built into the program, the setup started as a process).
    void SetPackageCheck(const PackageKey* key, PackageRunner* runner)
    {
        packageKey_ = key;
        packageRunner_ = runner;
    }
    // Told while a pushed setup runs, which may end the desktop part (null: none to tell).
    void SetDesktopPartGuard(DesktopPartGuard* guard) { guard_ = guard; }

    // One request over a connection of its own: 1 done (reply = the text after "+OK "),
    // 0 the link does not run (nothing sent), -1 "Connect server failed.", -2 "Network send
    // failed." (no reply line), -3 refused (reply = the message after "-ERR ").
    [[nodiscard]] int SendCommand(const std::wstring& command, const std::wstring& arguments,
                                  std::wstring& reply);
    // The same; for "productgetlistall" the record lines that follow, as many as arrive up to
    // the count announced.
    [[nodiscard]] int SendListCommand(const std::wstring& command, const std::wstring& arguments,
                                      std::wstring& reply, std::vector<std::wstring>& lines);

    // The PC's session requests. Login and UpdateInfo store the session answer on success.
    [[nodiscard]] int Login(const std::wstring& account, const std::wstring& password, std::wstring& reply);
    [[nodiscard]] int UpdateInfo(std::wstring& reply);
    // Ends the session of the cached account; the reply is "CLIENTCHECKOUT" or "CLIENTEXIT".
    [[nodiscard]] int Checkout(std::wstring& reply);
    [[nodiscard]] int ChangePassword(const std::wstring& account, const std::wstring& oldPassword,
                                     const std::wstring& newPassword, std::wstring& reply);
    [[nodiscard]] int GiveOrder(const std::wstring& product, int count, std::wstring& reply);
    [[nodiscard]] int NotifyWarning(std::wstring& reply);
    // The session ended by this PC's checkout: status PC_STATUS_CHECKOUT until the next answer.
    void MarkCheckedOut();

    // One discovery pass at the address: 1 when the billing service answered (port = the port
    // it named), 0 when it did not or this PC has no IPv4 address.
    [[nodiscard]] int Discover(const std::wstring& address, int& port) const;

    // The run loop: discovery, refresh, push channel, the disconnect and idle limits.
    void OnTask(WorkerTaskInfo* task) override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    int Exchange(const std::wstring& command, const std::wstring& arguments, std::wstring& reply,
                 std::vector<std::wstring>* lines);
    // Stores a session answer; locks the PC when it shows that the running session ended.
    void StoreSession(std::wstring_view answer, bool withSettings);
    void PostToWindow(unsigned message) const;
    [[nodiscard]] bool DisconnectLimitPassed(TimePoint lastContact) const;
    [[nodiscard]] bool HasOwnAddress() const;
    [[nodiscard]] bool IdleDue() const;
    // The idle limit is due: shuts the PC down. True when the loop is to end.
    bool ShutDownIdle();
    PushStep ServeChannel(WorkerTaskInfo* task, platform::SocketHandle socket, TimePoint& lastContact);
    PushStep HandlePushedCommand(std::string_view command, platform::SocketHandle socket);
    PushStep ReceiveUpdate(std::string_view sizeText, platform::SocketHandle socket);
    bool Ready() const;
    TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

    ClientSettings settings_;
    std::optional<TimePoint> lockStart_;

    std::atomic<bool> guiReady_{false};
    std::atomic<bool> lockScreenOpen_{false};
    std::atomic<WindowTarget*> window_{nullptr};
    PcControl* control_ = nullptr;
    Clock clock_;
    std::wstring updateFolder_;
    const PackageKey* packageKey_ = nullptr;
    PackageRunner* packageRunner_ = nullptr;
    DesktopPartGuard* guard_ = nullptr;
};

// The client program's link.
extern CServiceClient g_serviceClient;

// The one-shot command fetch of the start-up mode: "getcmd", every line it gets logged.
void FetchStartupCommands(const std::wstring& address, int port);
