// The café PC's program on a real X server with a window manager, against the built server
// program in service mode on loopback: its service part keeps the push channel, its desktop part
// shows the lock screen. It starts locked; a member's login on the lock screen ends it; the
// console's checkout of the PC locks it again within a second; a pushed setup runs only when its
// signature verifies, and neither setup unlocks the PC. The end of the desktop session (the
// system's SIGTERM, or the X server ending) checks the member out and ends the desktop part; a
// desktop part killed by the member gets the member checked out by the service part, which logs
// its desktop session off (its power and session actions are only recorded).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "client/support/LockScreenUser.h"
#include "client/support/LoopbackMember.h"
#include "faults/support/FolderDatabase.h"
#include "framework/support/PackageKeys.h"
#include "framework/support/TestServices.h"
#include "framework_ui/support/XServer.h"
#include "platform/x11/DesktopWindows.h"
#include "records/PcInfo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 60s;
// A release time later than the build's, so that the setup is no downgrade.
constexpr const char* kSetupRelease = "2099-12-31 23:59:59";

void WriteFile(const fs::path& file, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, mode);
}

class ClientProgramOnX : public LoopbackMemberTest {
protected:
    void SetUp() override
    {
        LoopbackMemberTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(x_->Display().empty());
        windowManager_ = std::make_unique<ChildProgram>("openbox", std::vector<std::string>{"--sm-disable"},
                                                        std::vector<std::string>{"DISPLAY=" + x_->Display()});
        platform::X11DesktopWindows desktop(x_->Display());
        ASSERT_TRUE(
            WaitUntil([&] { return desktop.WindowManagerProcess() == windowManager_->Pid(); }, kWait));

        // The client's program folder: the program, its windows' resources, the server's address.
        fs::create_directories(folder_);
        fs::copy_file(CLIENT_PROGRAM, Program());
        fs::create_directories(folder_ / "resources");
        fs::copy(CLIENT_RESOURCES, folder_ / "resources" / "VantrelClient", fs::copy_options::recursive);
        WriteFile(folder_ / "VantrelClient.ini", "[Config]\nServerIP=127.0.0.1\n");
        WriteFile(folder_ / "package-key.pem", keys_.publicPem);
        const std::string key = "VANTREL_TEST_PACKAGE_KEY=" + (folder_ / "package-key.pem").string();
        servicePart_ = std::make_unique<ChildProgram>(
            Program(), std::vector<std::string>{"-service"},
            std::vector<std::string>{key, "VANTREL_TEST_POWER_RECORD=" + PowerRecord().string()});
        desktopPart_ = std::make_unique<ChildProgram>(
            Program(), std::vector<std::string>{},
            std::vector<std::string>{"DISPLAY=" + x_->Display(), "QT_QPA_PLATFORM=xcb",
                                     "HOME=" + (folder_ / "home").string(),
                                     "XDG_RUNTIME_DIR=" + (folder_ / "run").string(), key});
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
    }
    void TearDown() override
    {
        desktopPart_.reset();
        servicePart_.reset();
        windowManager_.reset();
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    std::string Program() const { return (folder_ / "VantrelClient").string(); }
    fs::path PowerRecord() const { return folder_ / "power-actions"; }
    // The service part's power and session actions, one line each.
    std::vector<std::string> PowerActions() const
    {
        std::vector<std::string> lines;
        std::ifstream in(PowerRecord());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int PcStatus()
    {
        FolderDatabase db(run_.folder);
        PcInfo pc;
        return db.Db().PcGetListByIp(L"127.0.0.1", pc) == 1 ? pc.status : -1;
    }
    // A setup that writes its arguments to the marker, in the server's folder with its signature.
    void OfferSetup(const fs::path& marker, const TestKeyPair& signer)
    {
        const std::string setup = "#!/bin/sh\necho \"$@\" > " + marker.string() + "\n";
        const fs::path folder = fs::path(run_.folder.Path()) / "Client";
        WriteFile(folder / "ClientSetup", setup, fs::perms::owner_all);
        WriteFile(folder / "ClientSetup.sig", SignBytes(signer, setup, kSetupRelease));
        ASSERT_TRUE(Acknowledged(Ask(console_, "cmdupdateclient 0\t127.0.0.1")));
    }
    // The processes that run the client's program.
    std::vector<pid_t> ProgramProcesses() const
    {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code unreadable;
            if (fs::read_symlink(entry.path() / "exe", unreadable) == fs::path(Program()))
                found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return found;
    }
    std::string ClientLog() const
    {
        std::string text;
        std::error_code error;
        for (const auto& file : fs::directory_iterator(folder_ / "Log", error))
            text += ReadFileText(file.path());
        return text;
    }

    std::optional<XServer> x_{std::in_place, XServerOptions{{"1024x768x24"}, ""}};
    const fs::path folder_ = fs::temp_directory_path() / ("vantrel-client-x11-" + std::to_string(::getpid()));
    const TestKeyPair keys_ = GenerateKeyPair();
    std::unique_ptr<ChildProgram> windowManager_;
    std::unique_ptr<ChildProgram> servicePart_;
    std::unique_ptr<ChildProgram> desktopPart_;
};

TEST_F(ClientProgramOnX, StartsLockedUnlocksForAMemberAndLocksAgainWhenTheConsoleChecksOut)
{
    OtherClient other(x_->Display());
    ASSERT_TRUE(other.Connected());
    ASSERT_TRUE(WaitUntil([&] { return LockScreenHoldsKeyboard(other); }, kWait))
        << "the program starts locked" << ClientLog();
    const uint32_t pid = static_cast<uint32_t>(desktopPart_->Pid());
    EXPECT_TRUE(WaitUntil([&] { return ScreenCoveredBy(other, pid); }))
        << "the lock screen covers the screen";

    // The member logs in on the lock screen.
    ASSERT_TRUE(LogInAtLockScreen(other, "anna", "pw1")) << ClientLog();
    EXPECT_TRUE(WaitUntil([&] { return PcStatus() == PC_STATUS_MEMBER_SESSION; }, kWait)) << ClientLog();

    // The console checks the PC out: the server's "lockui" locks it again within a second.
    ASSERT_TRUE(Acknowledged(Ask(console_, "admincheckout fault\t127.0.0.1\t0\t0\t")));
    const auto checkedOut = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return LockScreenHoldsKeyboard(other); }, kWait)) << ClientLog();
    EXPECT_LT(std::chrono::steady_clock::now() - checkedOut, 1s);

    // A setup signed with the publisher's key runs; one signed with another key does not. The PC
    // stays locked through both.
    const fs::path good = folder_ / "good-setup-ran";
    OfferSetup(good, keys_);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(good); }, kWait)) << ClientLog();
    EXPECT_EQ(ReadFileText(good), "/VERYSILENT\n");
    const fs::path bad = folder_ / "bad-setup-ran";
    OfferSetup(bad, GenerateKeyPair());
    EXPECT_TRUE(WaitUntil([&] { return ClientLog().find("[0x0004]") != std::string::npos; }, kWait))
        << ClientLog();
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(LockScreenHoldsKeyboard(other));
    EXPECT_NE(PcStatus(), PC_STATUS_MEMBER_SESSION);
}

enum class SessionEnd { SystemSignal, XServerEnds, Killed };

class DesktopSessionEnd : public ClientProgramOnX, public ::testing::WithParamInterface<SessionEnd> {};

// The member's session ends with the desktop session, and with the desktop part the member
// kills: the service sees the checkout, and the desktop part ends with nothing of it left
// behind. Only the killed desktop part gets its desktop session logged off.
TEST_P(DesktopSessionEnd, ChecksTheMemberOutAndEndsTheDesktopPart)
{
    {
        OtherClient other(x_->Display());
        ASSERT_TRUE(other.Connected());
        ASSERT_TRUE(WaitUntil([&] { return LockScreenHoldsKeyboard(other); }, kWait)) << ClientLog();
        ASSERT_TRUE(LogInAtLockScreen(other, "anna", "pw1")) << ClientLog();
        ASSERT_TRUE(WaitUntil([&] { return PcStatus() == PC_STATUS_MEMBER_SESSION; }, kWait)) << ClientLog();
    }
    // The desktop part tells the service part within a second of its control channel's start.
    const std::string protectedPart =
        "The desktop part [PID " + std::to_string(desktopPart_->Pid()) + "] is protected";
    ASSERT_TRUE(WaitUntil([&] { return ClientLog().find(protectedPart) != std::string::npos; }, kWait))
        << ClientLog();
    switch (GetParam()) {
    case SessionEnd::SystemSignal:
        ASSERT_EQ(::kill(desktopPart_->Pid(), SIGTERM), 0);
        break;
    case SessionEnd::XServerEnds:
        x_.reset();
        break;
    case SessionEnd::Killed:
        ASSERT_EQ(::kill(desktopPart_->Pid(), SIGKILL), 0);
        break;
    }
    EXPECT_TRUE(WaitUntil([&] { return PcStatus() == PC_STATUS_AVAILABLE; }, kWait))
        << "status " << PcStatus() << ClientLog();
    EXPECT_TRUE(desktopPart_->WaitExit(kWait).has_value()) << ClientLog();
    EXPECT_EQ(ProgramProcesses(), std::vector<pid_t>{servicePart_->Pid()}) << "only the service part runs";
    if (GetParam() == SessionEnd::Killed) {
        EXPECT_TRUE(WaitUntil([&] { return !PowerActions().empty(); }, kWait)) << ClientLog();
        EXPECT_EQ(PowerActions(), std::vector<std::string>{"terminate-session c7"}) << ClientLog();
    } else {
        // The protection ended before the desktop part did: its end asks for nothing.
        EXPECT_NE(ClientLog().find("ends cleanly"), std::string::npos) << ClientLog();
        EXPECT_EQ(PowerActions(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, DesktopSessionEnd,
                         ::testing::Values(SessionEnd::SystemSignal, SessionEnd::XServerEnds,
                                           SessionEnd::Killed),
                         [](const auto& info) {
                             switch (info.param) {
                             case SessionEnd::SystemSignal:
                                 return "SystemSignal";
                             case SessionEnd::XServerEnds:
                                 return "XServerEnds";
                             default:
                                 return "Killed";
                             }
                         });

} // namespace
