// The built server program in service mode, started from a temporary program folder.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "framework/ServiceBasic.h"
#include "platform/PortOwner.h"
#include "platform/Socket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ProgramFolder {
public:
    ProgramFolder()
    {
        char folder[] = "/tmp/vantrel_service_test.XXXXXX";
        if (::mkdtemp(folder))
            m_folder = folder;
        std::filesystem::copy_file(VANTREL_EXE, Program());
    }
    ~ProgramFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& Path() const { return m_folder; }
    std::string Program() const { return m_folder + "/Vantrel"; }
    std::string Log() const
    {
        std::string text;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/Log", error)) {
            std::ifstream file(entry.path());
            text += std::string(std::istreambuf_iterator<char>(file), {});
        }
        return text;
    }

private:
    std::string m_folder;
};

pid_t Spawn(const std::string& program, const char* option)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The exit code, or nothing when the process has not ended within the time.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// The control port the process listens on, waiting up to the time.
int ControlPort(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        for (int port = 8001; port <= 8020; ++port)
            if (platform::FindPortOwner(static_cast<uint16_t>(port), platform::PortProtocol::Tcp) == pid)
                return port;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

TEST(VantrelService, ServesItsOwnProgramAndStopsOnSigterm)
{
    const ProgramFolder folder;
    const pid_t service = Spawn(folder.Program(), "-service");
    ASSERT_GT(service, 0);
    const int port = ControlPort(service, 20s);
    EXPECT_NE(port, 0);

    if (port != 0) {
        // A second start of the program reaches the service; this test program is refused.
        const pid_t stop = Spawn(folder.Program(), "-stop");
        EXPECT_EQ(WaitExit(stop, 60s), 0);
        platform::Socket foreign = platform::CreateTcpSocket();
        ASSERT_TRUE(ConnectSocket(L"127.0.0.1", foreign.get(), port));
        char line[256];
        EXPECT_FALSE(CServiceBasic::ReadLine(nullptr, foreign.get(), line, sizeof line, Clock::now() + 5s));
    }
    if (port != 0) {
        // The stop closed the billing service; a start from a second process opens it again.
        EXPECT_EQ(WaitExit(Spawn(folder.Program(), "-start"), 60s), 0);
        EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/Data/Vantrel.db"));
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
    const std::optional<int> exitCode = WaitExit(service, 2s);
    if (!exitCode) {
        ::kill(service, SIGKILL);
        (void)WaitExit(service, 5s);
    }
    ASSERT_TRUE(exitCode) << "still running 2 s after SIGTERM";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_LT(Clock::now() - signalled, 2s);

    const std::string log = folder.Log();
    EXPECT_NE(log.find("Service control listen on port " + std::to_string(port)), std::string::npos);
    EXPECT_NE(log.find("Receive CMD_SERVICES_STOP"), std::string::npos);
    EXPECT_NE(log.find("is not this program"), std::string::npos);
    EXPECT_NE(log.find("Stop services"), std::string::npos);
}

} // namespace
