/*
 * Answers one request line per connection and runs three standing jobs beside that: discovery, the
 * address watch and the session expiry. A connection passes from OnTask to ServeConnection, which
 * reads the line, and on to Dispatch, which checks the command word and the operator's permission
 * and calls the registered handler. The watcher and the discovery job share rebind_, which asks
 * for new sockets, and rebindWake_, which cuts the discovery wait short. Start waits for
 * internalJobs_ to reach 0, so that the jobs of two runs do not overlap.
 */
#include "billing/ServiceServer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <exception>
#include <thread>

#include "billing/ClientSessionCommands.h"
#include "billing/DataCommands.h"
#include "billing/DiscoveryResponder.h"
#include "billing/OperatorSessionCommands.h"
#include "billing/PcControlCommands.h"
#include "billing/PushChannels.h"
#include "billing/ReadOnlyCommands.h"
#include "billing/RecordDataCommands.h"
#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "billing/SessionChanges.h"
#include "billing/StoreDataCommands.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/NetworkHelpers.h"
#include "framework/ServiceControl.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/ReadConnections.h"

namespace {

// The admission and the buffer of ServeConnection both use this size, so they agree on what is too
// long.
constexpr int kRequestLineSize = 4096;
constexpr int kReceiveBufferSize = 16400;

constexpr std::wstring_view kLineTooLongMessage = L"Request line too long.";
constexpr std::wstring_view kNotAvailableMessage = L"Command not available.";

// How long a start waits for the jobs of the run before it; they notice a stop within a step.
constexpr std::chrono::milliseconds kPreviousJobsWait{3000};
constexpr std::chrono::milliseconds kPreviousJobsPoll{10};

std::wstring PeerText(const sockaddr_in& peer)
{
    return platform::FromUtf8(platform::AddressText(peer.sin_addr));
}

// The line's bytes: the buffer starts zeroed and a line may hold NUL bytes, so it ends after
// the last non-zero byte.
std::string_view LineIn(const std::array<char, kRequestLineSize>& buffer)
{
    // Searching from the end keeps inner NUL bytes: "ab", NUL, "c", CR LF stays 6 bytes long.
    // Stopping at the first NUL would leave "ab", which ServeConnection would refuse for its
    // missing CR LF.
    size_t length = buffer.size();
    while (length > 0 && buffer[length - 1] == '\0')
        --length;
    return {buffer.data(), length};
}

} // namespace

CServiceServer::CServiceServer(ServerOptions options)
    : limits_(options.limits), port_(options.port), jobWaitStep_(options.jobWaitStep),
      addresses_(std::move(options.addresses)),
      addressChanges_(options.addressChanges ? std::move(options.addressChanges)
                                              : std::make_shared<NetlinkAddressChanges>()),
      rebindWake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // A connection waits for its request line without a worker, so that silent and half-sent
    // connections cannot take the workers the requests need.
    SetAdmission(ConnectionAdmission{.perAddress = limits_.connectionsPerAddress,
                                     .firstLineWait = limits_.requestLine,
                                     .lineLimit = kRequestLineSize});
    // The groups stay members because the handlers they register are called as long as the server
    // lives. A command word that no group registers gets the not-available reply in Dispatch.
    handlerGroups_.push_back(std::make_unique<DataCommands>());
    AddRecordDataCommands(handlerGroups_);
    AddStoreDataCommands(handlerGroups_, *this);
    handlerGroups_.push_back(std::make_unique<ClientSessionCommands>());
    handlerGroups_.push_back(std::make_unique<OperatorSessionCommands>());
    handlerGroups_.push_back(std::make_unique<PushChannels>());
    handlerGroups_.push_back(std::make_unique<PcControlCommands>());
    for (const auto& group : handlerGroups_)
        group->RegisterHandlers(handlers_);
}

CServiceServer::CServiceServer(RequestLimits limits) : CServiceServer(ServerOptions{.limits = limits}) {}

CServiceServer::~CServiceServer()
{
    // The jobs call into this object: stop them before its members go. A stopped object's
    // waits end within a second.
    Stop();
    // Waits at most 300 times 10 ms, about 3 seconds. The count covers connection tasks too, which
    // internalJobs_ leaves out.
    for (int i = 0; i < 300 && CountServiceTasks(this, false) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Start registered this object, and the pointer must not outlast it.
    SetServerService(nullptr);
}

int CServiceServer::Start(const std::wstring& bindAddress)
{
    // Without the lock two starts at once could both find the service stopped and go on to listen.
    const std::lock_guard lock(startLock_);
    if (IsRunning())
        return 1;
    // The standing jobs loop while IsRunning() holds. One left from the last run would see the new
    // run as its own and work on beside its successor.
    if (!WaitForPreviousJobs()) {
        WriteLog(L"*** ERROR *** Billing service jobs of the last run still busy");
        return 0;
    }
    // Makes the first pass of the discovery job bind its sockets without waiting for an address
    // change.
    rebind_.exchange(1);
    const auto port = static_cast<uint16_t>(port_);
    // UDP is checked here as well, because the discovery job binds its sockets only later, when it
    // can no longer make the start fail.
    if (GetPortOwnerPid(port, true) != 0 || GetPortOwnerPid(port, false) != 0)
        return 0;
    WriteLog(L"Listen at TCP/UDP port %d", port_);
    if (!CServiceBasic::Start(bindAddress, port_, false))
        return 0;
    SetServerService(this);
    // The jobs are posted after the base start, since they would end at once while IsRunning() is
    // false. One that cannot be posted is logged, and the start still counts as done.
    PostInternalJob(TASK_DISCOVERY_RESPONDER);
    PostInternalJob(TASK_ADDRESS_WATCHER);
    PostInternalJob(TASK_SESSION_EXPIRY);
    return 1;
}

bool CServiceServer::WaitForPreviousJobs() const
{
    const auto deadline = std::chrono::steady_clock::now() + kPreviousJobsWait;
    while (internalJobs_.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPreviousJobsPoll);
    }
    return true;
}

void CServiceServer::PostInternalJob(int taskId)
{
    // Counted before posting, because the job may run and count itself down before PostTask
    // returns.
    ++internalJobs_;
    if (PostTask(taskId) < 0) {
        --internalJobs_;
        WriteLog(L"*** ERROR *** Billing service job %d not started", taskId);
    }
}

void CServiceServer::OnTask(WorkerTaskInfo* task)
{
    if (task == nullptr)
        return;
    if (task->taskId == TASK_CONNECTION) {
        if (task->socket != platform::kInvalidSocket)
            ServeConnection(*task);
        return;
    }
    // Counted down however the job ends, so that the next start sees it gone.
    struct JobCount {
        std::atomic<int>& count;
        ~JobCount() { --count; }
    } counted{internalJobs_};
    switch (task->taskId) {
    case TASK_DISCOVERY_RESPONDER:
        RunDiscoveryResponder();
        break;
    case TASK_ADDRESS_WATCHER:
        (void)WatchAddressChanges();
        break;
    case TASK_SESSION_EXPIRY:
        (void)WatchSessionExpiry(*task);
        break;
    default:
        break;
    }
}

int CServiceServer::EndPcSession(const std::wstring& address)
{
    // The operator entry goes before the session in the database. Dispatch looks operators up by
    // the same address text, so later requests from that PC no longer find one.
    operators_.Close(address);
    return PcEndSession(g_localDB, address);
}

void CServiceServer::RequestRebind()
{
    // The flag is set before the wake-up is written. In the other order the discovery job could
    // wake, find the flag still 0 and go back to waiting.
    rebind_.exchange(1);
    const uint64_t one = 1;
    if (rebindWake_.valid())
        (void)::write(rebindWake_.get(), &one, sizeof one);
}

int CServiceServer::BindDiscoverySockets(DiscoveryResponder& responder)
{
    // The event is emptied before the flag is taken. A request that falls between the two costs
    // one extra pass; the other way round its wake-up could be swallowed. One read clears the
    // whole count, so three requests in a row lead to one bind.
    if (rebindWake_.valid()) {
        uint64_t count = 0;
        (void)::read(rebindWake_.get(), &count, sizeof count);
    }
    // With no new request the sockets stay as they are. The result is then 1 or 0, and only a
    // negative one ends the discovery job.
    if (rebind_.exchange(0) == 0)
        return responder.SocketCount() > 0 ? 1 : 0;
    const std::shared_ptr<platform::AddressSource> source =
        addresses_ ? addresses_ : platform::LocalAddressSource().get();
    return responder.Bind(source->Ipv4Addresses());
}

void CServiceServer::RunDiscoveryResponder()
{
    DiscoveryResponder responder(static_cast<uint16_t>(port_));
    // Each wait is limited by jobWaitStep_, so a stop is noticed even when no packet and no
    // address change comes.
    while (IsRunning()) {
        if (BindDiscoverySockets(responder) < 0) {
            WriteLog(L"Udp %d service startup error %d", port_, platform::GetLastError());
            g_serviceControl.ReportPortConflict(port_, L"Udp service startup error");
            break;
        }
        // Without a socket the wait is for the next address change alone.
        if (!responder.Serve(rebindWake_.get(), jobWaitStep_))
            break;
    }
    responder.Close();
}

int CServiceServer::WatchAddressChanges()
{
    const std::unique_ptr<AddressChangeSubscription> changes = addressChanges_->Subscribe();
    if (!changes) {
        WriteLog(L"NotifyAddrChange error...%d", platform::GetLastError());
        return 0;
    }
    // A change between the start and the subscription would be missed otherwise.
    RequestRebind();
    // The watcher only asks for a rebind and leaves the sockets to the discovery job, which
    // therefore needs no lock for them. When the watch fails, this job ends and discovery goes on
    // with the sockets it has.
    while (IsRunning()) {
        switch (changes->Wait(jobWaitStep_)) {
        case AddressChange::Changed:
            RequestRebind();
            WriteLog(L"IP changed notification");
            break;
        case AddressChange::Quiet:
            break;
        case AddressChange::Failed:
            WriteLog(L"NotifyAddrChange error...%d", platform::GetLastError());
            return 0;
        }
    }
    return 1;
}

void CServiceServer::ServeConnection(WorkerTaskInfo& task)
{
    // One deadline covers the whole line, so a peer that sends it byte by byte gains no time.
    const Deadline lineDeadline = std::chrono::steady_clock::now() + limits_.requestLine;

    if (IsRunning() && task.state.load() == TaskState::Busy) {
        std::array<char, kRequestLineSize> buffer{};
        if (ReadLine(this, task.socket, buffer.data(), kRequestLineSize, lineDeadline)) {
            const std::string_view line = LineIn(buffer);
            if (line.ends_with("\r\n")) {
                Dispatch(task, line);
            } else {
                // Carrying out the first part of a cut line would store cut texts.
                WriteLog(L"Request line from %s too long", PeerText(task.peerAddress));
                ReplyWriter(task.socket).Send(BuildErrorReply(kLineTooLongMessage));
            }
        }
    }
    // Reached whether the line was answered, refused as too long or never came.
    FinishConnection(task, limits_.finalReceive);
}

void CServiceServer::Dispatch(const WorkerTaskInfo& task, std::string_view line)
{
    ReplyWriter reply(task.socket);
    const std::optional<CommandWord> word = MatchCommandWord(line);
    if (!word) {
        reply.Send(kVersionErrorReply);
        return;
    }
    RequestContext context(*this, task.socket, task.peerAddress, *word, ExtractArgumentText(line, *word));
    // The operator is found by the peer's address, not by anything in the request, and must be set
    // before MayRun asks for it.
    context.SetOperator(operators_.Find(PeerText(task.peerAddress)));
    // Permission comes before the handler lookup, so a caller without it gets the same refusal
    // whether or not the command has a handler.
    if (!MayRun(*word, context.Operator(), context.ArgumentText())) {
        reply.Send(BuildErrorReply(Translate(std::wstring(kNoPermissionMessage))));
        return;
    }
    const CommandHandler* handler = handlers_.Find(*word);
    if (handler == nullptr) {
        reply.Send(BuildErrorReply(kNotAvailableMessage));
        return;
    }
    // Declared outside the branch so that the snapshot lasts through the handler call. The reply
    // gets its address to end it before sending, so that a slow receiver does not keep it open.
    std::optional<ReadSnapshot> reads;
    if (ReadsOnly(*word)) {
        reads.emplace(g_localDB);
        context.Reply().EndBeforeSending(&*reads);
    }
    // A handler's exception ends only its own request. No reply is sent from the catch, and
    // ServeConnection still finishes the connection.
    try {
        (*handler)(context);
    } catch (const std::exception& error) {
        WriteLog(L"Request %s from %s failed: %s", CommandWordText(*word), PeerText(task.peerAddress),
                 error.what());
    }
}

bool CServiceServer::ConfigureListener(platform::SocketHandle listener)
{
    // Set on the listener because accepted TCP sockets take over its buffer size.
    return platform::SetReceiveBuffer(listener, kReceiveBufferSize);
}
