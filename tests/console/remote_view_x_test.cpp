// The real VNC viewer on a real X server showing another X server's screen through x11vnc, as
// the console shows a café PC's; closing the viewer tells the PC to stop its server.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/remoteview/RemoteViewers.h"
#include "console/remoteview/ViewerProcesses.h"
#include "framework_ui/support/XServer.h"
#include "platform/Socket.h"

namespace {

// The real processes, and the ids of those started, so that the test can close a viewer as
// its user would.
class ObservedViewers : public ViewerProcesses {
public:
    // The id is recorded whatever the real start returned, so the size of `started` counts the
    // attempts to start a viewer, not the successes.
    pid_t Start(const std::vector<std::wstring>& arguments) override
    {
        const pid_t pid = real_.Start(arguments);
        started.push_back(pid);
        return pid;
    }
    bool Running(pid_t viewer) override { return real_.Running(viewer); }
    void End(pid_t viewer) override { real_.End(viewer); }

    // Ids in the order of the starts. The test opens one viewer, so `front()` is the process it
    // signals and waits for.
    std::vector<pid_t> started;

private:
    SystemViewerProcesses real_;
};

// Binds a probe socket with port 0, which lets the kernel pick an unused port, then reads the
// choice back with `getsockname`. The probe is closed before returning so that x11vnc can bind the
// same port. Returns 0 on failure, which the test checks before going on.
int FreeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

// Established TCP connections to the loopback port, from the kernel's table.
int ConnectionsTo(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line of the table holds the column headings and would otherwise be parsed as a
    // connection.
    std::getline(table, line);
    int count = 0;
    // Room for a colon, four hexadecimal digits and the final null, six characters in all. Port
    // 5900 gives ":170C", the form in which the table ends its addresses.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 01 is an established connection. Over loopback a connection has a row for either
        // end; matching the port in the remote column counts the client's row and leaves out the
        // server's, which has the port as its local address.
        if (state == "01" && remote.ends_with(wanted))
            ++count;
    }
    return count;
}

// The condition is tried before the clock is looked at, so it runs at least once even with a limit
// of zero. The limit is checked between tries: a slow condition can run past it.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(RemoteViewOnX, TheViewerShowsThePcsScreenAndClosingItStopsTheServer)
{
    const XServer pcScreen;
    const XServer consoleScreen;
    ASSERT_FALSE(pcScreen.Display().empty());
    ASSERT_FALSE(consoleScreen.Display().empty());
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    // With `-forever` x11vnc goes on listening after a client leaves. Without it the probe
    // connection below, which comes and goes before the viewer, could end the server.
    ChildProgram server("x11vnc",
                        {"-display", pcScreen.Display(), "-rfbport", std::to_string(port), "-localhost",
                         "-nopw", "-viewonly", "-forever", "-shared", "-quiet", "-noshm"},
                        {});
    // A started process does not listen yet. The test goes on once the port takes a connection, so
    // that the viewer does not meet a closed one.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const platform::Socket probe = platform::CreateTcpSocket();
            const auto address = platform::ParseIpv4("127.0.0.1", static_cast<uint16_t>(port));
            return probe && address &&
                   platform::ConnectWithTimeout(probe.get(), *address, std::chrono::milliseconds(500));
        },
        std::chrono::seconds(20)));

    ::setenv("DISPLAY", consoleScreen.Display().c_str(), 1);
    ObservedViewers processes;
    // The viewers read this variable through the lambda below, so the test can let seconds pass
    // without waiting for them.
    auto now = std::chrono::steady_clock::now();
    std::vector<std::wstring> stopped;
    RemoteViewers viewers(
        processes, L"xtightvncviewer", [&](const std::wstring& address) { stopped.push_back(address); },
        [&] { return now; });
    viewers.Requested(L"127.0.0.1", true);
    ASSERT_EQ(viewers.Ready(L"127.0.0.1", port), ViewerStart::Open);
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return ConnectionsTo(port) >= 1; }, std::chrono::seconds(20)));

    // Goes past the ten seconds a PC stays listed without a running viewer. From here on it is the
    // open viewer, not the delay, that keeps the server from being stopped.
    now += std::chrono::seconds(20);
    viewers.CheckViewerClosed();
    EXPECT_TRUE(stopped.empty()); // the viewer is open

    ASSERT_EQ(kill(processes.started.front(), SIGTERM), 0); // its window closed
    // The signal returns before the process is gone. A check made too early would still find the
    // viewer running and stop nothing.
    ASSERT_TRUE(
        WaitUntil([&] { return !processes.Running(processes.started.front()); }, std::chrono::seconds(20)));
    viewers.CheckViewerClosed();
    EXPECT_EQ(stopped, std::vector<std::wstring>{L"127.0.0.1"});
}

} // namespace
