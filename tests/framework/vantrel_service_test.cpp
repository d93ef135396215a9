// The built server program in service mode, started from a temporary program folder.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/ServiceBasic.h"
#include "framework/support/ServiceProgram.h"
#include "platform/PortOwner.h"
#include "platform/Socket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One child process lives through the whole test, so each step builds on the state the previous
// one left: running, stopped by -stop, started again by -start, then ended by the signal.
TEST(VantrelService, ServesItsOwnProgramAndStopsOnSigterm)
{
    const BillingPortLock portLock;
    const ProgramFolder folder(VANTREL_EXE);
    const pid_t service = Spawn(folder.Program(), "-service");
    ASSERT_GT(service, 0);
    // Port 0 means no control port turned up within 20 s. It is only an EXPECT, so the control
    // steps are skipped while the child is still signalled and waited for below.
    const int port = ControlPort(service, 20s);
    EXPECT_NE(port, 0);

    if (port != 0) {
        // A second start of the program reaches the service; this test program is refused.
        const pid_t stop = Spawn(folder.Program(), "-stop");
        EXPECT_EQ(WaitExit(stop, 60s), 0);
        platform::Socket foreign = platform::CreateTcpSocket();
        ASSERT_TRUE(ConnectSocket(L"127.0.0.1", foreign.get(), port));
        char line[256];
        // The connection itself succeeds; the refusal shows as no line arriving before the
        // deadline, and as the "is not this program" entry checked in the log at the end.
        EXPECT_FALSE(CServiceBasic::ReadLine(nullptr, foreign.get(), line, sizeof line, Clock::now() + 5s));
    }
    if (port != 0) {
        // The stop closed the billing service; a start from a second process opens it again.
        EXPECT_EQ(WaitExit(Spawn(folder.Program(), "-start"), 60s), 0);
        EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/Data/Vantrel.db"));
        // Port 2000 is fixed, so another process on the machine may hold it. Only when the child
        // owns it can the reply be expected from the child; otherwise the log must report the
        // conflict.
        if (platform::FindPortOwner(2000, platform::PortProtocol::Tcp) == service) {
            platform::Socket billing = platform::CreateTcpSocket();
            ASSERT_TRUE(ConnectSocket(L"127.0.0.1", billing.get(), 2000));
            ASSERT_TRUE(SendText(billing.get(), "checkconnect \r\n"));
            char line[256];
            ASSERT_TRUE(CServiceBasic::ReadLine(nullptr, billing.get(), line, sizeof line, Clock::now() + 5s));
            EXPECT_EQ(std::string(line), "+OK \r\n");
        } else {
            EXPECT_NE(folder.Log().find("is using port 2000."), std::string::npos); // another process holds it
        }
    }

    const auto signalled = Clock::now();
    ::kill(service, SIGTERM);
    // No value means the child outlived the 2 s. It is then killed and waited for before the
    // assertion below can leave the test.
    const std::optional<int> exitCode = WaitExit(service, 2s);
    if (!exitCode) {
        ::kill(service, SIGKILL);
        (void)WaitExit(service, 5s);
    }
    ASSERT_TRUE(exitCode) << "still running 2 s after SIGTERM";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_LT(Clock::now() - signalled, 2s);

    // Read after the exit, so the lines written during shutdown are included.
    const std::string log = folder.Log();
    EXPECT_NE(log.find("Service control listen on port " + std::to_string(port)), std::string::npos);
    EXPECT_NE(log.find("Receive CMD_SERVICES_STOP"), std::string::npos);
    EXPECT_NE(log.find("is not this program"), std::string::npos);
    EXPECT_NE(log.find("Stop services"), std::string::npos);
}

} // namespace
