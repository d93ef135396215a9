// The server program's services as the control channel starts, stops and asks about them.
#include "billing/ServiceHooks.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "framework/ServiceBasic.h"
#include "framework/WorkerPool.h"
#include "platform/ProgramPath.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/support/RecordsTestSupport.h"
#include "support/ChangingAddresses.h"

namespace {

using namespace std::chrono_literals;

// A port free for TCP and UDP at the time of the call, below the kernel's range of ephemeral
// ports, so that no outgoing connection of a test running beside this one takes it meanwhile.
int FreePort()
{
    constexpr int kFirst = 20000;
    constexpr int kCount = 12000;
    // Starts at a place taken from the process id, so test programs running together begin apart:
    // process 1000 gives 97000 % 12000 = 1000, hence port 21000. Being static, it moves on with
    // each try, so the next call does not offer the same port again.
    static int next = static_cast<int>(::getpid() * 97 % kCount);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<uint16_t>(kFirst + next++ % kCount);
        const auto address = platform::ParseIpv4("0.0.0.0", port);
        const platform::Socket tcp = platform::CreateTcpSocket();
        const platform::Socket udp = platform::CreateUdpSocket();
        if (tcp && udp && platform::BindSocket(tcp.get(), *address) && platform::BindSocket(udp.get(), *address))
            return port;
    }
    // No free port in 200 tries; SetUp fails on this 0.
    return 0;
}

// Joins a server and a control channel through the billing hooks, in a temporary program folder
// and on ports picked for each test.
class ServiceHooksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWorkerPool()); }

    void SetUp() override
    {
        port_ = FreePort();
        ASSERT_NE(port_, 0);
        // One object supplies the addresses and reports their changes, so both options describe
        // the same machine. It starts without addresses.
        auto machine = std::make_shared<ChangingAddresses>(std::vector<in_addr_t>{});
        server_ = std::make_unique<CServiceServer>(
            ServerOptions{.port = port_, .addresses = machine, .addressChanges = machine, .jobWaitStep = 100ms});
        controlPort_ = FreePort();
        // Tests listen on loopback only.
        WriteProgramSettings("[Config]\nServerBindIP=127.0.0.1\n");
        control_ = std::make_unique<CServiceControl>(ServiceControlOptions{controlPort_, controlPort_, 100ms});
        control_->SetHooks(BillingServiceHooks(Context()));
    }
    // Stops the billing service before the control channel, while both objects behind Context
    // still exist. This also runs after tests that started neither.
    void TearDown() override
    {
        (void)StopClientCommunicationService(Context());
        control_->StopServiceControl();
    }

    BillingServiceContext Context() { return {*server_, *control_, port_}; }
    // Hands the command straight to the handler, so a test can check the result without a
    // connection to the control port.
    long Request(uint32_t command)
    {
        ControlRequest request{{0, command, 0, 0}, {}, {}};
        return HandleControlRequest(Context(), request);
    }
    void WriteProgramSettings(const std::string& text) const
    {
        // Replaces the whole file. The temporary stream is closed at the end of this statement, so
        // the text is on disk for the next reader.
        std::ofstream(folder_.Path() / "Vantrel.ini") << text;
    }

    TempProgramFolder folder_; // the program folder, its settings and its database
    int port_ = 0;
    int controlPort_ = 0;
    std::unique_ptr<CServiceControl> control_;
    std::unique_ptr<CServiceServer> server_;
};

TEST_F(ServiceHooksTest, StartStopAndStateFollowTheBillingService)
{
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 0);
    EXPECT_EQ(Request(CMD_SERVICES_START), 1);
    EXPECT_TRUE(g_localDB.IsOpen());
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 1);
    // A second start leaves the running service and its database alone.
    EXPECT_EQ(Request(CMD_SERVICES_START), 1);
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 1);

    // The setting lives in the database, so it must be written while the service has it open. It
    // makes the stop below leave one .db file in Backup.
    ASSERT_EQ(g_localDB.ConfigUpdate(L"AutoBackupDB", L"1"), 1);
    EXPECT_EQ(Request(CMD_SERVICES_STOP), 1);
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 0);
    EXPECT_FALSE(g_localDB.IsOpen());
    EXPECT_EQ(CountServiceTasks(server_.get(), false), 0);
    size_t backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "Backup"))
        backups += entry.path().extension() == ".db" ? 1 : 0;
    EXPECT_EQ(backups, 1u);

    // The next start opens the database again.
    EXPECT_EQ(Request(CMD_SERVICES_START), 1);
    EXPECT_TRUE(g_localDB.IsOpen());
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 1);
    // A command other than the three used above is answered with 1 as well.
    EXPECT_EQ(Request(12345), 1);
}

TEST_F(ServiceHooksTest, ListensOnTheConfiguredAddress)
{
    // Overwrites what SetUp wrote. That is early enough, because the address is read at the start
    // of the service and not when the server object is made.
    WriteProgramSettings("[Config]\nServerBindIP=127.0.0.2\n");
    EXPECT_EQ(StartClientCommunicationService(Context()), 1);
    EXPECT_TRUE(server_->IsRunning());
    EXPECT_EQ(server_->GetBindAddress(), L"127.0.0.2");
}

TEST_F(ServiceHooksTest, ADamagedDatabaseStartsNothing)
{
    std::filesystem::create_directories(folder_.DatabaseFile().parent_path());
    // These bytes are no SQLite database. The start gives 0 here, whereas with a taken port it
    // gives 1 and the state tells of the failure.
    std::ofstream(folder_.DatabaseFile()) << std::string(8192, 'x');
    EXPECT_EQ(StartClientCommunicationService(Context()), 0);
    EXPECT_FALSE(server_->IsRunning());
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 0);
}

TEST_F(ServiceHooksTest, ATakenPortIsReportedToTheWindowAndStateIsZero)
{
    // Takes the same port on the address named in ServerBindIP, so the service cannot listen
    // there.
    const platform::Socket holder =
        platform::ListenTcp(*platform::ParseIpv4("127.0.0.1", static_cast<uint16_t>(port_)), false, 4);
    ASSERT_TRUE(holder);
    EXPECT_EQ(StartClientCommunicationService(Context()), 1);
    EXPECT_EQ(Request(CMD_SERVICES_STATE), 0);

    // The report waits for the first window of the control channel.
    ASSERT_TRUE(control_->StartServiceControl());
    // The channel serves only its own executable: for the window's connection, the test program.
    platform::OverrideExecutablePath(L"");
    platform::Socket window = platform::CreateTcpSocket();
    ASSERT_TRUE(ConnectSocket(L"127.0.0.1", window.get(), controlPort_));
    char line[4097];
    ASSERT_TRUE(CServiceBasic::ReadLine(nullptr, window.get(), line, sizeof line, std::chrono::steady_clock::now() + 5s));
    // 15 counts the 13 characters and CR LF, without the closing zero.
    ASSERT_TRUE(SendData(window.get(), 15, "Server2Client\r\n"));
    ASSERT_TRUE(CServiceBasic::ReadLine(nullptr, window.get(), line, sizeof line, std::chrono::steady_clock::now() + 5s));
    EXPECT_STREQ(line, "0,0,0,0\r\n");
    const auto text = ReadControlText(nullptr, window.get(), kMaxControlTextBytes, std::chrono::steady_clock::now() + 5s);
    // Restores the path that SetUp left before the checks, so TearDown finds it even if an ASSERT
    // ends the test here.
    platform::OverrideExecutablePath((folder_.Path() / "Vantrel").wstring());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("Client Communication Service Startup Error\r\n"));
    // The holder of the port belongs to this test, so the report must name the test's own process
    // id.
    EXPECT_NE(text->find("[PID " + std::to_string(::getpid()) + "] is using port " + std::to_string(port_) + "."),
              std::string::npos);
}

} // namespace
