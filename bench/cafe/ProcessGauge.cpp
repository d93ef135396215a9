/*
 * Turns the text of /proc into samples of one process or of the whole machine. The CPU figures are
 * running totals, so they gain meaning as the difference of two samples, while memory, threads and
 * descriptors are values of the moment. An unreadable stat gives no sample.
 */
#include "cafe/ProcessGauge.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Fields 14 and 15 of /proc/<pid>/stat, counted after the command name in parentheses, which
// may itself hold blanks.
std::optional<double> CpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text))
        return std::nullopt;
    // The name may hold a parenthesis itself, so the last one ends it: in "7 (a) b) S 1" the
    // fields start at S, two characters on.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name: state is field 3, utime field 14.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        else if (index == 15)
            stime = std::stoull(field);
    }
    // At 100 ticks a second, 250 user and 50 system ticks give 3.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace

std::optional<ProcessSample> SampleProcess(pid_t pid)
{
    const std::optional<double> cpu = CpuSeconds(pid);
    if (!cpu)
        return std::nullopt;
    ProcessSample sample;
    sample.cpuSeconds = *cpu;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The conversion skips leading blanks and stops at the unit, so "  2048 kB" gives 2048.
        if (line.starts_with("VmRSS:"))
            sample.residentKiB = std::stol(line.substr(6));
        else if (line.starts_with("Threads:"))
            sample.threads = std::stoi(line.substr(8));
    }
    // With the error code, a process that ends during the walk stops the count instead of
    // throwing.
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++sample.descriptors;
    return sample;
}

std::optional<MachineSample> SampleMachine()
{
    std::ifstream file("/proc/stat");
    std::string label;
    if (!(file >> label) || label != "cpu")
        return std::nullopt;
    // user nice system idle iowait irq softirq steal
    MachineSample sample;
    unsigned long long value = 0;
    for (int field = 0; field < 8 && file >> value; ++field) {
        sample.total += value;
        // Counted from zero, 3 is idle and 4 is iowait.
        if (field != 3 && field != 4)
            sample.busy += value;
    }
    return sample;
}

double BusyPercent(const MachineSample& before, const MachineSample& after)
{
    // Two samples within one tick can have equal totals, which give 0 instead of a division by
    // zero; 50 busy ticks of 200 give 25.
    const unsigned long long total = after.total - before.total;
    return total == 0 ? 0
                      : 100.0 * static_cast<double>(after.busy - before.busy) / static_cast<double>(total);
}
