#include "framework/ServiceBasic.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/Log.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A burst of PCs connecting at once must not overflow the queue: Linux drops the handshakes
// of a full queue, and the peers retry only after a second or more.
constexpr int kListenBacklog = SOMAXCONN;
constexpr milliseconds kWaitStep{1000};
// An accept error that passes by itself (out of descriptors, say) is retried after this pause.
constexpr milliseconds kAcceptBackoff{100};
// A flood of refused connections writes one log line in this time.
constexpr std::chrono::seconds kRefusalLogInterval{10};
// How long a line ended by a CR at the end of what had arrived waits for the LF that may follow.
constexpr milliseconds kSplitLineEndWait{200};
constexpr int kStopPolls = 150;
constexpr milliseconds kStopPollStep{10};

bool Runs(const CServiceBasic* service)
{
    return !service || service->IsRunning();
}

// Whether the wait before the next try may go on: false once the deadline has passed.
bool WaitStep(platform::SocketHandle socket, Deadline deadline)
{
    milliseconds step = kWaitStep;
    if (deadline != kNoDeadline) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return false;
        step = std::min(step, left);
    }
    // Readable, an error condition or a step without news: the next recv tells which.
    (void)platform::WaitReadable(socket, step);
    return true;
}

enum class Arrival { Received, Stopped, Expired };

// One recv as soon as the socket has something: tried at once, then after waits of at most a
// second that check the stop and the deadline. Received: count holds the recv's result
// (bytes, 0 at end of file, -1 on an error).
Arrival ReceiveWhenReady(const CServiceBasic* service, platform::SocketHandle socket, char* buffer,
                         size_t length, int flags, Deadline deadline, ptrdiff_t& count)
{
    while (Runs(service)) {
        count = platform::ReceiveBytes(socket, buffer, length, flags | MSG_DONTWAIT);
        const uint32_t error = platform::GetLastError();
        if (count >= 0 || (error != EAGAIN && error != EWOULDBLOCK))
            return Arrival::Received;
        if (!WaitStep(socket, deadline))
            return Arrival::Expired;
    }
    return Arrival::Stopped;
}

// Takes bytes that a peek has shown off the socket, into the same place of the buffer.
bool Consume(platform::SocketHandle socket, char* buffer, int count)
{
    for (int taken = 0; taken < count;) {
        const ptrdiff_t received = platform::ReceiveBytes(socket, buffer + taken, count - taken, 0);
        if (received <= 0)
            return false;
        taken += static_cast<int>(received);
    }
    return true;
}

// A CR LF split between two arrivals is one line end: swallow the LF when it comes soon.
void SwallowSplitLineFeed(const CServiceBasic* service, platform::SocketHandle socket, Deadline deadline)
{
    char next = 0;
    ptrdiff_t count = 0;
    const Deadline limit = std::min(deadline, steady_clock::now() + kSplitLineEndWait);
    if (ReceiveWhenReady(service, socket, &next, 1, MSG_PEEK, limit, count) == Arrival::Received &&
        count == 1 && next == '\n')
        (void)Consume(socket, &next, 1);
}

int ReceiveFlagBits(ReceiveFlags flags)
{
    return flags == ReceiveFlags::Peek ? MSG_PEEK : 0;
}

} // namespace

CServiceBasic::CServiceBasic() : programFolder_(GetExeFolder()) {}

CServiceBasic::~CServiceBasic()
{
    Stop();
}

bool CServiceBasic::Start(const std::wstring& bindAddress, int port, [[maybe_unused]] bool reuseAddress)
{
    const std::lock_guard lock(control_);
    if (IsRunning())
        return true;
    if (port == 0) {
        port_ = 0;
        running_.store(true, std::memory_order_release);
        if (PostTask(TASK_CONNECTION) >= 0)
            return true;
        running_.store(false, std::memory_order_release);
        return false;
    }
    if (port < 0 || port > 65535) {
        platform::SetLastError(EINVAL);
        return false;
    }
    const auto address = platform::ParseIpv4(platform::ToUtf8(bindAddress), static_cast<uint16_t>(port));
    if (!address)
        return false;
    // Always SO_REUSEADDR: otherwise the connections this listener closed, lingering in
    // TIME_WAIT, would keep a restart right after a stop from binding the port.
    // The accept thread waits in its epoll set with the waiting connections; Stop's shutdown
    // of the listener wakes it.
    listenSocket_ = platform::ListenTcp(*address, true, kListenBacklog);
    if (!listenSocket_)
        return false;
    // Made here, so that a start that cannot have its wait fails at once.
    auto pending = std::make_shared<PendingConnections>(
        listenSocket_.get(), admission_.lineLimit,
        [this](platform::Socket socket, const sockaddr_in& peer) { HandOn(std::move(socket), peer); });
    // Accepted connections take these options over from the listener: none is set per connection.
    if (!pending->Valid() || !platform::SetConnectionOptions(listenSocket_.get()) ||
        !ConfigureListener(listenSocket_.get())) {
        listenSocket_.reset();
        return false;
    }
    port_ = port;
    bindAddress_ = bindAddress;
    running_.store(true, std::memory_order_release);
    {
        const std::lock_guard guard(pendingLock_);
        pending_ = pending;
    }
    acceptThread_ = std::thread(&CServiceBasic::AcceptLoop, this, std::move(pending));
    return true;
}

bool CServiceBasic::Stop()
{
    const std::lock_guard lock(control_);
    if (!IsRunning())
        return true;
    running_.store(false, std::memory_order_release);
    OnStopping();
    if (acceptThread_.joinable()) {
        // Wakes the accept thread's accept at once; it sees the cleared flag and ends.
        platform::ShutdownSocket(listenSocket_.get());
        acceptThread_.join();
        listenSocket_.reset();
        // The connections that still wait for their peers are closed.
        const std::lock_guard guard(pendingLock_);
        pending_.reset();
    } else {
        for (int i = 0; i < kStopPolls && CountServiceTasks(this, false) > 0; ++i)
            std::this_thread::sleep_for(kStopPollStep);
    }
    return true;
}

int CServiceBasic::PostTask(int taskId)
{
    WorkerTaskInfo task;
    task.service = this;
    task.taskId = taskId;
    return PostWorkerTask(task);
}

void CServiceBasic::SetAdmission(const ConnectionAdmission& admission)
{
    const std::lock_guard lock(control_);
    admission_ = admission;
}

void CServiceBasic::FinishConnection(WorkerTaskInfo& task, std::chrono::milliseconds limit)
{
    platform::ShutdownSend(task.socket);
    std::shared_ptr<PendingConnections> pending;
    {
        const std::lock_guard guard(pendingLock_);
        pending = pending_;
    }
    if (!pending || !IsRunning())
        return; // the pool closes it
    pending->Linger(platform::Socket(std::exchange(task.socket, platform::kInvalidSocket)), task.peerAddress,
                    steady_clock::now() + limit);
}

void CServiceBasic::AcceptLoop(std::shared_ptr<PendingConnections> pending)
{
    bool failing = false;
    while (IsRunning()) {
        if (pending->Wait(kWaitStep) && !AcceptWaiting(*pending, failing))
            return;
    }
}

bool CServiceBasic::AcceptWaiting(PendingConnections& pending, bool& failing)
{
    for (;;) {
        if (!IsRunning())
            return false;
        platform::Accepted accepted = platform::AcceptConnection(listenSocket_.get());
        switch (accepted.result) {
        case platform::AcceptResult::Accepted:
            failing = false;
            break;
        case platform::AcceptResult::NoConnection:
            return true;
        case platform::AcceptResult::Aborted:
            continue;
        case platform::AcceptResult::Failed:
            // Only a stop ends the loop: out of descriptors, say, is retried after a pause.
            if (!IsRunning())
                return false;
            if (!failing)
                WriteLog(L"Accept on port %d failed: %s", port_, GetErrorText(platform::GetLastError()));
            failing = true;
            std::this_thread::sleep_for(kAcceptBackoff);
            return true;
        }
        if (!Admit(pending, accepted.peer.sin_addr))
            continue; // closed at once
        if (admission_.firstLineWait.count() > 0)
            pending.Add(std::move(accepted.socket), accepted.peer,
                        steady_clock::now() + admission_.firstLineWait);
        else
            HandOn(std::move(accepted.socket), accepted.peer);
        // One connection a wake: a listener with more waiting ends the next wait at once, and a
        // lone connection costs no accept that finds nothing.
        return true;
    }
}

void CServiceBasic::HandOn(platform::Socket socket, const sockaddr_in& peer)
{
    WorkerTaskInfo task;
    task.socket = socket.get();
    task.peerAddress = peer;
    task.service = this;
    task.taskId = TASK_CONNECTION;
    // A stop ends the wait for a free slot, so Stop's join stays short.
    if (PostWorkerTask(task, &running_) >= 0) {
        (void)socket.release(); // the pool closes it when the job ends
        return;
    }
    platform::ShutdownSocket(socket.get());
}

bool CServiceBasic::Admit(PendingConnections& pending, const in_addr& address)
{
    if (admission_.perAddress <= 0)
        return true;
    int open = pending.Count(address) + CountServiceConnections(this, address);
    if (open >= admission_.perAddress) {
        // The closes of answered connections may still wait for the loop's look while it was
        // accepting: they are taken first, so that a client sending one request after the
        // other is not refused for connections it has closed.
        (void)pending.Wait(milliseconds(0));
        open = pending.Count(address) + CountServiceConnections(this, address);
    }
    if (open < admission_.perAddress)
        return true;
    const auto now = steady_clock::now();
    if (now - lastRefusalLog_ >= kRefusalLogInterval) {
        lastRefusalLog_ = now;
        WriteLog(L"*** ERROR *** Connection from %s refused: it holds %d connections",
                 platform::FromUtf8(platform::AddressText(address)), open);
    }
    return false;
}

bool CServiceBasic::ReadLine(const CServiceBasic* service, platform::SocketHandle socket, char* buffer,
                             int size, Deadline deadline)
{
    if (!buffer || size < 3)
        return false;
    std::memset(buffer, 0, static_cast<size_t>(size));
    const int room = size - 3; // "\r\n" and the terminator
    for (int used = 0; used < room;) {
        char* const peeked = buffer + used;
        ptrdiff_t count = 0;
        if (ReceiveWhenReady(service, socket, peeked, static_cast<size_t>(room - used), MSG_PEEK, deadline,
                             count) != Arrival::Received ||
            count <= 0)
            return false;
        auto* end = static_cast<char*>(std::memchr(peeked, '\n', static_cast<size_t>(count)));
        if (!end)
            end = static_cast<char*>(std::memchr(peeked, '\r', static_cast<size_t>(count)));
        if (!end) {
            if (!Consume(socket, peeked, static_cast<int>(count)))
                return false;
            used += static_cast<int>(count);
            continue;
        }
        const int take = static_cast<int>(end - peeked) + 1;
        const bool crEndsArrival = *end == '\r' && take == count;
        if (!Consume(socket, peeked, take))
            return false;
        int length = used + take - 1;
        if (*end == '\n' && length > 0 && buffer[length - 1] == '\r')
            --length;
        std::memset(buffer + length, 0, static_cast<size_t>(size - length));
        std::memcpy(buffer + length, "\r\n", 2);
        if (crEndsArrival)
            SwallowSplitLineFeed(service, socket, deadline);
        return true;
    }
    return Runs(service);
}

bool CServiceBasic::Receive(ReceiveFlags flags, const CServiceBasic* service, platform::SocketHandle socket,
                            char* buffer, int& size, Deadline deadline)
{
    if (!buffer || size <= 0)
        return false;
    for (int received = 0;;) {
        ptrdiff_t count = 0;
        if (ReceiveWhenReady(service, socket, buffer + received, static_cast<size_t>(size - received),
                             ReceiveFlagBits(flags), deadline, count) != Arrival::Received)
            return false;
        if (count <= 0) {
            size = count == 0 ? 0 : -1;
            return false;
        }
        received += static_cast<int>(count);
        if (flags != ReceiveFlags::WaitAll) {
            size = received;
            return true;
        }
        if (received == size)
            return true;
    }
}

int WaitForSocket(int seconds, platform::SocketHandle socket)
{
    return platform::WaitReadable(socket, std::chrono::seconds(std::max(seconds, 0)));
}

bool SendData(platform::SocketHandle socket, int length, const char* bytes)
{
    if (length < 0 || (!bytes && length > 0))
        return false;
    return platform::SendBytes(socket, bytes, static_cast<size_t>(length)) == length;
}

bool SendText(platform::SocketHandle socket, const char* text)
{
    return text && SendData(socket, static_cast<int>(std::strlen(text)), text);
}

bool ConnectSocket(const std::wstring& host, platform::SocketHandle socket, int port,
                   const CServiceBasic* service)
{
    if (port <= 0 || port > 65535) {
        platform::SetLastError(EINVAL);
        return false;
    }
    const auto address = platform::ResolveIpv4(platform::ToAnsi(host), static_cast<uint16_t>(port));
    if (!address)
        return false;
    if (!platform::ConnectWithTimeout(socket, *address, kConnectTimeout,
                                      service ? &service->RunningFlag() : nullptr))
        return false;
    return platform::SetConnectionOptions(socket);
}
