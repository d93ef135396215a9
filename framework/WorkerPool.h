#pragma once
// The process-wide pool of worker threads. A job is a WorkerTaskInfo placed in one slot of
// g_workerTasks; worker thread i alone serves slot i and calls the job's service's OnTask with
// it. The pool starts with 10 threads and grows by 10 (up to kWorkerSlotCount) while every slot is busy
// and the working set stays below its limit. Idle workers sleep until a job is posted.
#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Socket.h"

class CServiceBasic;

// Task id of an accepted connection (and of the start job of an object without a listener);
// the service classes number their internal jobs from 101.
inline constexpr int TASK_CONNECTION = 0;

// Each PC's and console's push channel holds one slot for as long as it is open: 1 500 PCs, the
// service's own long jobs and the short requests beside them must all fit.
inline constexpr int kWorkerSlotCount = 2048;
inline constexpr int kWorkerStartThreads = 10;
inline constexpr int kWorkerGrowthStep = 10;
// The pool stops growing once the resident size exceeds 1.6 GiB.
inline constexpr uint64_t kWorkerWorkingSetLimit = 1717986918;

enum class TaskState : int { Free = 0, Busy = 2 };

struct WorkerTaskInfo {
    // Written under the pool lock; atomic so that the slot's worker and the counters may look
    // at it at any time.
    std::atomic<TaskState> state{TaskState::Free};
    // The connection the job serves; the pool closes it when OnTask returns. -1 for none.
    platform::SocketHandle socket = platform::kInvalidSocket;
    // The peer of an accepted connection, all zero for other jobs.
    sockaddr_in peerAddress{};
    CServiceBasic* service = nullptr;
    int taskId = TASK_CONNECTION;

    WorkerTaskInfo() = default;
    WorkerTaskInfo(const WorkerTaskInfo& other) { *this = other; }
    WorkerTaskInfo& operator=(const WorkerTaskInfo& other);
};

extern WorkerTaskInfo g_workerTasks[kWorkerSlotCount];

// Starts the pool the first time (later calls do nothing); also raises the descriptor limit.
bool StartWorkerPool();
// Copies the task into the first free slot and returns its index; -1 when the task names no
// service or the pool does not run. With every slot busy and no room to grow, the poster
// waits for a slot; it gives up (-1) only when the pool stops or keepWaiting (when given)
// turns false.
[[nodiscard]] int PostWorkerTask(const WorkerTaskInfo& task, const std::atomic<bool>* keepWaiting = nullptr);
// Stops the pool for good: idle workers end at once, busy ones when their job returns; all are
// waited for together up to 2 s, and a job that has not ended by then keeps its thread,
// which is left to finish on its own (threads are never killed).
bool StopWorkerPool();

// Busy slots of the service (of any service when null); with distinct, jobs whose peer
// address was already counted for that service count once.
[[nodiscard]] int CountServiceTasks(const CServiceBasic* service, bool distinct);
// Busy slots of the service whose peer has the given IPv4 address.
[[nodiscard]] int CountServiceConnections(const CServiceBasic* service, const in_addr& address);
// CountServiceConnections of the billing service object.
[[nodiscard]] int CountServerConnections(const in_addr& address);
// The billing service object registers itself here (null to unregister).
void SetServerService(const CServiceBasic* service);

// The number of running worker threads.
[[nodiscard]] int CountWorkerThreads();

// The resident size in bytes; replaceable for tests (null restores /proc/self/statm).
using WorkingSetProbe = std::function<uint64_t()>;
void SetWorkingSetProbe(WorkingSetProbe probe);
