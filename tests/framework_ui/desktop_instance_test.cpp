// "-uninstall" and a running desktop instance of the same program, two processes on a real X
// server with a window manager: the instance gets WM_EXIT_APP through its window class and ends,
// and the uninstall waits for it; an instance that ignores the request makes the uninstall stop
// waiting at its limit and say so.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "framework_ui/support/XServer.h"

namespace {

constexpr std::chrono::seconds kLimit{60};

class DesktopInstanceOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new XServer(true); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start"; }
    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + server_->Display(), "QT_QPA_PLATFORM=xcb"};
    }
    static XServer* server_;
};
XServer* DesktopInstanceOnX::server_ = nullptr;

TEST_F(DesktopInstanceOnX, UninstallEndsTheRunningInstanceAndWaitsForIt)
{
    ProgramCopy copy(VANTREL_DESKTOP_PROGRAM);
    ChildProgram desktop(copy.Program(), {"serve"}, Environment());
    ASSERT_EQ(desktop.ReadLine(kLimit), "ready");
    // A second instance finds the class served already.
    ChildProgram second(copy.Program(), {"serve"}, Environment());
    EXPECT_EQ(second.ReadLine(kLimit), "class taken");
    EXPECT_EQ(second.WaitExit(kLimit), 2);

    ChildProgram uninstall(copy.Program(), {"-uninstall"}, {});
    EXPECT_EQ(uninstall.ReadLine(kLimit), "desktop asked");
    EXPECT_EQ(uninstall.ReadLine(kLimit), "service uninstalled");
    EXPECT_EQ(desktop.ReadLine(kLimit), "exit");
    EXPECT_EQ(desktop.WaitExit(kLimit), 0);
    EXPECT_EQ(uninstall.WaitExit(kLimit), 0);
}

TEST_F(DesktopInstanceOnX, UninstallStopsWaitingForAnInstanceThatIgnoresTheRequest)
{
    ProgramCopy copy(VANTREL_DESKTOP_PROGRAM);
    ChildProgram desktop(copy.Program(), {"ignore"}, Environment());
    ASSERT_EQ(desktop.ReadLine(kLimit), "ready");
    ChildProgram uninstall(copy.Program(), {"-uninstall"}, {});
    EXPECT_EQ(uninstall.ReadLine(kLimit), "desktop asked");
    EXPECT_EQ(desktop.ReadLine(kLimit), "exit ignored");
    EXPECT_EQ(uninstall.WaitExit(kLimit), 1);
    EXPECT_NE(copy.LogText("Fatal-").find("Another instance of the program is still running."), std::string::npos);

    // With no instance left, the uninstall finds none and ends at once.
    desktop.Kill();
    ChildProgram again(copy.Program(), {"-uninstall"}, {});
    EXPECT_EQ(again.ReadLine(kLimit), "no desktop");
    EXPECT_EQ(again.WaitExit(kLimit), 0);
}

} // namespace
