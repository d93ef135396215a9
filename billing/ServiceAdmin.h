#pragma once
// The cashier console's link to the billing service: finds the service by a probe, sends each
// request of the console over a connection of its own, keeps the operator's session values,
// and runs two long-lived channels: the café's log lines for the log area, and the commands
// the service gives the console's own PC.
// It is the records store's remote channel: registered with SetRemoteChannel, the data
// operations called on g_remoteDB go out through SendCommand with its operator.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "billing/PcCommands.h"
#include "billing/ServerDiscovery.h"
#include "billing/ServiceLink.h"
#include "records/RemoteChannel.h"

class ConsoleWindowTarget;
class NetInfo;
class RemoteViewServer;
class SystemPcControl;

class CServiceAdmin : public CServiceLink, public RemoteChannel {
public:
    // The start job (TASK_CONNECTION) runs the command channel, this one the log channel.
    static constexpr int TASK_LOG_CHANNEL = 101;

    // Probes go to the given port of the server address.
    explicit CServiceAdmin(int discoveryPort = kBillingPort);
    ~CServiceAdmin() override;

    // The console's main window once it exists. The target must live until the link stops;
    // while its window closes, its sends fail at once.
    void SetMainWindow(ConsoleWindowTarget* window) { window_.store(window, std::memory_order_release); }

    // Replacements of this PC's parts, set before Start (null: the real ones). Power actions,
    // the user's session and the own addresses are the platform's current instances.
    void SetRemoteViewServer(RemoteViewServer* server) { remoteView_ = server; }
    using Notifier = std::function<void(const std::wstring& text)>;
    void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

    // One request: 1 done (reply = the server's text, records and bytes filled for the commands
    // that carry them), 0 the link does not run (nothing sent), -1 "Connect server failed.",
    // -2 "Network send failed." (also a reply cut short), -3 refused (reply = the message).
    // For "memberupdatephoto" bytes holds the photo to upload.
    [[nodiscard]] int SendCommand(const std::wstring& command, const std::wstring& arguments,
                                  std::wstring& reply, std::vector<std::wstring>* records = nullptr,
                                  std::vector<uint8_t>* bytes = nullptr) override;
    // The operator's account and member group, from the session values.
    [[nodiscard]] std::wstring OperatorAccount() const override;
    [[nodiscard]] std::wstring OperatorGroup() const override;

    void OnTask(WorkerTaskInfo* task) override;

private:
    enum class Channel { Commands, Log };

    void RunChannel(WorkerTaskInfo* task, Channel channel);
    // Serves one connected channel until it fails, the link stops or a command ends it.
    PushStep ServeChannel(WorkerTaskInfo* task, Channel channel, platform::SocketHandle socket);
    // Answers one pushed command on the socket and carries it out.
    PushStep HandleCommand(std::string_view command, platform::SocketHandle socket);
    PushStep HandleLogCommand(std::string_view command, platform::SocketHandle socket);
    SystemPcControl& Control();

    std::atomic<ConsoleWindowTarget*> window_{nullptr};
    RemoteViewServer* remoteView_ = nullptr;
    Notifier notifier_;

    // The console PC's parts, made when first needed.
    std::mutex controlMutex_;
    std::unique_ptr<SystemPcControl> control_;
};
