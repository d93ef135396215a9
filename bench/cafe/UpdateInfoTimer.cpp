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
                                 LatencyBook& book, int threads)
    : m_addresses(std::move(addresses)), m_period(std::max(period, std::chrono::milliseconds(1))), m_book(book)
{
    const size_t count = std::clamp<size_t>(static_cast<size_t>(threads), 1, std::max<size_t>(1, m_addresses.size()));
    for (size_t i = 0; i < count; ++i)
        m_threads.emplace_back([this, i, count] { Run(i, count); });
}

void UpdateInfoTimer::Stop()
{
    m_stop = true;
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

void UpdateInfoTimer::Run(size_t first, size_t step)
{
    const size_t total = m_addresses.size();
    for (long round = 0; round < kMaxRounds && !m_stop; ++round) {
        for (size_t pc = first; pc < total && !m_stop; pc += step) {
            // PC n refreshes at n/total of each period.
            const auto due = m_start + m_period * round + m_period * static_cast<long>(pc) / static_cast<long>(total);
            while (!m_stop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    kSleepStep, due - std::chrono::steady_clock::now()));
            if (!m_stop)
                (void)TimedRequest(m_book, m_addresses[pc], "updateinfo", "");
        }
    }
}
