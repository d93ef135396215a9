// What the pool's idle worker threads cost (all kWorkerSlotCount of them): the process's CPU time over 10 idle seconds with the pool
// at its largest, next to the same process's CPU time over 10 seconds before the pool started.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "framework/ServiceBasic.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"

namespace {

constexpr auto kIdleTime = std::chrono::seconds(10);

template <typename... Args> void Print(const char* format, const Args&... args)
{
    std::fputs(platform::FormatNarrow(format, args...).c_str(), stdout);
    std::fflush(stdout);
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuSecondsOverIdleTime()
{
    const double before = CpuSeconds();
    std::this_thread::sleep_for(kIdleTime);
    return CpuSeconds() - before;
}

double ResidentMiB()
{
    FILE* file = std::fopen("/proc/self/statm", "re");
    unsigned long long total = 0;
    unsigned long long resident = 0;
    if (file) {
        if (std::fscanf(file, "%llu %llu", &total, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Jobs that hold their workers until released, so that every post must grow the pool.
class HoldService : public CServiceBasic {
public:
    explicit HoldService(std::shared_future<void> release) : release_(std::move(release)) {}
    void OnTask(WorkerTaskInfo*) override { release_.wait(); }

private:
    std::shared_future<void> release_;
};

// Polls until the service has this many jobs (at most a minute).
bool WaitForJobs(const CServiceBasic& service, int count)
{
    for (int i = 0; i < 6000; ++i) {
        if (CountServiceTasks(&service, false) == count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

int main()
{
    Print("reference: CPU time over %d s without a pool: %.4f s, resident %.1f MiB\n", kIdleTime.count(),
          CpuSecondsOverIdleTime(), ResidentMiB());

    StartWorkerPool();
    std::promise<void> release;
    HoldService service(release.get_future().share());
    for (int i = 0; i < kWorkerSlotCount; ++i) {
        if (service.PostTask(101) < 0) {
            Print("post %d refused\n", i);
            return 1;
        }
    }
    const bool allBusy = WaitForJobs(service, kWorkerSlotCount);
    release.set_value();
    if (!allBusy || !WaitForJobs(service, 0)) {
        Print("the pool did not take every job\n");
        return 1;
    }

    Print("pool: %d idle worker threads\n", CountWorkerThreads());
    Print("pool: CPU time over %d s with the idle pool: %.4f s, resident %.1f MiB\n", kIdleTime.count(),
          CpuSecondsOverIdleTime(), ResidentMiB());
    StopWorkerPool();
    return 0;
}
