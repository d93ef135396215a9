// The café PC program's start-up in this process: its modes, "-install" against the recording
// service manager and temporary autostart folders, one desktop part at a time, and the copies
// on other drives, started only when signed.
#include "client/ClientApp.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "client/ClientInstall.h"
#include "client/DriveCopy.h"
#include "framework/support/PackageKeys.h"
#include "framework/support/RecordingRunner.h"
#include "platform/Drives.h"
#include "platform/ProgramPath.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace {

using platform::DriveInfo;
using platform::DriveKind;

// Release time written into the signatures. It lies after the "2026-01-01 00:00:00" that Find
// passes as the limit, so copies signed with it count as new enough.
constexpr const char* kRelease = "2099-01-01 00:00:00";

// Gives each test its own HOME, autostart folders and key pair, and replaces the service manager
// and the drive list while it lives. Without that, the install tests would write into the real
// user's autostart folder and reach the real service manager.
class ClientAppTest : public ::testing::Test {
protected:
    // The drive list starts empty so that no copy on a drive of the machine can be found and
    // started. manager_ is declared before managerSlot_, so it exists when the slot takes it.
    ClientAppTest()
        : manager_(std::make_shared<platform::RecordingServiceManager>()),
          managerSlot_(platform::CurrentServiceManager(), manager_),
          drives_(platform::CurrentDriveProvider(),
                  std::make_shared<platform::FixedDrives>(std::vector<DriveInfo>{}))
    {
        // HOME is copied before setenv, because the pointer from getenv may not outlive a change
        // of the environment. XDG_CONFIG_HOME is cleared since it would take precedence over
        // HOME/.config, where the install test expects the entry.
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        ::setenv("HOME", (folder_ / "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~ClientAppTest() override { ::setenv("HOME", savedHome_.c_str(), 1); }

    // Runs the program's start with the arguments; whether the desktop part was asked for.
    std::optional<std::wstring> Run(const std::vector<std::wstring>& arguments, int& exitCode)
    {
        // Keeps "not asked" apart from "asked with an empty command line": a start without
        // arguments gives L"", a start that ends early gives nullopt.
        std::optional<std::wstring> desktop;
        ClientAppOptions options;
        options.systemAutostartFolder = (folder_ / "xdg").string();
        options.instanceName = instanceName_;
        // The app gets pointers to the key and the runner. Both belong to the fixture, so they
        // outlive the app, which ends with this call.
        options.key = &publicKey_;
        options.runner = &runner_;
        // Stands in for the desktop part: it notes the command line and opens no window.
        options.desktop = [&](const std::wstring& commandLine) {
            desktop = commandLine;
            return false;
        };
        CVantrelClientApp app(options);
        app.InitInstance(arguments);
        exitCode = app.ExitCode();
        return desktop;
    }

    testfs::TempFolder folder_{"client_app"};
    std::shared_ptr<platform::RecordingServiceManager> manager_;
    platform::ScopedReplacement<platform::ServiceManager> managerSlot_;
    platform::ScopedReplacement<platform::DriveProvider> drives_;
    std::string savedHome_;
    // The process id keeps test processes that run side by side from meeting each other's instance
    // lock.
    const std::wstring instanceName_ = L"VantrelClient-test-" + std::to_wstring(::getpid());
    // Has to stay above publicKey_, which is computed from it: members are initialised in the
    // order of their declaration.
    const TestKeyPair keys_ = GenerateKeyPair();
    const PackageKey publicKey_ = keys_.PublicKey();
    RecordingRunner runner_;
};

TEST_F(ClientAppTest, InstallWritesTheUnitAndTheAutostartEntry)
{
    int exitCode = -1;
    // The capitals show that the switch is matched in any case.
    EXPECT_EQ(Run({L"-INSTALL"}, exitCode), std::nullopt);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(manager_->UnitText().find("-service"), std::string::npos);
    const std::string entry = AutostartEntryPath((folder_ / "xdg").string());
    // Root gets the entry in the system-wide folder, another user in the own HOME, so the expected
    // path depends on who runs the test.
    EXPECT_EQ(entry, ::geteuid() == 0
                         ? (folder_ / "xdg" / "VantrelClient.desktop").string()
                         : (folder_ / "home" / ".config/autostart/VantrelClient.desktop").string());
    EXPECT_EQ(folder_.Read(entry), AutostartEntryText(platform::ExecutablePath()));
    // And "-uninstall" takes both away again.
    EXPECT_EQ(Run({L"-uninstall"}, exitCode), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(manager_->UnitText().empty());
}

TEST_F(ClientAppTest, InstallWithoutSystemdSaysSoAndFails)
{
    // Hides the fixture's manager for this test with one that reports itself as not available, as
    // on a machine without systemd.
    const platform::ScopedReplacement<platform::ServiceManager> none(
        platform::CurrentServiceManager(),
        std::make_shared<platform::RecordingServiceManager>(platform::RecordingServiceManager::Options{
            .startPendingQueries = 0, .failStart = false, .available = false}));
    int exitCode = -1;
    EXPECT_EQ(Run({L"-install"}, exitCode), std::nullopt);
    EXPECT_EQ(exitCode, 1);
}

TEST_F(ClientAppTest, ModesOfTheCommandLine)
{
    struct Row {
        std::vector<std::wstring> arguments;
        std::optional<std::wstring> desktop; // what the desktop part got; none: it was not asked
    };
    // The second row shows that "-getcmd" is matched by its beginning and in any case. Arguments
    // reach the desktop part joined by one space, and a text that is no known switch, such as
    // "hello", is handed on too.
    const std::vector<Row> table = {
        {{L"-getcmd"}, std::nullopt},
        {{L"-GetCmdXYZ"}, std::nullopt},
        {{L"/?"}, std::nullopt},
        {{}, L""},
        {{L"-RUNAS"}, L"-RUNAS"},
        {{L"-notification", L"5 minutes left"}, L"-notification 5 minutes left"},
        {{L"-start", L"now"}, L"-start now"},
        {{L"hello"}, L"hello"},
    };
    for (const Row& row : table) {
        int exitCode = -1;
        // The row without arguments has no element 0 to print, hence the check in the message.
        EXPECT_EQ(Run(row.arguments, exitCode), row.desktop)
            << (row.arguments.empty() ? "" : platform::ToUtf8(row.arguments[0]));
    }
}

TEST_F(ClientAppTest, ASecondDesktopPartEndsWithoutWindowsButPopUpsStillShow)
{
    // Takes the lock under the name that Run passes on, so the program finds it in use as if
    // another desktop part were running. It has to stay held through both runs.
    const auto held = platform::InstanceLock::Acquire(instanceName_);
    ASSERT_TRUE(held);
    int exitCode = -1;
    EXPECT_EQ(Run({}, exitCode), std::nullopt);
    EXPECT_EQ(Run({L"-notification", L"hi"}, exitCode), L"-notification hi");
}

// Drives as folders: each "mount point" is a folder of the test.
class DriveCopyTest : public ClientAppTest {
protected:
    DriveInfo Drive(const std::string& name, DriveKind kind, bool system = false)
    {
        std::filesystem::create_directories(folder_ / name);
        return {name, (folder_ / name).string(), kind, system};
    }
    // Puts the program and its signature side by side in a VantrelClient folder. The two are
    // separate parameters so that a test can pair bytes with a signature made over others; a
    // second call for the same drive replaces the copy.
    void PutCopy(const DriveInfo& drive, const std::string& bytes, const std::string& signature)
    {
        std::filesystem::create_directories(std::filesystem::path(drive.mountPoint) / "VantrelClient");
        folder_.Write(std::filesystem::path(drive.mountPoint) / "VantrelClient" / "VantrelClient", bytes);
        folder_.Write(std::filesystem::path(drive.mountPoint) / "VantrelClient" / "VantrelClient.sig",
                      signature);
    }
    // The default for the program's own folder lies on none of the test drives, so it rules out no
    // copy.
    std::optional<DriveCopy> Find(const std::vector<DriveInfo>& drives,
                                  const std::string& own = "/opt/vantrel")
    {
        return FindSignedCopy(drives, own, &publicKey_, "2026-01-01 00:00:00");
    }
};

TEST_F(DriveCopyTest, OnlyASignedCopyOnAnotherFixedDriveIsTaken)
{
    const DriveInfo system = Drive("root", DriveKind::Fixed, true);
    const DriveInfo stick = Drive("stick", DriveKind::Removable);
    const DriveInfo cd = Drive("cd", DriveKind::Optical);
    const DriveInfo forged = Drive("forged", DriveKind::Fixed);
    const DriveInfo games = Drive("games", DriveKind::Fixed);
    const std::string program = "the client program";
    // These four hold the same correctly signed copy, so what refuses the first three is the drive
    // and not the signature.
    for (const DriveInfo& drive : {system, stick, cd, games}) {
        PutCopy(drive, program, SignBytes(keys_, program, kRelease));
    }
    // The signature itself is genuine but was made over other bytes.
    PutCopy(forged, "another program", SignBytes(keys_, program, kRelease));

    // The forged copy comes before the good one, so this also shows that a bad copy does not end
    // the search.
    const auto copy = Find({system, stick, cd, forged, games});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->folder, games.mountPoint + "/VantrelClient");
    EXPECT_EQ(copy->package.size, program.size());
    // Not from the program's own drive, and nothing without a good one.
    EXPECT_FALSE(Find({system, games}, games.mountPoint + "/VantrelClient"));
    EXPECT_FALSE(Find({system, stick, cd, forged}));
    // Same bytes and a valid signature, but 2000 lies before the 2026 limit in Find, so the date
    // alone refuses it.
    PutCopy(games, program, SignBytes(keys_, program, "2000-01-01 00:00:00"));
    EXPECT_FALSE(Find({games})) << "an older release";
}

TEST_F(DriveCopyTest, TheStartRunsTheCheckedCopyInItsFolderAndEnds)
{
    const DriveInfo games = Drive("games", DriveKind::Fixed);
    const std::string program = "the client program";
    PutCopy(games, program, SignBytes(keys_, program, kRelease));
    const platform::ScopedReplacement<platform::DriveProvider> drives(
        platform::CurrentDriveProvider(),
        std::make_shared<platform::FixedDrives>(std::vector<DriveInfo>{games}));
    int exitCode = -1;
    // This run comes first because both share runner_: the start list must still be empty here,
    // and the later count of 1 then belongs to the second run.
    EXPECT_EQ(Run({L"-runas"}, exitCode), L"-runas") << "-runas does not look for copies";
    EXPECT_TRUE(runner_.starts.empty());
    EXPECT_EQ(Run({}, exitCode), std::nullopt);
    ASSERT_EQ(runner_.starts.size(), 1u);
    // The runner receives the program's bytes, so the test can tell that what is started is what
    // was signed.
    EXPECT_EQ(runner_.starts[0].bytes, program);
    EXPECT_EQ(runner_.starts[0].arguments, std::vector<std::wstring>{L"VantrelClient"});
}

TEST(AutostartEntry, QuotesThePathByTheDesktopEntryRules)
{
    // Two rules apply in turn. Quoting puts a backslash before a quote, dollar, backtick or
    // backslash, then string escaping doubles each backslash: a quote ends up with two backslashes
    // before it, and one backslash becomes four. A percent sign is doubled because a single one
    // starts a field code.
    const std::vector<std::pair<std::wstring, std::string>> table = {
        {L"/opt/vantrel/VantrelClient", "Exec=\"/opt/vantrel/VantrelClient\"\n"},
        {L"/opt/my café/Vantrel Client", "Exec=\"/opt/my caf\xc3\xa9/Vantrel Client\"\n"},
        {L"/opt/a\"b$c`d\\e%f/x", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/x\"\n"},
    };
    for (const auto& [path, line] : table) {
        EXPECT_NE(AutostartEntryText(path).find(line), std::string::npos) << AutostartEntryText(path);
    }
    // A line break in the path would start a second Exec key in the entry, so writing has to fail.
    EXPECT_FALSE(WriteAutostartEntry("/tmp/never-written.desktop", L"/opt/x\nExec=/bin/evil"));
}

} // namespace
