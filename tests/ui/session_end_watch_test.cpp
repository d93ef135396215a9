// The end of the desktop session as the window layer learns it: the system's SIGTERM and SIGHUP
// (anyone else's are logged and change nothing) and the display connection broken while the
// display server is gone.
#include "platform/ui/SessionEndWatch.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QtGlobal>
#include <gtest/gtest.h>

#include "platform/ui/TestSeam.h"

namespace {

// An upper limit only: WaitFor is left as soon as its condition holds, so passing tests do not
// take this long.
constexpr int kWaitMs = 10000;
// Stands for an ordinary user; what matters to the cases is that it differs from 0, the uid of
// root.
constexpr uid_t kMember = 1000;

// The signal as a sender of that kind would give it; a process may say anything of the sender
// to itself.
void SendToSelf(int signal, int code, uid_t sender)
{
    siginfo_t info = {};
    info.si_signo = signal;
    info.si_code = code;
    info.si_pid = 4242;
    info.si_uid = sender;
    // The raw system call is used because the library's sigqueue fills in the code and the sender
    // itself. A failed ASSERT leaves only this helper, and the calling test goes on to its own
    // wait.
    ASSERT_EQ(::syscall(SYS_rt_sigqueueinfo, ::getpid(), signal, &info), 0);
}

class SessionEndWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }

    // The hooks capture the fixture and write to its members, so a watch built from them must not
    // outlive it. The tests keep each watch in a local scope.
    ui::SessionEndWatch::Hooks Hooks()
    {
        ui::SessionEndWatch::Hooks hooks;
        hooks.onEnd = [this] { ++ends_; };
        hooks.displayGone = [this] {
            ++displayAsked_;
            return displayGone_;
        };
        hooks.log = [this](const std::wstring& line) { log_.push_back(line); };
        return hooks;
    }
    bool Logged(const std::wstring& part) const
    {
        for (const std::wstring& line : log_)
            if (line.find(part) != std::wstring::npos)
                return true;
        return false;
    }

    int ends_ = 0;
    int displayAsked_ = 0;
    bool displayGone_ = false;
    std::vector<std::wstring> log_;
};

// Each case sends the signal under test and then a genuine one from root. Both outcomes write a
// log line, so the log is what the test waits on, even where nothing is meant to end.
TEST_F(SessionEndWatchTest, OnlyTheSystemsSignalsEndTheSessionAndOnlyOnce)
{
    struct Case {
        const char* what;
        int signal;
        int code;
        uid_t sender;
        bool ends;
    };
    const Case cases[] = {
        {"logind's SIGTERM", SIGTERM, SI_USER, 0, true},
        {"logind's SIGHUP", SIGHUP, SI_USER, 0, true},
        {"root's tgkill", SIGTERM, SI_TKILL, 0, true},
        {"the terminal's hang-up", SIGHUP, SI_KERNEL, 0, true},
        {"the member's kill", SIGTERM, SI_USER, kMember, false},
        {"the member's hang-up", SIGHUP, SI_USER, kMember, false},
        {"a queued signal that claims root", SIGTERM, SI_QUEUE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ends_ = 0;
        log_.clear();
        // The watch must exist before the signal is sent, since the default action of SIGTERM and
        // SIGHUP would end the test program. A fresh one per case also starts without an end
        // already reported.
        ui::SessionEndWatch watch(Hooks());
        SendToSelf(c.signal, c.code, c.sender);
        ASSERT_TRUE(ui::seam::WaitFor([&] { return !log_.empty(); }, kWaitMs));
        // Read straight after the first log line, so onEnd has to have run by the time WaitFor
        // returns. For the member's kill, ends_ stays 0 and the line contains "ignored".
        EXPECT_EQ(ends_, c.ends ? 1 : 0);
        EXPECT_EQ(Logged(L"ignored"), !c.ends);
        EXPECT_TRUE(Logged(L"from pid 4242")) << "the log names the sender";
        // A second signal of the system's ends nothing more.
        SendToSelf(SIGTERM, SI_USER, 0);
        ASSERT_TRUE(ui::seam::WaitFor([&] { return log_.size() == 2; }, kWaitMs));
        // The total is 1 in both kinds of case: where the first signal ended the session the
        // second adds nothing, and where it was ignored the second raises 0 to 1.
        EXPECT_EQ(ends_, 1);
    }
}

TEST_F(SessionEndWatchTest, GivesTheSignalsBackWhenItEnds)
{
    // Static because a lambda used as a signal handler must not capture anything.
    static int taken = 0;
    struct sigaction own = {};
    own.sa_handler = [](int) { ++taken; };
    sigemptyset(&own.sa_mask);
    struct sigaction before = {};
    // Installed before the watch is built, so this is the handler the watch has to put back. If
    // the default action came back instead, raise would end the test program.
    ASSERT_EQ(::sigaction(SIGTERM, &own, &before), 0);
    {
        ui::SessionEndWatch watch(Hooks());
    }
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Can be read at once: raise returns only after the handler has run.
    EXPECT_EQ(taken, 1);
    ASSERT_EQ(::sigaction(SIGTERM, &before, nullptr), 0);
}

TEST_F(SessionEndWatchTest, ABrokenDisplayEndsTheSessionOnlyWhenTheDisplayServerIsGone)
{
    struct Case {
        const char* what;
        const char* warning;
        bool displayGone;
        int asked;
        int ends;
    };
    // `asked` counts the calls of displayGone. The last case sets it to true and still expects 0
    // and 0: a warning that is not about a broken connection must not even lead to the question.
    const Case cases[] = {
        {"the X server ended", "The X11 connection broke (error 1). Did the X11 server die?", true, 1, 1},
        {"through Xlib", "The X11 connection broke: I/O error (code 1)", true, 1, 1},
        {"this program alone cut off", "The X11 connection broke (error 1). Did the X11 server die?", false,
         1, 0},
        {"another warning", "QXcbConnection: XCB error: 3 (BadWindow)", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ends_ = 0;
        displayAsked_ = 0;
        displayGone_ = c.displayGone;
        ui::SessionEndWatch watch(Hooks());
        // The message handler runs within qWarning, so the counters are checked without waiting.
        qWarning("%s", c.warning);
        EXPECT_EQ(displayAsked_, c.asked);
        EXPECT_EQ(ends_, c.ends);
    }
    // Without a watch the warning is only a warning.
    ends_ = 0;
    displayAsked_ = 0;
    // The last watch went out of scope with its loop pass, so this warning must not reach the
    // hooks.
    qWarning("%s", cases[0].warning);
    EXPECT_EQ(displayAsked_, 0);
}

} // namespace
