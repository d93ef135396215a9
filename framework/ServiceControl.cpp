/*
 * Serves loopback connections on worker jobs: after checking the peer's user and executable, each
 * connection becomes either a request channel, answered in turn, or the event channel to the
 * windows. Events go into a small queue that the dispatcher job empties through BroadcastToGui,
 * while texts sent with no window registered wait in a backlog for the next one. channelLock_
 * guards that event state and stays held while sending; connectionsLock_ guards the sockets a stop
 * must wake. Hooks must be set before StartServiceControl, whose two jobs need the running flag
 * that Start sets.
 */
#include "framework/ServiceControl.h"

#include <algorithm>
#include <thread>

#include "framework/ControlPeer.h"
#include "framework/Log.h"
#include "framework/NetworkHelpers.h"
#include "framework/SystemHelpers.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ProcessList.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/WindowMessages.h"

CServiceControl g_serviceControl;

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kEventPollStep{10};
constexpr milliseconds kDispatchStep{100};
// How long a stop waits for the connection jobs to see it.
constexpr milliseconds kJobsStopWait{2000};

// "%ld\r\n" of the result, then for the text items the answer, cut to wParam - 1 characters.
bool SendAnswer(platform::SocketHandle socket, long result, const ControlRequest* request)
{
    std::string wire = platform::ToUtf8(platform::Format(L"%ld\r\n", result));
    if (request) {
        // A wParam of 0 is caught first because the unsigned subtraction would wrap. With wParam
        // 5, "abcdef" goes out as "abcd"; the cut comes before the UTF-8 encoding, so it counts
        // characters, not bytes.
        const size_t room = request->info.wParam == 0 ? 0 : request->info.wParam - 1;
        wire += EncodeControlText(platform::ToUtf8(std::wstring_view(request->answer).substr(0, room)));
    }
    return SendControlBytes(socket, wire);
}

bool ValidAnswerSize(uint32_t wParam)
{
    return wParam > 0 && wParam <= kMaxAnswerChars;
}

std::mutex& StopServicesLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

CServiceControl::CServiceControl(ServiceControlOptions options) : options_(options) {}

// The stop belongs here: the jobs use members that are already gone when the base destructor runs.
CServiceControl::~CServiceControl()
{
    if (IsRunning())
        StopServiceControl();
}

void CServiceControl::SetHooks(ServiceControlHooks hooks)
{
    // Jobs read hooks_ without a lock, so it must not change once they run.
    hooks_ = std::move(hooks);
}

bool CServiceControl::StartServiceControl()
{
    if (IsRunning())
        return true;
    {
        const std::lock_guard lock(channelLock_);
        // Set before the listener exists, so the first window is told this tick and not the
        // initial 0, which means stopped.
        servicesTick_ = GetTickCount();
    }
    WriteLog(L"%s", GetOsVersionText());
    WriteLog(L"Start service control");
    int port = options_.firstPort;
    for (; port <= options_.lastPort; ++port) {
        // A port with a known owner is passed over without trying to bind; one that looks free can
        // still fail in Start, and the loop moves on.
        if (GetPortOwnerPid(static_cast<uint16_t>(port), true) != 0)
            continue;
        if (Start(L"127.0.0.1", port, false))
            break;
    }
    WriteLog(L"Service control listen on port %d", port);
    if (!IsRunning())
        return false;
    (void)PostTask(TASK_EVENT_DISPATCHER);
    (void)PostTask(TASK_START_SERVICES);
    return true;
}

void CServiceControl::StopServiceControl()
{
    Stop();
    {
        // A reader waiting for its next line wakes at once instead of within a second.
        const std::lock_guard lock(connectionsLock_);
        // Only shut, not closed: the pool closes the socket. ServeConnection erases its entry
        // under this lock before that, so a reused number is never hit.
        for (const platform::SocketHandle socket : connections_)
            platform::ShutdownSocket(socket);
    }
    const auto deadline = std::chrono::steady_clock::now() + kJobsStopWait;
    while (CountServiceTasks(this, false) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kEventPollStep);
}

void CServiceControl::OnTask(WorkerTaskInfo* task)
{
    switch (task->taskId) {
    case TASK_EVENT_DISPATCHER:
        RunDispatcher();
        break;
    case TASK_START_SERVICES:
        (void)PostServicesState(GetTickCount());
        (void)StartServices();
        break;
    case TASK_CONNECTION:
        if (task->socket != platform::kInvalidSocket)
            ServeConnection(*task);
        break;
    default:
        break;
    }
}

long CServiceControl::OnControlRequest(ControlRequest& request)
{
    return hooks_.handleRequest ? hooks_.handleRequest(request) : 1;
}

int CServiceControl::StartServices()
{
    return hooks_.startServices ? hooks_.startServices() : 1;
}

bool CServiceControl::StopProgramServices()
{
    return hooks_.stopServices ? hooks_.stopServices() : true;
}

void CServiceControl::ServeConnection(WorkerTaskInfo& task)
{
    const platform::SocketHandle socket = task.socket;
    if (task.peerAddress.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return;
    // The user first: a peer who may not control the service costs no look at the processes.
    const std::optional<platform::ConnectionSocket> peer = FindPeerSocket(socket);
    // A peer whose socket cannot be found is refused like a wrong user, and logged as user -1.
    if (!peer || !IsControlUser(peer->user)) {
        WriteLog(L"Control connection refused: user %ld may not control the service",
                 peer ? static_cast<long>(peer->user) : -1L);
        return;
    }
    if (const pid_t process = FindPeerProcess(*peer); !RunsOwnExecutable(process)) {
        WriteLog(L"Control connection refused: %s[PID %ld] is not this program", platform::ProcessExePath(process),
                 static_cast<long>(process));
        return;
    }
    {
        // Registered only after both checks. If a stop has just passed over the set, ReadLine
        // still notices the cleared flag within a second.
        const std::lock_guard lock(connectionsLock_);
        connections_.insert(socket);
    }
    char line[kControlLineBuffer];
    if (SendControlBytes(socket, platform::ToUtf8(platform::ExecutablePath()) + "\r\n") &&
        ReadLine(this, socket, line, kControlLineBuffer - 1)) {
        // ReadLine ends every complete line in CR LF, so a greeting sent with a bare LF matches
        // too. Any other first line selects the event channel.
        if (platform::EqualsAsciiNoCase(line, "Client2Server\r\n"))
            ServeRequests(socket);
        else
            ServeEvents(socket);
    }
    const std::lock_guard lock(connectionsLock_);
    connections_.erase(socket);
}

void CServiceControl::ServeRequests(platform::SocketHandle socket)
{
    char line[kControlLineBuffer];
    while (IsRunning() && ReadLine(this, socket, line, kControlLineBuffer)) {
        ControlRequest request;
        request.info = ParseControlLine(line);
        const int32_t item = request.info.item;
        const bool hasText = item == kItemTextArgument || item == kItemTextBoth;
        const bool answersText = item == kItemTextAnswer || item == kItemTextBoth;
        // The text is read even when the request is refused below; left on the socket, it would be
        // taken for the next request line.
        if (hasText) {
            const auto text = ReadControlText(this, socket);
            if (!text)
                return;
            request.text = platform::FromUtf8(*text);
        }
        if (answersText && !ValidAnswerSize(request.info.wParam)) {
            WriteLog(L"Control request %u refused: answer size %u", request.info.message, request.info.wParam);
            // The refusal keeps the shape of a text answer, a 0 line and an empty text, so the
            // peer stays in step and the connection goes on.
            request.answer.clear();
            if (!SendAnswer(socket, 0, &request))
                return;
            continue;
        }
        // The size check above guarantees wParam is at least 1 here. With wParam 4, the text
        // "hello" starts the answer as "hel".
        if (item == kItemTextBoth)
            request.answer = request.text.substr(0, request.info.wParam - 1);
        const long result = OnControlRequest(request);
        if (!SendAnswer(socket, result, answersText ? &request : nullptr))
            return;
    }
}

void CServiceControl::ServeEvents(platform::SocketHandle socket)
{
    // The older window set closes: one set is served at a time.
    BroadcastToGui(nullptr, 0, ui::WM_SYSCOMMAND, ui::SC_CLOSE);
    std::vector<std::wstring> backlog;
    uint32_t tick = 0;
    {
        const std::lock_guard lock(channelLock_);
        // Replacing the subscriber and taking the backlog under one lock means a text broadcast
        // meanwhile is either in this backlog or sent straight to the new window. The sends follow
        // after the unlock, since BroadcastToGui takes the same lock.
        subscribers_.assign(1, socket);
        backlog.swap(backlog_);
        tick = servicesTick_;
    }
    for (const std::wstring& text : backlog)
        BroadcastToGui(&text, 0, 0, 0);
    BroadcastToGui(nullptr, 0, ui::WM_SERVICES_STATE, 0, tick);
    while (IsRunning()) {
        {
            const std::lock_guard lock(channelLock_);
            const int ready = platform::WaitReadable(socket, milliseconds(0));
            char peeked = 0;
            // Readable with nothing to peek means the peer closed; bytes it did send stay unread.
            // The break also releases the lock, which is taken again below.
            if (ready < 0 || (ready > 0 && platform::ReceiveBytes(socket, &peeked, 1, MSG_PEEK) <= 0))
                break;
        }
        std::this_thread::sleep_for(kEventPollStep);
    }
    // Always out of the list: the pool closes the socket, and its number may come back.
    const std::lock_guard lock(channelLock_);
    std::erase(subscribers_, socket);
}

bool CServiceControl::PostEvent(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    const std::lock_guard lock(channelLock_);
    if (eventQueue_.size() >= kMaxQueuedEvents)
        return false;
    eventQueue_.push_back({0, message, wParam, lParam});
    return true;
}

bool CServiceControl::PostServicesState(uint32_t tick)
{
    {
        const std::lock_guard lock(channelLock_);
        // Stored even if the queue is full and the event is dropped, so a window that connects
        // later still learns the state.
        servicesTick_ = tick;
    }
    return PostEvent(ui::WM_SERVICES_STATE, 0, tick);
}

bool CServiceControl::SendEvent(platform::SocketHandle socket, const ControlMessageInfo& info,
                                const std::wstring* text)
{
    // BroadcastToGui calls this with channelLock_ held, which keeps an event's line and its text
    // together on the wire.
    std::string wire = FormatControlLine(info);
    // A text message always brings its text (empty when none was given): the window reads one.
    if (EventCarriesText(info.item, info.message))
        wire += EncodeControlText(text ? platform::ToUtf8(*text) : std::string());
    return SendControlBytes(socket, wire);
}

bool CServiceControl::BroadcastToGui(const std::wstring* text, int32_t item, uint32_t message, uint32_t wParam,
                                     uint32_t lParam)
{
    const std::lock_guard lock(channelLock_);
    if (subscribers_.empty()) {
        // Only texts of message 0 are kept, and once ten wait, further ones are dropped. Other
        // events are lost without a window.
        if (message == 0 && text && backlog_.size() < kMaxBacklogTexts)
            backlog_.push_back(*text);
        return false;
    }
    bool sent = false;
    // SendEvent stands first so that an earlier success does not skip the remaining sockets.
    for (const platform::SocketHandle socket : subscribers_)
        sent = SendEvent(socket, {item, message, wParam, text ? 0 : lParam}, text) || sent;
    return sent;
}

void CServiceControl::DispatchEvents()
{
    std::vector<ControlMessageInfo> events;
    {
        const std::lock_guard lock(channelLock_);
        // Swapping empties the queue at once, so PostEvent has room again while these events are
        // being sent.
        events.swap(eventQueue_);
    }
    for (const ControlMessageInfo& event : events)
        BroadcastToGui(nullptr, event.item, event.message, event.wParam, event.lParam);
}

void CServiceControl::RunDispatcher()
{
    // An interval of 250 ms is slept as 100, 100 and 50.
    while (IsRunning()) {
        // Short steps, so a stop is seen soon whatever the interval.
        for (auto waited = milliseconds(0); IsRunning() && waited < options_.dispatchInterval; waited += kDispatchStep)
            std::this_thread::sleep_for(std::min(kDispatchStep, options_.dispatchInterval - waited));
        if (IsRunning())
            DispatchEvents();
    }
}

void CServiceControl::ReportPortConflict(int port, const std::wstring& text)
{
    std::wstring path;
    uint32_t pid = 0;
    (void)GetPortOwner(static_cast<uint16_t>(port), &path, &pid);
    // Without an owner the port is not what failed (a bad bind address, say): no "[PID 0]".
    const std::wstring owner = pid != 0 ? platform::Format(L"%s[PID %ld] %s %d.", path, static_cast<long>(pid),
                                                           L"is using port", port)
                                        : platform::Format(L"Port %d could not be bound.", port);
    const std::wstring message = platform::Format(L"%s\r\n%s", text, owner);
    WriteLog(L"%s", message);
    // Sent as message 0, so the text waits in the backlog if no window is connected yet.
    BroadcastToGui(&message, 0, 0, 0);
}

bool StopServices(CServiceControl& control)
{
    // Held until the hook returns, so a second caller waits for the whole stop, and the hook must
    // not call StopServices itself.
    const std::lock_guard lock(StopServicesLock());
    WriteLog(L"Stop services");
    (void)control.PostServicesState(0);
    WriteLog(L"Stop Image Receive Service");
    return control.StopProgramServices();
}
