/*
 * Replays the requests of a console's PC tab and prints how long whole passes took. RunConsolePass
 * and RunReferencePass share AskAfterList, so the service and the reference loop get the same
 * sequence for the same PCs. LogInCashier prepares a second operator for the console's address.
 */
#include "cafe/ConsolePass.h"

#include "BenchOutput.h"
#include "cafe/LoadRequest.h"
#include "cafe/PeerAddresses.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/RecordLine.h"

namespace {

constexpr const char* kCashierPassword = "pw2";

} // namespace

bool LogInCashier(LatencyBook& book, const std::string& adminConsole, int console)
{
    const std::string cashier = kCashier;
    // The steps depend on each other, and the first one not acknowledged skips the rest: the
    // account is added, its password is set, and only then does it log in.
    return Acknowledged(
               TimedRequest(book, adminConsole, "memberaddnew",
                            cashier + "\t" + kCashierPassword + "\t1\t\t\t\t\t\t\t0\tCashier\t\tADMIN")) &&
           Acknowledged(TimedRequest(book, adminConsole, "memberchangepassword",
                                     cashier + "\t\t" + kCashierPassword + "\t1\tADMIN")) &&
           LogInOperator(book, ConsoleAddress(console), ConsoleHostname(console),
                         cashier + "|" + kCashierPassword);
}

namespace {

// What a pass asks after the PC list: each PC's state and cost, then the member and order lists.
void AskAfterList(LatencyBook& book, const std::string& console, const std::vector<PcInfo>& pcs, int port)
{
    // The requests run one after another, so a pass grows with the PCs: with 200 of them it takes
    // 1 list, 400 PC requests and 2 more lists, 403 in all.
    for (const PcInfo& pc : pcs) {
        (void)TimedRequest(book, console, "pcgetclientonline", platform::ToUtf8(pc.ip), port);
        (void)TimedRequest(book, console, "pcgetcost", platform::FormatNarrow("%d\t0\t0", pc.id), port);
    }
    (void)TimedRequest(book, console, "membergetlistall", "", port);
    (void)TimedRequest(book, console, "ordergetlistall", "", port);
}

} // namespace

std::vector<PcInfo> RunConsolePass(LatencyBook& book, const std::string& console)
{
    std::vector<PcInfo> pcs;
    for (const std::string& line : RecordLines(TimedRequest(book, console, "pcgetlistall", ""))) {
        PcInfo pc;
        // A line that does not parse is dropped, and its PC is not asked about in this pass.
        if (ParsePcInfo(platform::FromUtf8(line), pc))
            pcs.push_back(std::move(pc));
    }
    AskAfterList(book, console, pcs, kBillingPort);
    return pcs;
}

void RunReferencePass(LatencyBook& book, const std::string& console, const std::vector<PcInfo>& pcs, int port)
{
    (void)TimedRequest(book, console, "pcgetlistall", "", port);
    // The PCs come from the caller, since the reference loop's replies list none. Samples go into
    // the given book under the same words as the service's, so sharing one book would mix the two.
    AskAfterList(book, console, pcs, port);
}

void PrintConsolePasses(const std::vector<double>& passSeconds)
{
    const double p99 = Percentile(passSeconds, 0.99);
    Print(platform::FormatNarrow(
        "  console pass (pcgetlistall, then pcgetclientonline and pcgetcost per PC, members, "
        "orders): %d passes, median %.3f s, p99 %.3f s (target < %.0f s) %s\n",
        static_cast<int>(passSeconds.size()), Percentile(passSeconds, 0.5), p99, kConsolePassTargetSeconds,
        p99 < kConsolePassTargetSeconds ? "met" : "MISSED"));
}

void PrintReferencePasses(const std::vector<double>& passSeconds, const std::vector<double>& referenceSeconds)
{
    // Medians of 0.30 s and 0.10 s print as 3.00 x; a reference median of zero prints 0.00 instead
    // of dividing.
    const double median = Percentile(passSeconds, 0.5);
    const double reference = Percentile(referenceSeconds, 0.5);
    Print(platform::FormatNarrow(
        "  the same pass against a bare accept-reply-close loop, in the rounds between: %d "
        "passes, median %.3f s, p99 %.3f s; the service's median is %.2f x the bare loop's\n",
        static_cast<int>(referenceSeconds.size()), reference, Percentile(referenceSeconds, 0.99),
        reference > 0 ? median / reference : 0.0));
}
