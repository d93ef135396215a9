// Windows, messages across threads and timers.
#include <atomic>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ui/TestSeam.h"
#include "platform/ui/Window.h"

namespace {

// A top-level window that records what its procedure receives.
class Recorder : public ui::Window {
public:
    // The widget needs a live QApplication, which the fixture's suite setup provides. release()
    // makes the unique_ptr give up the widget, so from here its lifetime is no longer managed in
    // this constructor.
    Recorder() { Attach(std::make_unique<QWidget>().release(), true); }
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == ui::WM_USER + 1) {
            // Stored without a lock, since the tests read the vector on the main thread and rely
            // on the procedure running there even for posts from workers.
            received.push_back({static_cast<int>(wParam), static_cast<int>(lParam)});
            return 0;
        }
        // The result is always odd, so a handled message can't be confused with the 0 expected
        // from a window that is gone: 20 gives 41, 3 gives 7.
        if (msg == ui::WM_USER + 2)
            return static_cast<intptr_t>(wParam * 2 + 1);
        if (msg == ui::WM_TIMER) {
            ++ticks[wParam];
            // Zero means the timers run on. Otherwise each id is killed from inside its own tick,
            // when its count reaches the limit.
            if (stopAfter && ticks[wParam] == stopAfter)
                KillTimer(static_cast<unsigned>(wParam));
            return 0;
        }
        return ui::Window::WindowProc(msg, wParam, lParam);
    }
    std::vector<std::pair<int, int>> received; // (sender, sequence)
    std::map<uintptr_t, int> ticks;
    int stopAfter = 0;
};

class WindowTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because no QWidget may be built before the
    // application exists.
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
};

TEST_F(WindowTest, PostedMessagesFromManyThreadsArriveOnceInEachSendersOrder)
{
    Recorder window;
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kThreads; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < kEach; ++i)
                ui::PostMessage(window.Handle(), ui::WM_USER + 1, static_cast<uintptr_t>(sender), i);
        });
    }
    for (auto& thread : senders)
        thread.join();
    // The wait ends at 8 * 1000 = 8000 messages or more; the exact count is checked after a
    // further pause, so a duplicate arriving late still fails the test.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return window.received.size() >= kThreads * kEach; }));
    ui::seam::WaitFor([] { return false; }, 20); // nothing more may come
    ASSERT_EQ(window.received.size(), static_cast<size_t>(kThreads * kEach));
    // Holds the next sequence number due from each sender. Senders may interleave freely: (0,0),
    // (3,0), (0,1) passes, but (0,1) before (0,0) fails.
    std::vector<int> next(kThreads, 0);
    for (const auto& [sender, sequence] : window.received) {
        ASSERT_EQ(sequence, next[static_cast<size_t>(sender)]) << "sender " << sender;
        ++next[static_cast<size_t>(sender)];
    }
}

TEST_F(WindowTest, SendFromWorkerWaitsForTheProcedureAndReturnsItsResult)
{
    Recorder window;
    std::atomic<intptr_t> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // A post before the send is handled before it: the send sees the post's effect.
        ui::PostMessage(window.Handle(), ui::WM_USER + 1, 9, 1);
        result = ui::SendMessage(window.Handle(), ui::WM_USER + 2, 20, 0);
        done = true;
    });
    // Wait before joining: the send needs the procedure to run on this thread, and a join here
    // first would block it.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 41);
    ASSERT_EQ(window.received.size(), 1u);
    // On the GUI thread the call is direct.
    EXPECT_EQ(ui::SendMessage(window.Handle(), ui::WM_USER + 2, 3, 0), 7);
}

TEST_F(WindowTest, MessagesToAWindowThatIsGoneAreHarmless)
{
    ui::WindowHandle handle = 0;
    {
        Recorder window;
        handle = window.Handle();
        EXPECT_TRUE(ui::IsWindow(handle));
        EXPECT_TRUE(ui::PostMessage(handle, ui::WM_USER + 1, 1, 1)); // queued, then the window goes
    }
    EXPECT_FALSE(ui::IsWindow(handle));
    EXPECT_FALSE(ui::PostMessage(handle, ui::WM_USER + 1, 1, 2));
    std::atomic<intptr_t> result{-1};
    std::thread worker([&] { result = ui::SendMessage(handle, ui::WM_USER + 2, 5, 0); });
    // A plain join is enough here, as a send to a dead handle must return without help from this
    // thread.
    worker.join();
    // Zero differs both from the initial -1 and from the 11 a live Recorder would return for 5.
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(ui::SendMessage(handle, ui::WM_USER + 2, 5, 0), 0);
    ui::seam::WaitFor([] { return false; }, 20); // the queued post finds no window
}

TEST_F(WindowTest, TimersTickByIdUntilKilled)
{
    Recorder window;
    window.stopAfter = 3;
    ASSERT_TRUE(window.SetTimer(1, 1));
    ASSERT_TRUE(window.SetTimer(2, 1));
    ASSERT_TRUE(ui::seam::WaitFor([&] { return window.ticks[1] >= 3 && window.ticks[2] >= 3; }));
    // Gives a timer that survived its kill time to tick past 3.
    ui::seam::WaitFor([] { return false; }, 30);
    EXPECT_EQ(window.ticks[1], 3); // killed from its own tick
    EXPECT_EQ(window.ticks[2], 3);
    // The timer already killed itself, so a second kill reports false.
    EXPECT_FALSE(window.KillTimer(1));
}

TEST_F(WindowTest, NumbersStayCFormattedUnderTheApplication)
{
    // A null locale only queries the current setting. Under a locale with a decimal comma, the
    // text below would be "1,50".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
}

TEST_F(WindowTest, WindowTextStylesAndSetTextMessage)
{
    Recorder window;
    // A worker hands a text over by copy; its own string is gone before the window reads it.
    std::thread worker([&] {
        std::wstring name = L"PC-07 ä";
        ui::PostTextMessage(window.Handle(), ui::WM_SETTEXT, 0, name);
        name.assign(100, L'x');
    });
    worker.join();
    ASSERT_TRUE(ui::seam::WaitFor([&] { return window.GetWindowText() == L"PC-07 ä"; }));
    // Passing a bare pointer works because the send returns only after the procedure has handled
    // it; a posted text needs the copy made above.
    window.SendMessage(ui::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(L"Caption ü"));
    EXPECT_EQ(window.GetWindowText(), L"Caption ü");
    window.ModifyStyleEx(0, ui::WS_EX_TOPMOST);
    EXPECT_TRUE(window.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    window.MoveWindow(ui::Rect::FromSize(10, 20, 200, 100));
    // The client rectangle starts at its own origin, so the position 10, 20 drops out and only the
    // size 200 by 100 remains.
    EXPECT_EQ(window.GetClientRect(), ui::Rect::FromSize(0, 0, 200, 100));
}

} // namespace
