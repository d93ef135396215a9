/*
 * Sends one request per address and period from a fixed set of threads, each walking its own
 * stride through the address list. Due times count from the shared start_, so delays don't add up:
 * a late thread sends at once until it has caught up. Stop sets the shared flag, then joins.
 */
#include "cafe/UpdateInfoTimer.h"

#include <algorithm>

#include "cafe/LoadRequest.h"

namespace {

using namespace std::chrono_literals;

// Sleeps in short steps so that Stop is seen soon.
constexpr auto kSleepStep = 100ms;
// Bounds every thread's loop even with a tiny period.
constexpr long kMaxRounds = 1000000;

} // namespace

UpdateInfoTimer::UpdateInfoTimer(std::vector<std::string> addresses, std::chrono::milliseconds period,
                                 LatencyBook& book, int threads, int port)
    : addresses_(std::move(addresses)), period_(std::max(period, std::chrono::milliseconds(1))), book_(book),
      port_(port)
{
    // A negative count becomes a huge size_t and ends as one thread per address; an empty list
    // still gets one thread, whose inner loop never runs.
    const size_t count = std::clamp<size_t>(static_cast<size_t>(threads), 1, std::max<size_t>(1, addresses_.size()));
    for (size_t i = 0; i < count; ++i)
        threads_.emplace_back([this, i, count] { Run(i, count); });
}

void UpdateInfoTimer::Stop()
{
    stop_ = true;
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void UpdateInfoTimer::Run(size_t first, size_t step)
{
    const size_t total = addresses_.size();
    for (long round = 0; round < kMaxRounds && !stop_; ++round) {
        // With 4 addresses and a 1000 ms period, PC 3 in round 2 is due 2000 + 750 = 2750 ms after
        // start_.
        for (size_t pc = first; pc < total && !stop_; pc += step) {
            // PC n refreshes at n/total of each period.
            const auto due = start_ + period_ * round + period_ * static_cast<long>(pc) / static_cast<long>(total);
            while (!stop_ && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    kSleepStep, due - std::chrono::steady_clock::now()));
            if (!stop_)
                (void)TimedRequest(book_, addresses_[pc], "updateinfo", "", port_);
        }
    }
}
