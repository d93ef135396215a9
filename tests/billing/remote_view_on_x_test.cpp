// The remote-view server for real: x11vnc on an Xvfb of the test, started with the remote-view
// settings, seen by a viewer of the test (the RFB handshake up to the screen's size), refusing a
// second viewer, ended when the viewer leaves and on the stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "billing/RemoteViewServer.h"
#include "billing/VncServerOptions.h"
#include "platform/PortOwner.h"
#include "framework_ui/support/XServer.h"
#include "platform/UniqueFd.h"
#include "platform/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// A port nobody listens on now.
int FreePort()
{
    const platform::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool ReadAll(int fd, void* bytes, size_t size)
{
    auto* at = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t got = ::recv(fd, at, size, 0);
        if (got <= 0) {
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// A viewer's side of the RFB 3.8 handshake without a password; the screen's size the server
// announces. The connection stays open while the viewer lives.
class Viewer {
public:
    std::optional<ScreenSize> Connect(int port)
    {
        socket_ = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        timeval limit{10, 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return std::nullopt;
        }
        std::array<char, 12> version{};
        if (!ReadAll(socket_.get(), version.data(), version.size()) ||
            std::string(version.data(), 4) != "RFB ") {
            return std::nullopt;
        }
        const std::string ours = "RFB 003.008\n";
        uint8_t count = 0;
        if (::send(socket_.get(), ours.data(), ours.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(ours.size()) ||
            !ReadAll(socket_.get(), &count, 1) || count == 0) {
            return std::nullopt;
        }
        std::array<uint8_t, 255> types{};
        if (!ReadAll(socket_.get(), types.data(), count) ||
            std::find(types.begin(), types.begin() + count, 1) == types.begin() + count) {
            return std::nullopt;
        }
        const uint8_t none = 1;
        uint32_t result = 1;
        const uint8_t shared = 0;
        if (::send(socket_.get(), &none, 1, MSG_NOSIGNAL) != 1 || !ReadAll(socket_.get(), &result, 4) ||
            result != 0 || ::send(socket_.get(), &shared, 1, MSG_NOSIGNAL) != 1) {
            return std::nullopt;
        }
        // The server's init: the size, the pixel format and the desktop's name.
        std::array<uint8_t, 24> init{};
        if (!ReadAll(socket_.get(), init.data(), init.size())) {
            return std::nullopt;
        }
        std::string name(static_cast<size_t>(init[20] << 24 | init[21] << 16 | init[22] << 8 | init[23]),
                         '\0');
        if (name.size() > 4096 || !ReadAll(socket_.get(), name.data(), name.size())) {
            return std::nullopt;
        }
        return ScreenSize{init[0] << 8 | init[1], init[2] << 8 | init[3]};
    }
    // Asks for a picture of the screen's corner; true when the server sends one.
    bool SeesTheScreen()
    {
        const std::array<uint8_t, 10> request{3, 0, 0, 0, 0, 0, 0, 16, 0, 16};
        uint8_t type = 0xFF;
        return ::send(socket_.get(), request.data(), request.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(request.size()) &&
               ReadAll(socket_.get(), &type, 1) && type == 0;
    }
    void Leave() { socket_ = platform::UniqueFd(); }

private:
    platform::UniqueFd socket_;
};

// The System V shared-memory segments a process created that still exist.
int SegmentsCreatedBy(pid_t pid)
{
    shm_info info{};
    const int highest = ::shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
    int count = 0;
    for (int index = 0; index <= highest; ++index) {
        shmid_ds segment{};
        if (::shmctl(index, SHM_STAT, &segment) >= 0 && segment.shm_cpid == pid) {
            ++count;
        }
    }
    return count;
}

template <typename Condition> bool WaitFor(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class RemoteViewOnX : public ::testing::Test {
protected:
    RemoteViewOnX()
    {
        const char* display = std::getenv("DISPLAY");
        savedDisplay_ = display ? std::optional<std::string>(display) : std::nullopt;
        ::setenv("DISPLAY", x_.Display().c_str(), 1);
        store_.Write({1, 0, 1, 0, port_});
    }
    ~RemoteViewOnX() override
    {
        if (savedDisplay_) {
            ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }

    XServer x_{true};
    std::optional<std::string> savedDisplay_;
    testfs::TempFolder folder_{"remote_view"};
    const int port_ = FreePort();
    IniVncSettingsStore store_{(folder_ / "VantrelClient.ini").wstring()};
    VncServerOptions options_{store_};
    SystemVncProgramControl program_;
    VncRemoteViewServer server_{store_, options_, program_,
                                [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
};

TEST_F(RemoteViewOnX, AViewerSeesTheScreenUntilItLeavesOrTheViewStops)
{
    ASSERT_FALSE(x_.Display().empty());
    ASSERT_NE(port_, 0);
    ASSERT_EQ(server_.Start(false), port_);
    Viewer viewer;
    const std::optional<ScreenSize> screen = viewer.Connect(port_);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1280);
    EXPECT_EQ(screen->height, 1024);
    // A second viewer is refused and the first one keeps its view.
    Viewer intruder;
    EXPECT_FALSE(intruder.Connect(port_));
    EXPECT_TRUE(viewer.SeesTheScreen());
    // It holds no shared memory, which it would leave behind when it ends after its viewer.
    const pid_t server = platform::FindPortOwner(static_cast<uint16_t>(port_), platform::PortProtocol::Tcp);
    ASSERT_NE(server, 0);
    EXPECT_EQ(SegmentsCreatedBy(server), 0);
    // The server served that viewer; when it leaves, the server ends by itself.
    viewer.Leave();
    EXPECT_TRUE(WaitFor([&] { return !program_.IsListening(port_); }));

    // Started again, the stop ends it with no viewer, and the settings are back.
    ASSERT_EQ(server_.Start(true), port_);
    EXPECT_TRUE(program_.IsListening(port_));
    server_.Stop();
    EXPECT_TRUE(WaitFor([&] { return !program_.IsListening(port_); }));
    VncServerSettings settings;
    ASSERT_TRUE(store_.Read(settings));
    EXPECT_EQ(settings, (VncServerSettings{1, 0, 1, 0, port_}));
}

} // namespace
