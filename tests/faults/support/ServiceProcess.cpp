/*
 * Runs the server program as a child process and follows its life through one pid, which is zero
 * whenever no child is left to reap. Start polls until that child owns the billing port, and
 * Running, Kill and Stop clear the pid once the child is gone. The fixture checks the port before
 * a test starts any child.
 */
#include "faults/support/ServiceProcess.h"

#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "billing/ServerDiscovery.h"
#include "platform/PortOwner.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kReapWait = 10s;

// Why a test of the program cannot run here: a process outside the tests holds the billing port
// (the tests themselves hold BillingPortLock). Nothing when the port is free.
std::optional<std::string> BillingPortTaken()
{
    for (const auto protocol : {platform::PortProtocol::Tcp, platform::PortProtocol::Udp}) {
        if (const pid_t owner = platform::FindPortOwner(kBillingPort, protocol))
            return "the billing port " + std::to_string(kBillingPort) + " is held by process " +
                   std::to_string(owner) + ", which is not one of these tests";
    }
    return std::nullopt;
}

} // namespace

LoopbackService::LoopbackService(const std::string& parent, const std::string& program) : folder(program, parent)
{
    folder.WriteFile("Vantrel.ini", "[Config]\r\nServerBindIP=127.0.0.1\r\n");
}

void BillingPortTest::SetUp()
{
    // The lock comes first: with it held, an owner found next cannot be another of these tests.
    ASSERT_TRUE(portLock_.Held());
    if (const auto taken = BillingPortTaken())
        GTEST_SKIP() << *taken;
}

ServiceProcess::~ServiceProcess()
{
    Kill();
}

bool ServiceProcess::Start(std::chrono::milliseconds limit)
{
    Kill();
    pid_ = Spawn(folder_.Program(), "-service");
    if (pid_ <= 0) {
        // A negative pid must not stay, because kill() would take it for a process group or for
        // every process.
        pid_ = 0;
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    // Running also ends the wait early when the child exits before it listens.
    while (std::chrono::steady_clock::now() < end && Running()) {
        // Comparing with the child's own pid keeps a foreign listener from passing as a started
        // service.
        if (platform::FindPortOwner(kBillingPort, platform::PortProtocol::Tcp) == pid_)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    Kill();
    return false;
}

bool ServiceProcess::Running()
{
    if (pid_ == 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; its pid comes back once, when the exit is reaped.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
    }
    return true;
}

void ServiceProcess::Kill()
{
    if (pid_ == 0)
        return;
    ::kill(pid_, SIGKILL);
    (void)WaitExit(pid_, kReapWait);
    pid_ = 0;
}

std::optional<int> ServiceProcess::Stop(std::chrono::milliseconds limit)
{
    if (pid_ == 0)
        return std::nullopt;
    ::kill(pid_, SIGTERM);
    const std::optional<int> exitCode = WaitExit(pid_, limit);
    if (exitCode)
        pid_ = 0;
    else
        Kill();
    return exitCode;
}
