/*
 * Keeps two loopback connections to a control server run by the same executable: events come in on
 * one, requests go out on the other. Start posts three jobs, which read events into
 * OnControlMessage, open the request channel, and send queued requests at intervals. The first two
 * share FindServer. SendControlRequest runs on its caller's thread and, after a failed exchange,
 * closes the channel and posts the connector again. Separate mutexes guard the request socket, the
 * queue and the event target; none of them is held while another is taken.
 */
#include "framework/ServiceControlClient.h"

#include <cstdlib>
#include <thread>

#include "framework/ControlPeer.h"
#include "framework/Log.h"
#include "framework/NTService.h"
#include "platform/Format.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/WindowMessages.h"

CServiceControlClient g_serviceControlClient;

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kGreetingWait{1000};
constexpr milliseconds kRescanPause{500};
constexpr milliseconds kWaitStep{100};

// kItemTextBoth is in this set and the next one: such a request sends a text and reads one back.
bool CarriesText(int32_t item)
{
    return item == kItemTextArgument || item == kItemTextBoth;
}

bool AnswersText(int32_t item)
{
    return item == kItemTextAnswer || item == kItemTextBoth;
}

} // namespace

CServiceControlClient::CServiceControlClient(ServiceControlClientOptions options)
    : options_(options),
      allowedMessages_{ui::WM_SYSCOMMAND, ui::WM_SERVICES_STATE, ui::WM_SETTEXT, ui::CB_ADDSTRING}
{
}

CServiceControlClient::~CServiceControlClient()
{
    // The jobs run overrides and use members of this class, so they must be stopped before those
    // members are destroyed; the base destructor would come too late.
    if (IsRunning())
        StopClient();
}

bool CServiceControlClient::Start()
{
    // A second call must not post the jobs again, or two readers and two senders would run.
    if (IsRunning())
        return true;
    // Port 0: no listener; the one connection job it posts has no socket and ends at once.
    if (!CServiceBasic::Start(L"127.0.0.1", 0, false))
        return false;
    (void)PostTask(TASK_NOTIFY_READER);
    (void)PostTask(TASK_REQUEST_CONNECT);
    (void)PostTask(TASK_REQUEST_SENDER);
    return true;
}

void CServiceControlClient::StopClient()
{
    // An exchange under way holds requestLock_, so the socket is closed only after that exchange
    // has let go of it.
    Stop();
    const std::lock_guard lock(requestLock_);
    requestSocket_.reset();
}

void CServiceControlClient::SetEventTarget(std::shared_ptr<ControlEventTarget> target)
{
    const std::lock_guard lock(targetLock_);
    target_ = std::move(target);
}

std::shared_ptr<ControlEventTarget> CServiceControlClient::EventTarget() const
{
    const std::lock_guard lock(targetLock_);
    // The copied shared_ptr keeps the target alive for the caller even when SetEventTarget
    // replaces it meanwhile.
    return target_;
}

void CServiceControlClient::AllowEventMessage(uint32_t message)
{
    const std::lock_guard lock(targetLock_);
    allowedMessages_.insert(message);
}

bool CServiceControlClient::HasRequestChannel() const
{
    const std::lock_guard lock(requestLock_);
    return requestSocket_.valid();
}

void CServiceControlClient::OnTask(WorkerTaskInfo* task)
{
    switch (task->taskId) {
    case TASK_NOTIFY_READER:
        ReadEvents();
        break;
    case TASK_REQUEST_CONNECT:
        ConnectRequests();
        break;
    case TASK_REQUEST_SENDER:
        SendQueued();
        break;
    default:
        break;
    }
}

bool CServiceControlClient::WaitWhileRunning(milliseconds duration) const
{
    // A wait of 250 ms sleeps 100, 100 and 50 ms and tests IsRunning in between, so a stop is
    // noticed early. False means stopped, not that the time ran out.
    const auto end = steady_clock::now() + duration;
    while (IsRunning() && steady_clock::now() < end)
        std::this_thread::sleep_for(std::min(kWaitStep, std::chrono::duration_cast<milliseconds>(end - steady_clock::now())));
    return IsRunning();
}

platform::Socket CServiceControlClient::FindServer()
{
    // The server must send its executable path as its first line; the comparison below includes
    // the line end.
    const std::string greeting = platform::ToUtf8(platform::ExecutablePath()) + "\r\n";
    // The ports are logged and the missing server told once per search, not at every rescan.
    for (bool firstScan = true; IsRunning(); firstScan = false) {
        for (int port = options_.firstPort; port <= options_.lastPort && IsRunning(); ++port) {
            platform::Socket socket = platform::CreateTcpSocket();
            if (!socket)
                continue;
            if (firstScan)
                WriteLog(L"try to connect to service control on port %d", port);
            char line[kControlLineBuffer];
            // Paths are case-sensitive here: the greeting must be this very executable.
            if (ConnectSocket(L"127.0.0.1", socket.get(), port, this) &&
                ReadLine(this, socket.get(), line, kControlLineBuffer, steady_clock::now() + kGreetingWait) &&
                line == greeting && IsOwnProgramServer(socket.get(), port))
                return socket;
        }
        if (!IsRunning())
            break;
        if (firstScan)
            NotifyNoServer();
        // The pause gives a service that was just started time to open its port.
        if (!WaitWhileRunning(kRescanPause))
            break;
    }
    // An empty socket tells the callers that the client was stopped; a missing server alone never
    // ends the search.
    return platform::Socket();
}

// The result of the start is ignored because the search goes on either way. The event reader and
// the connector search separately, so each of them can bring up this notice.
void CServiceControlClient::NotifyNoServer()
{
    (void)StartNtService(GetExeBaseName());
    const std::wstring text = L"Cannot connect to the control service.";
    const std::wstring caption = L"Control Service Startup Error";
    if (const auto target = EventTarget())
        target->ShowMessageBox(text, caption);
    else
        WriteLog(L"%s %s", caption, text);
}

void CServiceControlClient::ConnectRequests()
{
    // The search can last long, so it runs without requestLock_: callers find no channel meanwhile
    // and return at once instead of blocking.
    platform::Socket socket = FindServer();
    if (!socket || !SendControlBytes(socket.get(), "Client2Server\r\n"))
        return;
    const std::lock_guard lock(requestLock_);
    requestSocket_ = std::move(socket);
}

// Serves one connection until it breaks, then posts itself again, so a lost server leads to a new
// search for as long as the client runs.
void CServiceControlClient::ReadEvents()
{
    platform::Socket socket = FindServer();
    if (socket && SendControlBytes(socket.get(), "Server2Client\r\n")) {
        char line[kControlLineBuffer];
        while (IsRunning() && ReadLine(this, socket.get(), line, kControlLineBuffer))
            (void)OnControlMessage(ParseControlLine(line), socket.get());
    }
    socket.reset();
    if (IsRunning()) {
        WriteLog(L"*** ERROR *** serviceconrolclient server to client disconnect");
        (void)PostTask(TASK_NOTIFY_READER);
    }
}

void CServiceControlClient::SendQueued()
{
    while (WaitWhileRunning(options_.sendInterval)) {
        std::vector<ControlMessageInfo> queued;
        {
            // The batch is taken out under the lock but sent without it: SendControlRequest may
            // call QueueRequest, which locks queueLock_ itself and would deadlock. Without a
            // channel the requests return to the queue that way and wait for the next round.
            const std::lock_guard lock(queueLock_);
            queued.swap(queue_);
        }
        for (const ControlMessageInfo& info : queued) {
            ControlRequest request{info, {}, {}};
            (void)SendControlRequest(request);
        }
    }
}

bool CServiceControlClient::QueueRequest(const ControlMessageInfo& info)
{
    // A queued entry has no place for a text or for its answer, so requests that need either are
    // refused.
    if (EventCarriesText(0, info.message) || info.item == kItemTextArgument || info.item == kItemTextAnswer ||
        info.item == kItemTextBoth)
        return false;
    const std::lock_guard lock(queueLock_);
    if (queue_.size() >= kMaxQueuedRequests)
        return false;
    queue_.push_back(info);
    return true;
}

long CServiceControlClient::SendControlRequest(uint32_t command, Deadline deadline)
{
    ControlRequest request{{0, command, 0, 0}, {}, {}};
    return SendControlRequest(request, deadline);
}

long CServiceControlClient::SendControlRequest(ControlRequest& request, Deadline deadline)
{
    // Held from sending to the end of reading, so that each caller gets the answer to its own
    // request.
    std::unique_lock lock(requestLock_);
    if (!requestSocket_) {
        // A full queue or a refused request is not reported here: the caller gets 0 in either
        // case.
        lock.unlock();
        (void)QueueRequest(request.info);
        return 0;
    }
    const int32_t item = request.info.item;
    const platform::SocketHandle socket = requestSocket_.get();
    std::string wire = FormatControlLine(request.info);
    // The same rule as the server's: only these items bring a text.
    if (CarriesText(item))
        wire += EncodeControlText(platform::ToUtf8(request.text));
    char line[kControlLineBuffer];
    long result = 0;
    std::optional<std::string> answer;
    bool exchanged = SendControlBytes(socket, wire) && ReadLine(this, socket, line, kControlLineBuffer, deadline);
    if (exchanged) {
        result = std::strtol(line, nullptr, 10);
        // The whole answer text is read, whatever its length, so the next answer starts in place.
        if (AnswersText(item)) {
            answer = ReadControlText(this, socket);
            exchanged = answer.has_value();
        }
    }
    if (!exchanged) {
        // A late answer could still arrive on this connection and be taken for the next request's,
        // so the connection is given up.
        requestSocket_.reset();
        lock.unlock();
        if (IsRunning()) {
            WriteLog(L"*** ERROR *** serviceconrolclient client to server disconnect");
            (void)PostTask(TASK_REQUEST_CONNECT);
        }
        return 0;
    }
    if (answer) {
        // The test keeps 0 - 1 from becoming a huge size_t: wParam 5 allows 4 characters, 1 and 0
        // allow none.
        const size_t room = request.info.wParam == 0 ? 0 : request.info.wParam - 1;
        request.answer = platform::FromUtf8(*answer).substr(0, room);
    }
    return result;
}

intptr_t CServiceControlClient::OnControlMessage(const ControlMessageInfo& info, platform::SocketHandle socket)
{
    std::optional<std::wstring> text;
    // The text is read before the message is checked, so that a refused event still leaves the
    // stream at the next event line.
    if (EventCarriesText(info.item, info.message)) {
        const auto read = ReadControlText(this, socket);
        if (!read)
            return -1;
        text = platform::FromUtf8(*read);
    }
    const auto target = EventTarget();
    if (info.message == 0) {
        // "Error\r\nDisk full" gives the caption "Error" and the body "Disk full"; without a line
        // break the whole text serves as both.
        const size_t lineEnd = text->find(L"\r\n");
        const std::wstring caption = text->substr(0, lineEnd);
        const std::wstring body = lineEnd == std::wstring::npos ? caption : text->substr(lineEnd + 2);
        if (target)
            target->ShowMessageBox(body, caption);
        else
            WriteLog(L"%s %s", caption, body);
        return -1;
    }
    {
        // The lock ends with this block, so DeliverEvent may call SetEventTarget or
        // AllowEventMessage without a deadlock. WM_SYSCOMMAND passes only as a close command.
        const std::lock_guard lock(targetLock_);
        const bool allowed = allowedMessages_.contains(info.message) &&
                             (info.message != ui::WM_SYSCOMMAND || info.wParam == ui::SC_CLOSE);
        if (!allowed) {
            WriteLog(L"Control event %u refused", info.message);
            return 0;
        }
    }
    if (!target)
        return 0;
    // The text pointer refers to a local string and is valid only during this call.
    return target->DeliverEvent(info.item, info.message, info.wParam, text ? 0 : static_cast<intptr_t>(info.lParam),
                                text ? &*text : nullptr);
}
