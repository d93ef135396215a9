/*
 * Collects request times by command word under one mutex and reduces them to percentiles.
 * Unanswered requests are only counted, so their waiting time appears in no percentile.
 */
#include "cafe/LatencyBook.h"

#include <algorithm>
#include <cmath>

#include "BenchOutput.h"
#include "platform/Format.h"

double Percentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Takes the nearest rank without interpolating: for 10 samples and q = 0.99, 9.9 rounds up to
    // rank 10, the largest. The clamp below keeps q = 0 at the first sample.
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

void LatencyBook::Add(const std::string& word, std::chrono::steady_clock::duration taken, bool answered)
{
    const std::lock_guard lock(mutex_);
    // The first request of a word creates its record.
    WordRecord& record = words_[word];
    if (answered)
        record.milliseconds.push_back(std::chrono::duration<double, std::milli>(taken).count());
    else
        ++record.unanswered;
}

std::vector<double> LatencyBook::Samples(const std::string& word) const
{
    const std::lock_guard lock(mutex_);
    const auto found = words_.find(word);
    // Returns a copy, which the caller can use without the lock.
    return found == words_.end() ? std::vector<double>{} : found->second.milliseconds;
}

long LatencyBook::Unanswered() const
{
    const std::lock_guard lock(mutex_);
    long total = 0;
    for (const auto& [word, record] : words_)
        total += record.unanswered;
    return total;
}

void LatencyBook::Print(double seconds) const
{
    // Held for the whole table, so every row comes from the same moment while Add waits.
    const std::lock_guard lock(mutex_);
    ::Print(platform::FormatNarrow("    %-22s %8s %9s %9s %9s %9s %10s\n", "request", "count", "per s", "p50 ms",
                                 "p99 ms", "max ms", "unanswered"));
    for (const auto& [word, record] : words_) {
        // Count and rate cover answered requests only.
        const std::vector<double>& ms = record.milliseconds;
        const double max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        ::Print(platform::FormatNarrow("    %-22s %8d %9.1f %9.2f %9.2f %9.2f %10ld\n", word, ms.size(),
                                       seconds > 0 ? static_cast<double>(ms.size()) / seconds : 0.0,
                                       Percentile(ms, 0.5), Percentile(ms, 0.99), max, record.unanswered));
    }
}
