/*
 * Measures how many short connections a second the service answers, as a share of what a bare loop
 * reaches with the same client code. RunRatesPhase registers the PCs, runs the three kinds in turn
 * in every round through RunRequests, and compares the medians. A missed target is just printed,
 * while unregistered PCs and failed requests go to the verdict.
 */
#include "cafe/RatesPhase.h"

#include <atomic>
#include <thread>
#include <vector>

#include "BenchOutput.h"
#include "CheckConnectServers.h"
#include "cafe/LoadRequest.h"
#include "cafe/PeerAddresses.h"
#include "platform/Format.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shares of the bare loop's median rate, so that a faster machine raises both sides of the
// comparison.
constexpr double kCheckconnectTarget = 0.8;
constexpr double kUpdateinfoTarget = 0.5;
constexpr long kMaxRequestsPerClient = 1000000;

struct RateRun {
    long done = 0;
    long failed = 0;
    double seconds = 0;
    // Failed requests do not count towards the rate, though the time they took does.
    [[nodiscard]] double Rate() const { return seconds > 0 ? static_cast<double>(done) / seconds : 0; }
};

// One thread per source, each sending the line one connection after the other until the time
// is up.
RateRun RunRequests(int port, const std::string& line, const std::vector<std::string>& sources,
                    std::chrono::seconds duration)
{
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    const auto start = Clock::now();
    // One deadline for all the clients, looked at before each request. A request begun just before
    // it still runs to its end, so the rate is taken over the measured time and not over the asked
    // duration.
    const auto end = start + duration;
    std::vector<std::thread> clients;
    for (const std::string& source : sources) {
        clients.emplace_back([&, source] {
            for (long n = 0; n < kMaxRequestsPerClient && Clock::now() < end; ++n) {
                const Reply reply = Ask(source, line, port);
                (Answered(reply) && Acknowledged(reply) ? done : failed).fetch_add(1);
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    // The counters are final here because the clients have been joined.
    return RateRun{done.load(), failed.load(), std::chrono::duration<double>(Clock::now() - start).count()};
}

void PrintRun(const char* name, const RateRun& run)
{
    Print(platform::FormatNarrow("    %-34s %9.0f requests/s  (%ld done, %ld failed, %.2f s)\n", name,
                                 run.Rate(), run.done, run.failed, run.seconds));
}

void PrintRatio(const char* word, double rate, double reference, double target)
{
    // 9000 requests against 10000 give 0.90, which meets a target of 0.80. A reference of 0 gives
    // a ratio of 0 and so a miss.
    const double ratio = reference > 0 ? rate / reference : 0;
    Print(
        platform::FormatNarrow("  %-13s median %8.0f requests/s, %.2f x the bare loop (target >= %.2f) %s\n",
                               word, rate, ratio, target, ratio >= target ? "met" : "MISSED"));
}

} // namespace

void RunRatesPhase(const LoadOptions& options, Verdict& verdict)
{
    Print(platform::FormatNarrow("Rates: %d concurrent connections, %d rounds of %d s per kind\n",
                                 options.connections, options.rateRounds, options.rateSeconds));
    std::vector<std::string> clients;
    std::vector<std::string> pcs;
    int unregistered = 0;
    // Each connection gets two sources: a rate client for the loop and checkconnect, and a PC,
    // registered here before any timed run, for updateinfo.
    for (int i = 0; i < options.connections; ++i) {
        clients.push_back(RateClientAddress(i));
        pcs.push_back(PcAddress(i));
        if (!Acknowledged(Ask(pcs.back(), "updatesysteminfo hostname=" + PcHostname(i))))
            ++unregistered;
    }
    // The updateinfo figure is meant for registered PCs, so the phase ends here if one is not.
    if (!verdict.Check(unregistered == 0, platform::FormatNarrow("%d PCs were not registered", unregistered)))
        return;
    const ReferenceLoop bare = StartBareLoop();
    const auto duration = std::chrono::seconds(options.rateSeconds);
    std::vector<double> reference;
    std::vector<double> checkconnect;
    std::vector<double> updateinfo;
    long failed = 0;
    // The kinds take turns, so that a change of the machine's load hits each of them.
    for (int round = 0; round < options.rateRounds; ++round) {
        // The loop gets the same line from the same sources as checkconnect, so the two runs
        // differ in the answering side alone.
        const RateRun bareRun = RunRequests(bare.Port(), "checkconnect ", clients, duration);
        PrintRun("bare accept-reply-close loop", bareRun);
        const RateRun checkRun = RunRequests(kBillingPort, "checkconnect ", clients, duration);
        PrintRun("service checkconnect", checkRun);
        const RateRun updateRun = RunRequests(kBillingPort, "updateinfo ", pcs, duration);
        PrintRun("service updateinfo (registered PCs)", updateRun);
        reference.push_back(bareRun.Rate());
        checkconnect.push_back(checkRun.Rate());
        updateinfo.push_back(updateRun.Rate());
        failed += bareRun.failed + checkRun.failed + updateRun.failed;
    }
    // The median keeps one disturbed round from moving the figure: 9000, 9100 and 4000 give 9000.
    const double referenceRate = Median(reference);
    Print(platform::FormatNarrow("  bare loop     median %8.0f requests/s\n", referenceRate));
    PrintRatio("checkconnect", Median(checkconnect), referenceRate, kCheckconnectTarget);
    PrintRatio("updateinfo", Median(updateinfo), referenceRate, kUpdateinfoTarget);
    verdict.Check(failed == 0,
                  platform::FormatNarrow("%ld requests of the rate runs went unanswered", failed));
}
