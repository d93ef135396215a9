#pragma once
// The refresh every café PC sends: one "updateinfo" per PC and period, the PCs spread evenly
// over the period, sent by a few threads to the port until Stop.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cafe/LatencyBook.h"
#include "faults/support/BillingClient.h"

class UpdateInfoTimer {
public:
    UpdateInfoTimer(std::vector<std::string> addresses, std::chrono::milliseconds period, LatencyBook& book,
                    int threads, int port = kBillingPort);
    ~UpdateInfoTimer() { Stop(); }
    UpdateInfoTimer(const UpdateInfoTimer&) = delete;
    UpdateInfoTimer& operator=(const UpdateInfoTimer&) = delete;

    void Stop();

private:
    void Run(size_t first, size_t step);

    const std::vector<std::string> addresses_;
    const std::chrono::milliseconds period_;
    LatencyBook& book_;
    const int port_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};
