// The café load tool: the built billing service under the traffic of a café over the real
// protocol on loopback, phase by phase (request rates against a bare loop, many PCs at rest, a
// café with consoles, checked against the database at the end). Timings are printed next to
// their targets; the exit code is 0 only when no invariant broke, every request was answered and
// the service lived. Exit code 77: a process outside the tool holds the billing port.
#include <gtest/gtest.h>

#include <fstream>

#include "BenchOutput.h"
#include "billing/ServerDiscovery.h"
#include "cafe/CafePhase.h"
#include "cafe/LoadOptions.h"
#include "cafe/LoadService.h"
#include "cafe/RatesPhase.h"
#include "cafe/RestPhase.h"
#include "cafe/Verdict.h"
#include "platform/Format.h"
#include "platform/PortOwner.h"
#include "platform/Socket.h"

namespace {

constexpr int kPortTaken = 77;
// The tests of the service hold the port lock one after the other, each for up to minutes.
constexpr std::chrono::seconds kPortLockPatience{240};

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool BillingPortFree()
{
    for (const auto protocol : {platform::PortProtocol::Tcp, platform::PortProtocol::Udp})
        if (const pid_t owner = platform::FindPortOwner(kBillingPort, protocol)) {
            Print(platform::FormatNarrow("the billing port %d is held by process %d\n", kBillingPort, owner));
            return false;
        }
    return true;
}

// The service's exit after SIGTERM: a crash or a hang fails the run.
void StopService(LoadService& service, Verdict& verdict)
{
    const std::optional<int> exitCode = service.Stop();
    verdict.Check(exitCode == 0, exitCode ? platform::FormatNarrow("the service ended with code %d", *exitCode)
                                          : std::string("the service did not stop"));
}

void RunServicePhases(const LoadOptions& options, Verdict& verdict)
{
    LoadService service(options.service);
    if (!verdict.Check(service.Start(), "the service did not start"))
        return;
    Print(platform::FormatNarrow("service process %d, program folder %s\n", service.Pid(), service.Folder().Path()));
    if (options.rates)
        RunRatesPhase(options, verdict);
    if (options.rest)
        RunRestPhase(options, service, verdict);
    StopService(service, verdict);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<LoadOptions> options = ParseLoadOptions(argc, argv);
    if (!options)
        return 2;
    platform::RaiseDescriptorLimit();
    // The billing port is fixed: the tests and this tool take turns on it.
    const BillingPortLock portLock(kPortLockPatience);
    if (!portLock.Held())
        return 1;
    if (!BillingPortFree())
        return kPortTaken;
    Print("load average at the start: " + LoadAverage() + "\n");
    Verdict verdict;
    if (options->rates || options->rest)
        RunServicePhases(*options, verdict);
    if (options->cafe)
        RunCafePhase(*options, verdict);
    Print("load average at the end: " + LoadAverage() + "\n");
    // The shared helpers report their own failures through the test framework.
    verdict.Check(!::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed(),
                  "a helper of the tool reported a failure");
    Print(verdict.Failures() == 0 ? "PASSED\n" : platform::FormatNarrow("FAILED: %d failures\n", verdict.Failures()));
    return verdict.Failures() == 0 ? 0 : 1;
}
