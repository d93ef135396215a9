#pragma once
// The service side of the local control channel: listens on 127.0.0.1 at the first free port
// of 8001 to 8020, greets every window with this program's executable path, answers the
// windows' numbered requests through the program's handler and sends them window-message
// events. Only processes of this program's own executable are served.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/ControlMessage.h"
#include "framework/ServiceBasic.h"

inline constexpr int TASK_EVENT_DISPATCHER = 102;
inline constexpr int TASK_START_SERVICES = 104;

// The server program's control commands (plain requests).
inline constexpr uint32_t CMD_SERVICES_START = 32770;
inline constexpr uint32_t CMD_SERVICES_STOP = 32771;
inline constexpr uint32_t CMD_SERVICES_STATE = 32808;

// At most this many events wait for the dispatcher, and message-box texts for a window.
inline constexpr size_t kMaxQueuedEvents = 10;
inline constexpr size_t kMaxBacklogTexts = 10;

// One request as the handler sees it. For items -2 and -3 the handler writes its answer text;
// at most wParam - 1 characters of it travel back (for -3 it starts as the text argument).
struct ControlRequest {
    ControlMessageInfo info;
    std::wstring text;
    std::wstring answer;
};

// What the program does on the channel's behalf. Set before the server starts.
struct ServiceControlHooks {
    // Starts the program's services (at the start and on CMD_SERVICES_START): the result.
    std::function<int()> startServices;
    // Stops them (the program's part of StopServices): the result.
    std::function<bool()> stopServices;
    // Answers one request.
    std::function<long(ControlRequest&)> handleRequest;
};

struct ServiceControlOptions {
    int firstPort = kControlFirstPort;
    int lastPort = kControlLastPort;
    std::chrono::milliseconds dispatchInterval{100};
};

class CServiceControl : public CServiceBasic {
public:
    explicit CServiceControl(ServiceControlOptions options = {});
    ~CServiceControl() override;

    void SetHooks(ServiceControlHooks hooks);

    // Binds the first free port of the range, logs it and posts the dispatcher and, when bound,
    // the start of the program's services. True when it listens.
    bool StartServiceControl();
    // Stops listening, ends the open connections and waits (bounded) for their jobs.
    void StopServiceControl();

    void OnTask(WorkerTaskInfo* task) override;
    // The program's handler; 1 when none is set.
    virtual long OnControlRequest(ControlRequest& request);

    // Queues the event {item 0, message, wParam, lParam} for the dispatcher. False, and nothing
    // queued, when kMaxQueuedEvents already wait: the caller knows the event did not go.
    [[nodiscard]] bool PostEvent(uint32_t message, uint32_t wParam, uint32_t lParam);
    // Sends one event to the registered window now; a message-box text (message 0) waits in
    // the backlog while no window is registered. False when no window got the event.
    bool BroadcastToGui(const std::wstring* text, int32_t item, uint32_t message, uint32_t wParam,
                        uint32_t lParam = 0);
    // Sends the queued events (the dispatcher's cycle).
    void DispatchEvents();

    // Logs which process holds the TCP port and shows it to the windows as a message box.
    void ReportPortConflict(int port, const std::wstring& text);

    // WM_SERVICES_STATE with the tick (0: the services stopped), also told to later windows.
    bool PostServicesState(uint32_t tick);
    // The program's start hook; 1 when none is set.
    int StartServices();
    // The program's stop hook; true when none is set.
    bool StopProgramServices();

private:
    void ServeConnection(WorkerTaskInfo& task);
    void ServeRequests(platform::SocketHandle socket);
    void ServeEvents(platform::SocketHandle socket);
    void RunDispatcher();
    bool SendEvent(platform::SocketHandle socket, const ControlMessageInfo& info, const std::wstring* text);

    const ServiceControlOptions options_;
    ServiceControlHooks hooks_;
    std::mutex channelLock_; // subscribers, backlog, queue, services tick; held while sending
    std::vector<platform::SocketHandle> subscribers_;
    std::vector<std::wstring> backlog_;
    std::vector<ControlMessageInfo> eventQueue_;
    uint32_t servicesTick_ = 0;
    std::mutex connectionsLock_;
    std::set<platform::SocketHandle> connections_;
};

extern CServiceControl g_serviceControl;

// The server program's stop of its services: logs, tells the windows, runs the program's stop
// hook. Calls never overlap.
bool StopServices(CServiceControl& control);
