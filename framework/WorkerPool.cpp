#include "framework/WorkerPool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "framework/CrashHandler.h"
#include "framework/Log.h"
#include "framework/ServiceBasic.h"

WorkerTaskInfo g_workerTasks[kWorkerSlotCount];

WorkerTaskInfo& WorkerTaskInfo::operator=(const WorkerTaskInfo& other)
{
    state.store(other.state.load(std::memory_order_relaxed), std::memory_order_relaxed);
    socket = other.socket;
    peerAddress = other.peerAddress;
    service = other.service;
    taskId = other.taskId;
    return *this;
}

namespace {

// Small stacks so that every slot can have its thread.
constexpr size_t kWorkerStackSize = 256 * 1024;
// A poster that found no free slot looks again this often (the working set may have shrunk).
constexpr std::chrono::milliseconds kPostRetry{10};
constexpr std::chrono::milliseconds kStopWait{2000};

struct Pool {
    std::mutex lock;
    std::condition_variable wake[kWorkerSlotCount]; // one per worker: a post wakes only its worker
    std::condition_variable slotFreed;
    std::condition_variable threadEnded;
    pthread_t threads[kWorkerSlotCount] = {};
    bool ended[kWorkerSlotCount] = {};
    bool started = false;
    std::atomic<bool> running{false};
    std::atomic<int> threadCount{0};
    // Every slot below it is busy (under the lock): a post looks from here, so that the slots
    // held by long-lived channels are not looked at again for every request.
    int firstMaybeFree = 0;
    std::atomic<const CServiceBasic*> server{nullptr};
    // The busy slots of each service and peer address (under the lock), so that counting the
    // connections of an address need not look at every slot.
    std::map<std::pair<const CServiceBasic*, in_addr_t>, int> busyByPeer;
    WorkingSetProbe probe;
};

std::pair<const CServiceBasic*, in_addr_t> PeerKey(const WorkerTaskInfo& slot)
{
    return {slot.service, slot.peerAddress.sin_addr.s_addr};
}

// Never destroyed: worker threads may still wait on its members while the process exits.
Pool& ThePool()
{
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* const pool = ::new (static_cast<void*>(storage)) Pool();
    return *pool;
}

uint64_t ResidentBytes()
{
    FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return 0;
    unsigned long long total = 0;
    unsigned long long resident = 0;
    const int fields = std::fscanf(file, "%llu %llu", &total, &resident);
    std::fclose(file);
    return fields == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

uint64_t WorkingSet(Pool& pool)
{
    return pool.probe ? pool.probe() : ResidentBytes();
}

void ClearSlot(WorkerTaskInfo& slot)
{
    slot.socket = platform::kInvalidSocket;
    slot.peerAddress = sockaddr_in{};
    slot.service = nullptr;
    slot.taskId = TASK_CONNECTION;
    slot.state.store(TaskState::Free, std::memory_order_release);
}

void RunJob(WorkerTaskInfo& slot)
{
    try {
        slot.service->OnTask(&slot);
    } catch (const std::exception& error) {
        WriteLog(L"Worker job %d failed: %s", slot.taskId, error.what());
    } catch (...) {
        WriteLog(L"Worker job %d failed", slot.taskId);
    }
}

void* WorkerMain(void* argument)
{
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    InstallThreadCrashStack();
    Pool& pool = ThePool();
    WorkerTaskInfo& slot = g_workerTasks[index];
    std::unique_lock lock(pool.lock);
    for (;;) {
        pool.wake[index].wait(lock, [&] {
            return !pool.running.load(std::memory_order_relaxed) ||
                   slot.state.load(std::memory_order_relaxed) == TaskState::Busy;
        });
        const bool busy = slot.state.load(std::memory_order_relaxed) == TaskState::Busy;
        if (busy && pool.running.load(std::memory_order_relaxed)) {
            lock.unlock();
            RunJob(slot);
            lock.lock();
        }
        // A job that the stop overtook is dropped; its connection is closed all the same.
        if (busy) {
            const platform::Socket connection(slot.socket);
            if (const auto count = pool.busyByPeer.find(PeerKey(slot));
                count != pool.busyByPeer.end() && --count->second <= 0)
                pool.busyByPeer.erase(count);
            ClearSlot(slot);
            pool.firstMaybeFree = std::min(pool.firstMaybeFree, index);
            pool.slotFreed.notify_all();
        }
        if (!pool.running.load(std::memory_order_relaxed))
            break;
    }
    pool.ended[index] = true;
    pool.threadEnded.notify_all();
    return nullptr;
}

// Starts threads for slots [count, target); the number of threads running afterwards.
int StartThreads(Pool& pool, int count, int target)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWorkerStackSize);
    for (; count < target; ++count) {
        pool.ended[count] = false;
        if (pthread_create(&pool.threads[count], &attributes, WorkerMain,
                           reinterpret_cast<void*>(static_cast<intptr_t>(count))) != 0)
            break;
    }
    pthread_attr_destroy(&attributes);
    return count;
}

// With the lock held: the first free slot of the running threads, or -1.
int FindFreeSlot(Pool& pool, int count)
{
    for (int i = pool.firstMaybeFree; i < count; ++i) {
        if (g_workerTasks[i].state.load(std::memory_order_relaxed) == TaskState::Free)
            return i;
    }
    return -1;
}

} // namespace

bool StartWorkerPool()
{
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.lock);
    if (pool.started)
        return true;
    pool.started = true;
    platform::RaiseDescriptorLimit();
    for (auto& slot : g_workerTasks)
        ClearSlot(slot);
    pool.firstMaybeFree = 0;
    pool.running.store(true);
    pool.threadCount.store(StartThreads(pool, 0, kWorkerStartThreads));
    return true;
}

int PostWorkerTask(const WorkerTaskInfo& task, const std::atomic<bool>* keepWaiting)
{
    if (!task.service)
        return -1;
    Pool& pool = ThePool();
    std::unique_lock lock(pool.lock);
    while (pool.running.load(std::memory_order_relaxed)) {
        int count = pool.threadCount.load(std::memory_order_relaxed);
        const int index = FindFreeSlot(pool, count);
        if (index >= 0) {
            WorkerTaskInfo& slot = g_workerTasks[index];
            slot = task;
            slot.state.store(TaskState::Busy, std::memory_order_release);
            ++pool.busyByPeer[PeerKey(slot)];
            pool.firstMaybeFree = index + 1;
            lock.unlock();
            // Woken after the unlock, so that the worker does not wake only to wait for the lock.
            pool.wake[index].notify_one();
            return index;
        }
        if (keepWaiting && !keepWaiting->load(std::memory_order_acquire))
            return -1;
        if (count < kWorkerSlotCount && WorkingSet(pool) <= kWorkerWorkingSetLimit) {
            count = StartThreads(pool, count, std::min(count + kWorkerGrowthStep, kWorkerSlotCount));
            pool.threadCount.store(count, std::memory_order_relaxed);
            if (FindFreeSlot(pool, count) >= 0)
                continue;
        }
        pool.slotFreed.wait_for(lock, kPostRetry);
    }
    return -1;
}

bool StopWorkerPool()
{
    Pool& pool = ThePool();
    std::unique_lock lock(pool.lock);
    if (!pool.running.load(std::memory_order_relaxed))
        return true;
    pool.running.store(false);
    const int count = pool.threadCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        pool.wake[i].notify_one();
    pool.slotFreed.notify_all();
    // One shared bound for all threads; a job that does not end keeps its thread, detached.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    pool.threadEnded.wait_until(lock, deadline,
                                [&] { return std::all_of(pool.ended, pool.ended + count, std::identity{}); });
    for (int i = 0; i < count; ++i) {
        if (pool.ended[i])
            pthread_join(pool.threads[i], nullptr);
        else
            pthread_detach(pool.threads[i]);
    }
    pool.threadCount.store(0);
    return true;
}

int CountServiceTasks(const CServiceBasic* service, bool distinct)
{
    Pool& pool = ThePool();
    std::vector<std::pair<const CServiceBasic*, in_addr_t>> peers;
    int count = 0;
    {
        const std::lock_guard lock(pool.lock);
        for (const auto& slot : g_workerTasks) {
            if (slot.state.load(std::memory_order_relaxed) != TaskState::Busy ||
                (service && slot.service != service))
                continue;
            ++count;
            if (distinct)
                peers.emplace_back(slot.service, slot.peerAddress.sin_addr.s_addr);
        }
    }
    if (!distinct)
        return count;
    std::sort(peers.begin(), peers.end());
    return static_cast<int>(std::unique(peers.begin(), peers.end()) - peers.begin());
}

int CountServerConnections(const in_addr& address)
{
    return CountServiceConnections(ThePool().server.load(), address);
}

int CountServiceConnections(const CServiceBasic* server, const in_addr& address)
{
    Pool& pool = ThePool();
    if (!server)
        return 0;
    const std::lock_guard lock(pool.lock);
    const auto count = pool.busyByPeer.find({server, address.s_addr});
    return count == pool.busyByPeer.end() ? 0 : count->second;
}

void SetServerService(const CServiceBasic* service)
{
    ThePool().server.store(service);
}

int CountWorkerThreads()
{
    return ThePool().threadCount.load();
}

void SetWorkingSetProbe(WorkingSetProbe probe)
{
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.lock);
    pool.probe = std::move(probe);
}
