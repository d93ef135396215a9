// The service part's watch over the desktop parts: a protected desktop part that is killed is
// handed over once, with its desktop session; its clean ends and an update end the watch, and
// nothing but a process of this program is taken.
#include "client/DesktopPartGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "client/support/DesktopPartProcess.h"
#include "framework/support/TestServices.h"
#include "framework_ui/support/XServer.h"
#include "platform/ProcessList.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;

platform::InteractiveSession CafeSession(const std::string& display)
{
    return platform::InteractiveSession{"c7", 1000, L"cafe", 4242, display};
}

class DesktopPartGuardTest : public ::testing::Test {
protected:
    std::vector<LostDesktopPart> Lost()
    {
        const std::lock_guard lock(mutex_);
        return lost_;
    }
    // Kills one more protected desktop part and waits for its loss: a loss due before it has
    // been handed over by then.
    void KillAControlPart()
    {
        DesktopPartProcess control;
        ASSERT_TRUE(guard_.Protect(control.Pid(), ":5"));
        const size_t before = Lost().size();
        const pid_t pid = control.Pid();
        control.Kill();
        ASSERT_TRUE(WaitUntil([&] { return Lost().size() > before; }, kWait));
        EXPECT_EQ(Lost().back().pid, pid);
    }

    std::shared_ptr<platform::FixedSession> session_ =
        std::make_shared<platform::FixedSession>(CafeSession(""));
    platform::ScopedReplacement<platform::SessionSource> sessionSlot_{platform::InteractiveSessionSource(),
                                                                      session_};
    std::mutex mutex_;
    std::vector<LostDesktopPart> lost_;
    DesktopPartGuard guard_{[this](const LostDesktopPart& lost) {
        const std::lock_guard lock(mutex_);
        lost_.push_back(lost);
    }};
};

TEST_F(DesktopPartGuardTest, AKilledDesktopPartIsHandedOverOnceWithItsSession)
{
    DesktopPartProcess part;
    DesktopPartProcess other; // of another desktop session, protected on its own
    const pid_t pid = part.Pid();
    for (int announce = 0; announce < 3; ++announce) {
        ASSERT_TRUE(guard_.Protect(pid, ":5")) << "said again every second";
        ASSERT_TRUE(guard_.Protect(other.Pid(), ":6"));
    }
    part.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !Lost().empty(); }, kWait));
    const pid_t otherPid = other.Pid();
    other.Kill();
    ASSERT_TRUE(WaitUntil([&] { return Lost().size() > 1; }, kWait));
    KillAControlPart();
    const std::vector<LostDesktopPart> lost = Lost();
    ASSERT_EQ(lost.size(), 3u) << "each once";
    EXPECT_EQ(lost[0].pid, pid);
    EXPECT_EQ(lost[1].pid, otherPid);
    ASSERT_TRUE(lost[0].session.has_value());
    EXPECT_EQ(lost[0].session->id, "c7");
}

// What ends the watch before the desktop part goes: its end is then no loss.
TEST_F(DesktopPartGuardTest, TheCleanEndAndAnUpdateEndTheWatch)
{
    struct Case {
        const char* what;
        std::function<void(DesktopPartGuard&, pid_t)> before;
    };
    const Case cases[] = {
        {"its clean end", [](DesktopPartGuard& guard, pid_t pid) { guard.Release(pid); }},
        {"an update's setup runs",
         [](DesktopPartGuard& guard, pid_t pid) {
             guard.SetUpdateRunning(true);
             EXPECT_FALSE(guard.Protect(pid, ":5")) << "nothing is taken while it runs";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopPartProcess part;
        ASSERT_TRUE(guard_.Protect(part.Pid(), ":5"));
        c.before(guard_, part.Pid());
        part.Kill();
        guard_.SetUpdateRunning(false);
        const size_t before = Lost().size();
        KillAControlPart();
        EXPECT_EQ(Lost().size(), before + 1) << "only the control part was lost";
    }
    // Another process's clean end leaves the protection as it is.
    DesktopPartProcess part;
    ASSERT_TRUE(guard_.Protect(part.Pid(), ":5"));
    guard_.Release(part.Pid() + 1);
    const pid_t pid = part.Pid();
    const size_t before = Lost().size();
    part.Kill();
    ASSERT_TRUE(WaitUntil([&] { return Lost().size() > before; }, kWait));
    EXPECT_EQ(Lost().back().pid, pid);
}

TEST_F(DesktopPartGuardTest, OnlyAProcessOfThisProgramIsProtected)
{
    ChildProgram other("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(WaitUntil([&] { return platform::ProcessExePath(other.Pid()).ends_with(L"/sleep"); }, kWait))
        << "the other program runs";
    for (const pid_t pid : {pid_t{0}, pid_t{1}, ::getpid(), pid_t{-5}, other.Pid(), pid_t{4'000'000}})
        EXPECT_FALSE(guard_.Protect(pid, ":5")) << pid;
    other.Kill();
    KillAControlPart();
    EXPECT_EQ(Lost().size(), 1u);
}

// A session logind shows on another display is not the one the desktop part showed its lock
// screen in: the loss comes without it, so that no other session is logged off.
TEST_F(DesktopPartGuardTest, ASessionOfAnotherDisplayIsNotTheDesktopPartsOwn)
{
    struct Case {
        const char* sessionDisplay;
        const char* partDisplay;
        bool own;
    };
    const Case cases[] = {
        {"", ":57", true},    {":57", ":57", true}, {":0", ":0.0", true},
        {":0", ":57", false}, {":1", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessionDisplay) + " / " + c.partDisplay);
        const platform::ScopedReplacement<platform::SessionSource> session(
            platform::InteractiveSessionSource(),
            std::make_shared<platform::FixedSession>(CafeSession(c.sessionDisplay)));
        DesktopPartProcess part;
        ASSERT_TRUE(guard_.Protect(part.Pid(), c.partDisplay));
        const size_t before = Lost().size();
        part.Kill();
        ASSERT_TRUE(WaitUntil([&] { return Lost().size() > before; }, kWait));
        EXPECT_EQ(Lost().back().session.has_value(), c.own);
    }
}

} // namespace
