/*
 * Opens the channels from sixteen threads that split the PCs among them, joins the threads, then
 * waits until the hub has counted enough registrations. The result is false when an open failed or
 * the time ran out, and the timings are printed either way.
 */
#include "cafe/PcChannels.h"

#include <atomic>
#include <thread>
#include <vector>

#include "BenchOutput.h"
#include "cafe/LoadRequest.h"
#include "cafe/PeerAddresses.h"
#include "cafe/WaitUntil.h"
#include "platform/Format.h"

namespace {

using namespace std::chrono_literals;

// Enough openers to keep the accept queue busy without a connect storm.
constexpr int kOpeners = 16;
constexpr auto kRegistrationLimit = 60s;

} // namespace

bool OpenPcChannels(ChannelHub& hub, LatencyBook& book, int count)
{
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> failed{0};
    std::vector<std::thread> openers;
    for (int opener = 0; opener < kOpeners; ++opener) {
        openers.emplace_back([&, opener] {
            // Opener 3 takes PCs 3, 19, 35 and so on, so no PC is opened twice or left out.
            for (int pc = opener; pc < count; pc += kOpeners) {
                (void)TimedRequest(book, PcAddress(pc), "updateinfo", "");
                if (!hub.Open(PcAddress(pc), PcHostname(pc), PeerRole::Pc, "getservercmd \r\n"))
                    ++failed;
            }
        });
    }
    for (std::thread& opener : openers)
        opener.join();
    const double openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // After a failed open the count may never be reached, so the wait of up to 60 seconds is
    // skipped.
    const bool registered =
        failed == 0 && WaitUntil([&] { return hub.Registered() >= count; }, kRegistrationLimit);
    Print(platform::FormatNarrow(
        "  %d PC channels: opened in %.1f s, %d registered after %.1f s, %d not connected\n", count, openSeconds,
        hub.Registered(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        failed.load()));
    return registered;
}
