#pragma once
// The billing service: listens for the billing protocol on TCP, serves one request on each
// accepted connection through the handler of its command word, answers discovery probes on
// the same UDP port on every own address, follows the machine's address changes and runs the
// session-expiry watcher. It holds the queues the requests share (ServerQueues).
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "billing/AddressWatcher.h"
#include "billing/CommandHandlers.h"
#include "billing/OperatorRights.h"
#include "billing/ServerDiscovery.h" // kBillingPort
#include "billing/ServerQueues.h"
#include "framework/ServiceBasic.h"
#include "platform/LocalAddresses.h"
#include "platform/UniqueFd.h"

// The service's internal jobs.
inline constexpr int TASK_DISCOVERY_RESPONDER = 101;
inline constexpr int TASK_ADDRESS_WATCHER = 102;
inline constexpr int TASK_SESSION_EXPIRY = 103;

class DiscoveryResponder;

// How long a connection may take before the service gives up on it.
struct RequestLimits {
    // From the accept to the end of the request line; a peer sends its line at once.
    std::chrono::milliseconds requestLine{5000};
    // For the peer's close after the reply.
    std::chrono::milliseconds finalReceive{5000};
    // Connections one source address may hold open at once: a café PC needs a few (its
    // command channel and a request or two), a console PC a few more.
    int connectionsPerAddress = 16;
};

struct ServerOptions {
    RequestLimits limits;
    int port = kBillingPort;
    // The own addresses the discovery sockets bind; the program's LocalAddressSource when null.
    std::shared_ptr<platform::AddressSource> addresses;
    // The address changes the discovery sockets follow; the kernel's when null.
    std::shared_ptr<AddressChangeSource> addressChanges;
    // The internal jobs wait in steps of this length that check the running flag, so a stop
    // ends them within one step.
    std::chrono::milliseconds jobWaitStep{1000};
};

class CServiceServer : public CServiceBasic {
public:
    explicit CServiceServer(ServerOptions options = {});
    explicit CServiceServer(RequestLimits limits);
    ~CServiceServer() override;

    // Listens on the bind address (dotted IPv4) at the port of the options and starts the
    // internal jobs: 1 when the service runs (also when it already ran), 0 when another process
    // holds the TCP or UDP port, the address does not parse or the listener cannot be bound.
    // A start right after Stop first waits (up to a few seconds) for the previous run's jobs
    // to end, so that no two runs' jobs ever work side by side. Stop is CServiceBasic's.
    [[nodiscard]] int Start(const std::wstring& bindAddress);
    // The listener alone, without the internal jobs.
    using CServiceBasic::Start;

    void OnTask(WorkerTaskInfo* task) override;

    // The queues (their own lock makes each call safe from any thread).
    [[nodiscard]] int QueueServerCmd(in_addr_t address, int kind, int commandId)
    {
        return queues_.QueueServerCmd(address, kind, commandId);
    }
    [[nodiscard]] int QueueLogInfo(std::wstring_view line) { return queues_.QueueLogInfo(line); }
    [[nodiscard]] ServerQueues& Queues() { return queues_; }
    [[nodiscard]] OperatorSessions& Operators() { return operators_; }
    // Ends the PC session at the dotted address, and with it the operator session opened
    // there: an operator's rights never outlive the PC session they came with. The caller
    // holds the billing lock; PcEndSession's result.
    [[nodiscard]] int EndPcSession(const std::wstring& address);

protected:
    void OnStopping() override { queues_.WakeWaiters(); }
    // The request connections' receive buffer.
    bool ConfigureListener(platform::SocketHandle listener) override;

private:
    void ServeConnection(WorkerTaskInfo& task);
    void Dispatch(const WorkerTaskInfo& task, std::string_view line);

    [[nodiscard]] bool WaitForPreviousJobs() const;
    void PostInternalJob(int taskId);
    // Makes the responder's wait end now, so that a rebind follows at once.
    void RequestRebind();
    void RunDiscoveryResponder();
    // The responder's sockets after the rebind flag: 1 ready, 0 none, -1 a bind failed.
    [[nodiscard]] int BindDiscoverySockets(DiscoveryResponder& responder);
    [[nodiscard]] int WatchAddressChanges();
    // Task 103: charges and ends the sessions whose time ran out; its result.
    [[nodiscard]] int WatchSessionExpiry(const WorkerTaskInfo& task);

    const RequestLimits limits_;
    const int port_;
    const std::chrono::milliseconds jobWaitStep_;
    const std::shared_ptr<platform::AddressSource> addresses_;
    const std::shared_ptr<AddressChangeSource> addressChanges_;
    // Before the handler groups, which may hand lines to it until they go.
    ServerQueues queues_;
    OperatorSessions operators_{queues_};
    std::vector<std::unique_ptr<CommandHandlerGroup>> handlerGroups_;
    CommandHandlerRegistry handlers_;

    std::mutex startLock_;
    // Internal jobs posted and not yet ended, over all runs.
    std::atomic<int> internalJobs_{0};
    std::atomic<int> rebind_{1};
    platform::UniqueFd rebindWake_; // an eventfd the responder waits on with its sockets
};
