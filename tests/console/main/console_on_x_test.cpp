// The cashier console program on a real X server, once without and once with a window manager:
// started in the program folder of its billing service (the built program in service mode on
// loopback, with three café PCs registered), it shows its login with the server's address and
// the account filled in, takes the operator's password typed on the keyboard and shows its main
// window on the PC tab, whole on the screen. Pictures of both are saved beside the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "billing/ServerDiscovery.h"
#include "billing/support/EmulatedPc.h"
#include "faults/support/ServiceProcess.h"
#include "framework_ui/support/XServer.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 30s;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class ConsoleOnX : public BillingPortTest, public ::testing::WithParamInterface<bool> {
protected:
    // One xdotool command on the display; its first line of output.
    std::optional<std::string> Tool(const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds limit = kWait)
    {
        ChildProgram tool("xdotool", arguments, {"DISPLAY=" + display_});
        std::optional<std::string> line = tool.ReadLine(limit);
        (void)tool.WaitExit(limit);
        return line;
    }
    // The window whose title matches, once it is shown.
    std::optional<std::string> WaitForWindow(const std::string& title)
    {
        return Tool({"search", "--sync", "--onlyvisible", "--name", title});
    }
    std::optional<Geometry> GeometryOf(const std::string& window)
    {
        // "WINDOW=..", "X=..", "Y=..", "WIDTH=..", "HEIGHT=..", "SCREEN=.." one per line.
        ChildProgram tool("xdotool", {"getwindowgeometry", "--shell", window}, {"DISPLAY=" + display_});
        Geometry geometry;
        int found = 0;
        while (const std::optional<std::string> line = tool.ReadLine(kWait)) {
            const size_t equals = line->find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line->substr(0, equals);
            const int value = std::stoi(line->substr(equals + 1));
            int* field = key == "X"        ? &geometry.x
                         : key == "Y"      ? &geometry.y
                         : key == "WIDTH"  ? &geometry.width
                         : key == "HEIGHT" ? &geometry.height
                                           : nullptr;
            if (field) {
                *field = value;
                ++found;
            }
        }
        (void)tool.WaitExit(kWait);
        return found == 4 ? std::optional<Geometry>(geometry) : std::nullopt;
    }
    // A picture of the window, or of the whole screen, beside the test program.
    void Save(const std::string& window, const std::string& name)
    {
        const fs::path folder =
            fs::path(platform::ToUtf8(platform::ExecutablePath())).parent_path() / "screenshots";
        fs::create_directories(folder);
        const std::string file = (folder / (name + (GetParam() ? "-wm" : "-bare") + ".png")).string();
        ChildProgram import("import", {"-display", display_, "-window", window, file}, {});
        EXPECT_EQ(import.WaitExit(kWait), 0) << file;
    }

    std::string display_;
};

TEST_P(ConsoleOnX, LogsInAsAdminAndShowsThePcTab)
{
    XServer server(GetParam());
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb did not start";
    display_ = server.Display();
    // A copy under a name of its own: its window class and instance mark are the test's alone.
    const ProgramCopy program(VANTREL_EXE);
    LoopbackService run("/tmp", program.Program());
    const fs::path folder = run.folder.Path();
    fs::create_directory_symlink(fs::path(VANTREL_EXE).parent_path() / "resources", folder / "resources");
    const std::string settings = fs::path(run.folder.Program()).filename().string() + ".ini";
    run.folder.WriteFile(settings, "[Config]\nServerIP=127.0.0.1\nAccount=ADMIN\nInitialized=1\n");
    ASSERT_TRUE(run.service.Start());
    for (const auto& [address, name] : {std::pair{"127.0.0.31", "PC-01"}, std::pair{"127.0.0.32", "PC-02"},
                                        std::pair{"127.0.0.33", "PC-03"}}) {
        const std::string reply = EmulatedPc(address, kBillingPort)
                                      .Request(std::string("updatesysteminfo hostname=") + name + "\r\n");
        ASSERT_EQ(reply.substr(0, 3), "+OK") << reply;
    }

    ChildProgram console(run.folder.Program(), {}, {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"});
    const std::optional<std::string> login = WaitForWindow("^Login$");
    ASSERT_TRUE(login) << "no login window";
    std::this_thread::sleep_for(500ms); // for the picture: drawn once mapped
    Save("root", "console-x-login");
    // The password is the only empty field: it has the focus.
    (void)Tool({"windowfocus", "--sync", *login});
    (void)Tool({"type", "--delay", "50", "qovet"});
    (void)Tool({"key", "Return"});

    // The window found may still be replaced while the program sets it up: asked again then.
    std::optional<std::string> main;
    std::optional<Geometry> geometry;
    for (const auto end = std::chrono::steady_clock::now() + kWait;
         !geometry && std::chrono::steady_clock::now() < end;) {
        main = WaitForWindow("^Vantrel Admin");
        if (main)
            geometry = GeometryOf(*main);
    }
    ASSERT_TRUE(main) << "no main window after the login";
    ASSERT_TRUE(geometry) << "the main window has no place on the screen";
    // Whole on the 1280 x 1024 screen, at its saved or default size.
    EXPECT_GE(geometry->x, 0);
    EXPECT_GE(geometry->y, 0);
    EXPECT_LE(geometry->x + geometry->width, 1280);
    EXPECT_LE(geometry->y + geometry->height, 1024);
    EXPECT_GE(geometry->width, 1000);
    EXPECT_GE(geometry->height, 600);
    std::this_thread::sleep_for(3s); // the PC list fills within two refreshes
    Save(*main, "console-x-main-window");
    EXPECT_FALSE(console.WaitExit(0ms)) << "the console is still running";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ConsoleOnX, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithWindowManager" : "Bare"; });

} // namespace
