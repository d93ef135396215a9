#pragma once
// Every request the load tool sends, by command word: how long the service took to answer it,
// and which requests went unanswered. Shared by the threads of a phase.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The value below which the share q (0..1) of the sorted samples lies; 0 for none.
[[nodiscard]] double Percentile(std::vector<double> samples, double q);

class LatencyBook {
public:
    void Add(const std::string& word, std::chrono::steady_clock::duration taken, bool answered);
    // The answered samples of one word, in milliseconds.
    [[nodiscard]] std::vector<double> Samples(const std::string& word) const;
    [[nodiscard]] long Unanswered() const;
    // One line per word: count, rate over the seconds, median, p99 and max, unanswered.
    void Print(double seconds) const;

private:
    struct WordRecord {
        std::vector<double> milliseconds;
        long unanswered = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, WordRecord> words_;
};
