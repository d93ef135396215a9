#pragma once
// The base of every network object: an optional listening TCP socket with its accept thread,
// whose connections and internal jobs all run on the worker pool, and the blocking socket
// functions every protocol reads and writes with. Every wait is cut into steps of at most one
// second that check the object's running flag, so a stop takes effect within a second.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/PendingConnections.h"
#include "framework/WorkerPool.h"
#include "platform/Socket.h"

// How CServiceBasic::Receive reads.
enum class ReceiveFlags {
    None,    // one recv of up to the asked size
    Peek,    // the same, leaving the bytes on the socket
    WaitAll, // exactly the asked size
};

// A point in time after which a read gives up; kNoDeadline waits as long as the object runs.
using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// A connect gives up after this long (or at once when the object stops).
inline constexpr std::chrono::seconds kConnectTimeout{10};

// How the accept loop admits connections; the defaults hand each one to a worker at once.
struct ConnectionAdmission {
    // Connections one source address may hold open at once; 0: no limit.
    int perAddress = 0;
    // Above 0: a connection waits without a worker for its first line (of at most lineLimit
    // bytes), this long at most; for protocols whose peer speaks first.
    std::chrono::milliseconds firstLineWait{0};
    size_t lineLimit = 4096;
};

class CServiceBasic {
public:
    CServiceBasic();
    // Stops the object. Jobs still running call into the derived object, so a derived class
    // whose jobs outlive Stop waits for them (CountServiceTasks) in its own destructor.
    virtual ~CServiceBasic();
    CServiceBasic(const CServiceBasic&) = delete;
    CServiceBasic& operator=(const CServiceBasic&) = delete;

    // Port 0: runs without a listener and posts one TASK_CONNECTION job without a socket.
    // Otherwise binds, listens and starts the accept thread. True when it runs (also when it
    // already ran); false when binding failed. A port another socket listens on always fails:
    // reuseAddress is kept for callers, and Linux's SO_REUSEADDR, set in any case, only allows
    // a port whose old connections still linger to be bound again.
    bool Start(const std::wstring& bindAddress, int port, bool reuseAddress);
    // Clears the running flag, closes the listener and ends the accept thread. An object
    // without a listener also waits up to 1.5 s for its jobs to end.
    bool Stop();
    // Posts a job of this object without a socket; the slot index or -1.
    int PostTask(int taskId);
    // Takes effect with the next Start.
    void SetAdmission(const ConnectionAdmission& admission);
    // Ends the job's part in its connection, whose answer went out: the sending side is shut
    // and the accept loop waits up to the limit for the peer's close, without a worker, so that
    // the answer is not cut off by a reset. The task no longer holds the socket.
    void FinishConnection(WorkerTaskInfo& task, std::chrono::milliseconds limit);

    // Runs one job in a worker thread; a job that loops checks IsRunning() at least every second.
    virtual void OnTask(WorkerTaskInfo* task) = 0;

    [[nodiscard]] bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    [[nodiscard]] int GetPort() const { return port_; }
    [[nodiscard]] const std::wstring& GetBindAddress() const { return bindAddress_; }
    [[nodiscard]] const std::wstring& GetProgramFolder() const { return programFolder_; }
    // The running flag itself, for waits of the platform layer (connect).
    [[nodiscard]] const std::atomic<bool>& RunningFlag() const { return running_; }

    // Reads one text line into the buffer (zero-terminated): true with the line ending in
    // "\r\n" (for a line ended by CR LF, LF or CR alike), or true with the first size - 3
    // bytes and no "\r\n" when the line does not fit (the rest comes with the next call).
    // False on close, error, stop of the service, or when the deadline passes.
    [[nodiscard]] static bool ReadLine(const CServiceBasic* service, platform::SocketHandle socket,
                                       char* buffer, int size, Deadline deadline = kNoDeadline);
    // WaitAll: reads exactly size bytes; false with size 0 when the peer closed first, size
    // -1 on an error. Otherwise one recv of up to size bytes: size = the count read; false
    // with size 0 at end of file, -1 on an error. A stop or the deadline gives false and
    // leaves size alone.
    [[nodiscard]] static bool Receive(ReceiveFlags flags, const CServiceBasic* service,
                                      platform::SocketHandle socket, char* buffer, int& size,
                                      Deadline deadline = kNoDeadline);

protected:
    // Called by Stop once the running flag is clear, so that the object's own waits end now.
    virtual void OnStopping() {}
    // Sets further options of the listener, which its connections take over; false fails the start.
    virtual bool ConfigureListener([[maybe_unused]] platform::SocketHandle listener) { return true; }

private:
    void AcceptLoop(std::shared_ptr<PendingConnections> pending);
    // Accepts the next connection that waits on the listener (refused ones do not count); false
    // when the loop should end.
    [[nodiscard]] bool AcceptWaiting(PendingConnections& pending, bool& failing);
    void HandOn(platform::Socket socket, const sockaddr_in& peer);
    // Whether the address may open another connection: it holds fewer than the limit, waiting
    // or served, once the closes that arrived are taken (a refusal is logged at most every few
    // seconds).
    [[nodiscard]] bool Admit(PendingConnections& pending, const in_addr& address);

    std::wstring bindAddress_ = L"0.0.0.0";
    platform::Socket listenSocket_;
    int port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> running_{false};
    std::wstring programFolder_;
    std::mutex control_; // Start and Stop may come from different threads
    ConnectionAdmission admission_;
    std::chrono::steady_clock::time_point lastRefusalLog_{};
    // The accept loop's wait, shared with the jobs that hand their connections back to it.
    std::mutex pendingLock_;
    std::shared_ptr<PendingConnections> pending_;
};

// Waits up to the given seconds for the socket: 1 readable (also a closed connection), 0 time
// out, -1 an error condition only.
[[nodiscard]] int WaitForSocket(int seconds, platform::SocketHandle socket);
// One send of the whole block; true only when every byte went out.
bool SendData(platform::SocketHandle socket, int length, const char* bytes);
// SendData of a zero-terminated text without its terminator.
bool SendText(platform::SocketHandle socket, const char* text);
// Connects a TCP socket the caller created to the host (dotted address or name) and port,
// with TCP_NODELAY and keep-alive. Gives up after kConnectTimeout, or within a second when
// the given service stops.
[[nodiscard]] bool ConnectSocket(const std::wstring& host, platform::SocketHandle socket, int port,
                                 const CServiceBasic* service = nullptr);
