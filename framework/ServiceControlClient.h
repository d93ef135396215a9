#pragma once
// The windows' end of the local control channel: finds the control server of this program
// among the loopback ports 8001 to 8020, sends numbered requests on one connection and
// executes the events of a second one on the main window.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "framework/ControlEventTarget.h"
#include "framework/ControlMessage.h"
#include "framework/ServiceBasic.h"
#include "framework/ServiceControl.h"

inline constexpr int TASK_NOTIFY_READER = 101;
inline constexpr int TASK_REQUEST_SENDER = 102;
inline constexpr int TASK_REQUEST_CONNECT = 103;

inline constexpr size_t kMaxQueuedRequests = 10;

struct ServiceControlClientOptions {
    int firstPort = kControlFirstPort;
    int lastPort = kControlLastPort;
    std::chrono::milliseconds sendInterval{100};
};

class CServiceControlClient : public CServiceBasic {
public:
    explicit CServiceControlClient(ServiceControlClientOptions options = {});
    ~CServiceControlClient() override;

    // Posts the event reader, the request connector and the request sender.
    bool Start();
    // Stops the jobs and closes the request channel.
    void StopClient();

    // The window the events run on; none in command-line actions (events then do nothing and
    // message boxes go to the log).
    void SetEventTarget(std::shared_ptr<ControlEventTarget> target);
    // Event messages the program's windows take besides the framework's own (close, services
    // state, set text, add string). Any other message is refused.
    void AllowEventMessage(uint32_t message);

    // Sends one request and gives the server's answer. Without a request channel a plain request
    // is queued, and 0 is the answer, as it is for a lost channel. For items -2 and -3,
    // request.answer gets at most wParam - 1 characters of the answer text.
    // An answer that has not come by the deadline counts as a lost channel.
    long SendControlRequest(ControlRequest& request, Deadline deadline = kNoDeadline);
    // A plain request (item 0, wParam and lParam 0).
    long SendControlRequest(uint32_t command, Deadline deadline = kNoDeadline);
    // Keeps a plain request for the sender job; false when it is not kept.
    bool QueueRequest(const ControlMessageInfo& info);
    [[nodiscard]] bool HasRequestChannel() const;

    void OnTask(WorkerTaskInfo* task) override;
    // Executes one received event: -1 for a message box or a text that could not be read.
    virtual intptr_t OnControlMessage(const ControlMessageInfo& info, platform::SocketHandle socket);

private:
    platform::Socket FindServer();
    void ReadEvents();
    void ConnectRequests();
    void SendQueued();
    void NotifyNoServer();
    bool WaitWhileRunning(std::chrono::milliseconds duration) const;
    std::shared_ptr<ControlEventTarget> EventTarget() const;

    const ServiceControlClientOptions options_;
    mutable std::mutex requestLock_; // one whole exchange at a time
    platform::Socket requestSocket_;
    std::mutex queueLock_;
    std::vector<ControlMessageInfo> queue_;
    mutable std::mutex targetLock_;
    std::shared_ptr<ControlEventTarget> target_;
    std::set<uint32_t> allowedMessages_;
};

extern CServiceControlClient g_serviceControlClient;
