#include "billing/ServiceServer.h"

#include <array>
#include <exception>
#include <thread>

#include "billing/DataCommands.h"
#include "billing/RecordDataCommands.h"
#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "framework/Log.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kRequestLineSize = 4096;
constexpr int kReceiveBufferSize = 16400;
constexpr int kFinalReceiveSize = 1024;

constexpr std::wstring_view kLineTooLongMessage = L"Request line too long.";
constexpr std::wstring_view kNotAvailableMessage = L"Command not available.";

std::wstring PeerText(const sockaddr_in& peer)
{
    return platform::FromUtf8(platform::AddressText(peer.sin_addr));
}

// The line's bytes: the buffer starts zeroed and a line may hold NUL bytes, so it ends after
// the last non-zero byte.
std::string_view LineIn(const std::array<char, kRequestLineSize>& buffer)
{
    size_t length = buffer.size();
    while (length > 0 && buffer[length - 1] == '\0')
        --length;
    return {buffer.data(), length};
}

} // namespace

CServiceServer::CServiceServer(RequestLimits limits) : m_limits(limits)
{
    m_handlerGroups.push_back(std::make_unique<DataCommands>());
    AddRecordDataCommands(m_handlerGroups);
    for (const auto& group : m_handlerGroups)
        group->RegisterHandlers(m_handlers);
}

CServiceServer::~CServiceServer()
{
    // The jobs call into this object: stop them before its members go. A stopped object's
    // waits end within a second.
    Stop();
    for (int i = 0; i < 300 && CountServiceTasks(this, false) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CServiceServer::OnTask(WorkerTaskInfo* task)
{
    if (task != nullptr && task->taskId == TASK_CONNECTION && task->socket != platform::kInvalidSocket)
        ServeConnection(*task);
}

void CServiceServer::ServeConnection(WorkerTaskInfo& task)
{
    const Deadline lineDeadline = std::chrono::steady_clock::now() + m_limits.requestLine;
    // TCP_NODELAY is set by the accept loop.
    platform::SetReceiveBuffer(task.socket, kReceiveBufferSize);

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
    FinishConnection(task.socket);
}

void CServiceServer::Dispatch(const WorkerTaskInfo& task, std::string_view line)
{
    ReplyWriter reply(task.socket);
    const std::optional<CommandWord> word = MatchCommandWord(line);
    if (!word) {
        reply.Send(kVersionErrorReply);
        return;
    }
    const CommandHandler* handler = m_handlers.Find(*word);
    if (handler == nullptr) {
        reply.Send(BuildErrorReply(kNotAvailableMessage));
        return;
    }
    RequestContext context(*this, task.socket, task.peerAddress, *word, ExtractArgumentText(line, *word));
    try {
        (*handler)(context);
    } catch (const std::exception& error) {
        WriteLog(L"Request %s from %s failed: %s", CommandWordText(*word), PeerText(task.peerAddress), error.what());
    }
}

// Half-closes, then waits a bounded time for the peer's close so that the reply is not cut off
// by a reset; the pool closes the socket.
void CServiceServer::FinishConnection(platform::SocketHandle socket) const
{
    platform::ShutdownSend(socket);
    std::array<char, kFinalReceiveSize> rest{};
    int size = kFinalReceiveSize;
    (void)Receive(ReceiveFlags::None, this, socket, rest.data(), size,
                  std::chrono::steady_clock::now() + m_limits.finalReceive);
}
