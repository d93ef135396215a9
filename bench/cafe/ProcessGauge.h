#pragma once
// What the kernel reports about a process: CPU time used, resident size, threads and open
// descriptors, read from /proc.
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
