#pragma once
// What the kernel reports about a process (CPU time used, resident size, threads and open
// descriptors) and about the whole machine's CPUs, read from /proc.
#include <sys/types.h>

#include <optional>

struct ProcessSample {
    double cpuSeconds = 0; // user and system time
    long residentKiB = 0;
    int threads = 0;
    int descriptors = 0;
};

// None when the process is gone.
[[nodiscard]] std::optional<ProcessSample> SampleProcess(pid_t pid);

// The machine's CPU time since its start, in clock ticks over all cores.
struct MachineSample {
    unsigned long long busy = 0; // all but idle and I/O wait
    unsigned long long total = 0;
};

[[nodiscard]] std::optional<MachineSample> SampleMachine();
// The share of the machine's CPU time that was busy between the samples, in percent.
[[nodiscard]] double BusyPercent(const MachineSample& before, const MachineSample& after);
