// The café PC's main window driven offscreen: the lock screen at start and on each lock, what
// ends it, the session panel it shows afterwards, the end-of-time warning, Log Off and the exit.
#include "client/main/VantrelClientDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "client/ClientRequests.h"
#include "client/ClientWindowMessages.h"
#include "client/options/DlgChangePassword.h"
#include "client/support/WindowFakes.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/PowerActions.h"
#include "platform/TextCodec.h"
#include "platform/support/TempInstallFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

using client::CVantrelClientDlg;

// Upper limit in milliseconds, both for a lock screen to appear and for it to end.
constexpr int kWaitMs = 10000;

// The main window opens its lock screen from the event loop, so a test first arms WhenLocked and
// then lets events run, through WaitForUnlock or a click that blocks. The armed timer finds the
// lock screen and runs the test's code inside its loop. Requests, power actions and the program's
// own actions are recorded by fakes and compared afterwards.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ui::SetResourceFolder(ui::ResourceFolder()); // the build's, before the program folder moves
    }
    // The default session: a member with 30 of 120 minutes left, no start time and no warning due.
    // A test scripts a request again to change its answer.
    MainWindow()
    {
        requests_->Script(kRequestUserName, 1, L"anna");
        requests_->Script(kRequestPrice, 1, L"Default");
        requests_->Script(kRequestBalance, 1, L"12.50");
        requests_->Script(kRequestDuration, 1, L"00:15:00");
        requests_->Script(kRequestMemberType, 1, L"Member");
        requests_->Script(kRequestTotalMinutes, 120);
        requests_->Script(kRequestMinutesLeft, 30);
        requests_->Script(kRequestStartTime, 0);
        requests_->Script(kRequestTimeEndWarning, 0);
    }
    ~MainWindow() override
    {
        // The timer goes first because its callback uses window_. The window is then destroyed
        // while the fakes it calls are still in place.
        poll_.reset();
        if (window_ && window_->IsWindow())
            window_->DestroyWindow();
        window_.reset();
    }

    void Create()
    {
        // Assigning here deletes any earlier window object, so a test that creates a second window
        // destroys the first one's window beforehand.
        window_ = std::make_unique<CVantrelClientDlg>(std::make_unique<RecordingActions>(windowCalls_),
                                                      std::make_unique<RecordingClientActions>(calls_));
        ASSERT_TRUE(window_->Create());
        window_->ShowWindow(ui::Show::Normal);
    }
    // Runs the code inside the lock screen's loop once the lock screen shows.
    void WhenLocked(std::function<void()> code)
    {
        // Cleared before the timer starts, so that WaitForUnlock cannot take an earlier lock
        // screen for the one awaited now.
        lockSeen_ = false;
        poll_ = std::make_unique<QTimer>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        // The code and the deadline are captured by value because this function returns before the
        // timer first fires.
        QObject::connect(poll_.get(), &QTimer::timeout, [this, code, deadline] {
            if (window_->LockScreen() && window_->LockScreen()->IsWindowVisible()) {
                // Stopped before the code runs: the code may open nested loops, in which a running
                // timer would fire again and start the same code a second time.
                poll_->stop();
                lockSeen_ = true;
                code();
            } else if (std::chrono::steady_clock::now() > deadline) {
                poll_->stop();
                ADD_FAILURE() << "no lock screen";
            }
        });
        poll_->start(10);
    }
    // Waits until the lock screen, which the code ends, has ended.
    void LockAndEnd(const std::function<void()>& code = {})
    {
        WhenLocked([this, code] {
            if (code)
                code();
            // The code may have ended the lock screen already. The message is posted, not sent, so
            // this callback returns before the lock screen goes away.
            if (window_->LockScreen())
                window_->LockScreen()->PostMessage(WM_CLOSE_LOCK_SCREEN);
        });
        WaitForUnlock();
    }
    // Waits until the lock screen WhenLocked waited for has ended.
    void WaitForUnlock()
    {
        // Not being locked is also true before the lock screen has appeared, so both conditions
        // are needed. If it never appears, lockSeen_ stays false and this wait fails too.
        ASSERT_TRUE(ui::seam::WaitFor([&] { return lockSeen_ && !window_->IsLocked(); }, kWaitMs))
            << "still locked";
    }
    // The window started and its first lock screen ended, as after a member's login.
    void StartUnlocked()
    {
        Create();
        LockAndEnd();
    }
    // Counts from the start of the test, the first lock screen included, so later checks often
    // compare with an earlier count.
    size_t Sent(uint32_t number) const
    {
        return static_cast<size_t>(std::count_if(requests_->sent.begin(), requests_->sent.end(),
                                                 [&](const auto& sent) { return sent.number == number; }));
    }
    // The lock screen's state as last told to the service part.
    uint32_t LastLockReport() const
    {
        // Searched from the newest request backwards; 0 means that neither report has been sent
        // yet.
        for (auto sent = requests_->sent.rbegin(); sent != requests_->sent.rend(); ++sent)
            if (sent->number == kRequestLockScreenShown || sent->number == kRequestLockScreenEnded)
                return sent->number;
        return 0;
    }
    std::wstring Text(int id) const { return window_->Control<ui::Edit>(id).GetWindowText(); }

    const testfs::TempInstallFolder folder_{"vantrel-client-main", "VantrelClient"};
    std::shared_ptr<CountingGrab> grab_ = std::make_shared<CountingGrab>();
    std::shared_ptr<ScriptedRequests> requests_ = std::make_shared<ScriptedRequests>();
    std::shared_ptr<platform::RecordingPowerActions> power_ =
        std::make_shared<platform::RecordingPowerActions>();
    platform::ScopedReplacement<ui::InputGrab> grabSlot_{ui::CurrentInputGrab(), grab_};
    platform::ScopedReplacement<client::WindowRequests> requestSlot_{client::CurrentWindowRequests(),
                                                                     requests_};
    platform::ScopedReplacement<platform::PowerActions> powerSlot_{platform::CurrentPowerActions(), power_};
    std::vector<std::wstring> windowCalls_;
    std::vector<std::wstring> calls_;
    std::unique_ptr<CVantrelClientDlg> window_;
    std::unique_ptr<QTimer> poll_;
    bool lockSeen_ = false;
};

TEST_F(MainWindow, StartsLockedAndShowsTheSessionOnceTheLockEnds)
{
    Create();
    LockAndEnd([&] {
        EXPECT_TRUE(window_->IsLocked());
        EXPECT_GT(grab_->holds, 0) << "the input is held";
        const auto ready = std::find_if(requests_->sent.begin(), requests_->sent.end(),
                                        [](const auto& sent) { return sent.number == kRequestWindowReady; });
        const auto shown = std::find_if(requests_->sent.begin(), requests_->sent.end(), [](const auto& sent) {
            return sent.number == kRequestLockScreenShown;
        });
        // A request that was not sent is found as the end of the list. A missing ready then cannot
        // lie before shown, and a missing shown is caught by the second condition.
        EXPECT_TRUE(ready < shown && shown != requests_->sent.end())
            << "the window is ready for the server's unlock before its first lock screen";
        const auto protect =
            std::find_if(requests_->sent.begin(), requests_->sent.end(),
                         [](const auto& sent) { return sent.number == kRequestProtectDesktopPart; });
        // Has to stop the code on failure, since protect is dereferenced below and would otherwise
        // be the end of the list.
        ASSERT_TRUE(protect < shown) << "the process is protected before its first lock screen";
        const char* display = std::getenv("DISPLAY");
        // The text is the process number, a tab and the display's name, which is left empty when
        // DISPLAY is not set.
        EXPECT_EQ(protect->text,
                  std::to_wstring(::getpid()) + L"\t" + platform::FromUtf8(display ? display : ""));
        EXPECT_EQ(Sent(kRequestLockScreenEnded), 0u);
    });
    EXPECT_EQ(LastLockReport(), kRequestLockScreenEnded);
    EXPECT_GE(Sent(kRequestRefresh), 1u);
    EXPECT_EQ(Text(CVantrelClientDlg::kLogin), L"anna");
    EXPECT_EQ(Text(CVantrelClientDlg::kPricing), L"Default");
    EXPECT_EQ(Text(CVantrelClientDlg::kBalance), L"12.50");
    // The service answers 00:15:00 and the panel leaves out the seconds.
    EXPECT_EQ(Text(CVantrelClientDlg::kDuration), L"00:15");
    EXPECT_EQ(Text(CVantrelClientDlg::kStartTime), L"");
    auto& bar = window_->Control<ui::ProgressBar>(CVantrelClientDlg::kTimeBar);
    EXPECT_TRUE(bar.IsWindowVisible());
    // The bar shows the share of time left in percent: 30 of 120 minutes is 25.
    EXPECT_EQ(bar.GetPos(), 25);
    EXPECT_EQ(bar.GetText(), L"Left/Total: 30/120 min");
    EXPECT_TRUE(window_->Control<ui::Button>(CVantrelClientDlg::kLogOff).IsWindowEnabled());
    EXPECT_FALSE(window_->Control<ui::Button>(CVantrelClientDlg::kOptions).IsWindowVisible());
    EXPECT_EQ(calls_, std::vector<std::wstring>{L"autostart"});
    EXPECT_EQ(windowCalls_.front(), L"start services");
    const ui::Rect frame = window_->GetWindowRect();
    EXPECT_EQ(frame.right, ui::WorkArea().right - CVantrelClientDlg::kCornerMargin);
    EXPECT_EQ(frame.bottom, ui::WorkArea().bottom - CVantrelClientDlg::kCornerMargin);

    // The member type of an Admin shows Options; a guest may not log off.
    const size_t protects = Sent(kRequestProtectDesktopPart);
    requests_->Script(kRequestMemberType, 1, L"admin");
    // Sending the timer message runs the refresh at once, without waiting for its interval. The
    // types are scripted as admin and GUEST to show that capitals do not matter.
    window_->SendMessage(ui::WM_TIMER, CVantrelClientDlg::kRefreshTimer);
    EXPECT_TRUE(window_->Control<ui::Button>(CVantrelClientDlg::kOptions).IsWindowVisible());
    EXPECT_FALSE(ui::seam::SaveScreenshot(*window_, "client-main-window").empty());
    requests_->Script(kRequestMemberType, 1, L"GUEST");
    window_->SendMessage(ui::WM_TIMER, CVantrelClientDlg::kRefreshTimer);
    EXPECT_FALSE(window_->Control<ui::Button>(CVantrelClientDlg::kLogOff).IsWindowEnabled());
    EXPECT_FALSE(window_->Control<ui::Button>(CVantrelClientDlg::kPassword).IsWindowEnabled());
    // Disabling the button is not enough, as the command could arrive another way, so the command
    // itself has to be disabled too.
    EXPECT_FALSE(window_->IsCommandEnabled(CVantrelClientDlg::kLogOff));
    EXPECT_EQ(LastLockReport(), kRequestLockScreenEnded) << "told again on every refresh";
    // Two refreshes were sent by hand, so at least two more protection requests are due. The real
    // timer may have added others.
    EXPECT_GE(Sent(kRequestProtectDesktopPart), protects + 2) << "the protection too";
    EXPECT_EQ(Sent(kRequestEndProtection), 0u);
}

TEST_F(MainWindow, TheServicePartsLockUnlockAndExit)
{
    StartUnlocked();
    // The threads get a copy of the handle and post to it, so they do not touch the window object
    // itself.
    const ui::WindowHandle handle = window_->Handle();
    // The service part's events arrive on the control channel's thread.
    std::thread([handle] { ui::PostMessage(handle, WM_CLIENT_LOCK); }).join();
    WhenLocked([&] {
        client::CDlgLock* first = window_->LockScreen();
        EXPECT_EQ(LastLockReport(), kRequestLockScreenShown);
        // Sent rather than posted, so the second lock is handled before the next line. The pointer
        // comparison then shows that no new lock screen replaced the first.
        window_->SendMessage(WM_CLIENT_LOCK);
        QApplication::processEvents();
        EXPECT_EQ(window_->LockScreen(), first) << "a lock while locked changes nothing";
        // The server's unlock ends the member's login as well.
        ui::seam::RunSoon([&] {
            // Runs inside the login's loop, which the click below opens. That click returns only
            // because the unlock, posted to the main window, ends the login along with the lock
            // screen.
            EXPECT_NE(first->OpenLogin(), nullptr);
            std::thread([handle] { ui::PostMessage(handle, WM_CLIENT_UNLOCK); }).join();
        });
        ui::seam::ClickAt(*first, 400, 300);
    });
    WaitForUnlock();
    EXPECT_EQ(LastLockReport(), kRequestLockScreenEnded);
    // One release for the lock screen at the start and one for this lock.
    EXPECT_EQ(grab_->releases, 2);

    // The password dialog of the session ends with it when the PC locks.
    ui::seam::RunSoon([&] {
        // Queued before the click that opens the password dialog, so the lock arrives inside that
        // dialog's loop. The click can return only once the dialog has ended.
        window_->PostMessage(WM_CLIENT_LOCK);
        LockAndEnd();
    });
    ui::seam::Click(*window_, CVantrelClientDlg::kPassword);
    EXPECT_EQ(ui::seam::FindDialog(client::CDlgChangePassword::kTemplateId), nullptr);

    // The exit while the lock screen shows deletes the copies and ends the program, whose end
    // ends the lock screen's loop; the window does nothing more after it.
    window_->PostMessage(WM_CLIENT_LOCK);
    WhenLocked([&] {
        // The fake only records the end of the program, so the loop goes on running and the test
        // has to close the lock screen itself.
        window_->SendMessage(WM_CLIENT_EXIT);
        window_->LockScreen()->PostMessage(WM_CLOSE_LOCK_SCREEN);
    });
    WaitForUnlock();
    EXPECT_EQ(calls_, (std::vector<std::wstring>{L"autostart", L"delete copies", L"end"}));
    // From here on the count must stand still: a lock that arrives after the exit opens nothing
    // and sends nothing.
    const size_t sent = requests_->sent.size();
    window_->SendMessage(WM_CLIENT_LOCK);
    QApplication::processEvents();
    EXPECT_EQ(window_->LockScreen(), nullptr);
    EXPECT_EQ(requests_->sent.size(), sent);
}

// Only the end of the desktop session checks the member out: the program's other ends leave the
// session as it is. Each of them ends the process's protection, once. A session end after
// another end has begun adds nothing.
TEST_F(MainWindow, OnlyTheEndOfTheDesktopSessionChecksOut)
{
    // The window is passed to the ending action because each round creates a new one. The calls
    // are those expected after the window's start, in order.
    struct Case {
        const char* what;
        bool locked;
        std::function<void(CVantrelClientDlg&)> end;
        size_t checkouts;
        std::vector<std::wstring> calls;
    };
    const auto sessionEnd = [](CVantrelClientDlg& window) { window.OnEndSession(); };
    const Case cases[] = {
        {"the session ends during a session", false, sessionEnd, 1, {L"delete copies", L"end"}},
        {"the session ends on the lock screen", true, sessionEnd, 1, {L"delete copies", L"end"}},
        {"the service part's exit",
         false,
         [](CVantrelClientDlg& window) { window.SendMessage(WM_CLIENT_EXIT); },
         0,
         {L"delete copies", L"end"}},
        {"the uninstall's exit",
         false,
         [](CVantrelClientDlg& window) { window.SendMessage(ui::WM_EXIT_APP); },
         0,
         {L"end"}},
        {"the exit command",
         false,
         [](CVantrelClientDlg& window) {
             window.SendMessage(ui::WM_COMMAND, CVantrelClientDlg::kExitCommand);
         },
         0,
         {L"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round's window is destroyed before StartUnlocked replaces the object, so
        // two main windows do not exist at once.
        if (window_ && window_->IsWindow())
            window_->DestroyWindow();
        StartUnlocked();
        calls_.clear();
        // The list of requests runs on through all the rounds, so this mark separates what the
        // ending sends from what the start sent.
        const size_t before = requests_->sent.size();
        if (c.locked) {
            window_->PostMessage(WM_CLIENT_LOCK);
            WhenLocked([&] {
                c.end(*window_);
                window_->LockScreen()->PostMessage(WM_CLOSE_LOCK_SCREEN);
            });
            WaitForUnlock();
        } else {
            c.end(*window_);
        }
        // By now each case has begun its end. Neither another session end nor a refresh may add a
        // call or a request.
        window_->OnEndSession();
        window_->SendMessage(ui::WM_TIMER, CVantrelClientDlg::kRefreshTimer);
        EXPECT_EQ(calls_, c.calls);
        // The lock screen's own reports aside.
        std::vector<uint32_t> sent;
        // Only the report of a shown lock screen and the protection request are left out. A report
        // that the lock screen ended stays in and would fail the comparison, since nothing may be
        // reported after the exit.
        for (size_t i = before; i < requests_->sent.size(); ++i) {
            const uint32_t number = requests_->sent[i].number;
            if (number != kRequestLockScreenShown && number != kRequestProtectDesktopPart)
                sent.push_back(number);
        }
        // Builds the list from the count: one checkout gives the checkout followed by the end of
        // protection, and zero gives the end of protection alone.
        std::vector<uint32_t> expected(c.checkouts, kRequestCheckout);
        expected.push_back(kRequestEndProtection);
        EXPECT_EQ(sent, expected) << "the checkout, once, then the end of the protection";
        // Looks at the unfiltered list, so the requests left out above may not come last either.
        ASSERT_EQ(requests_->sent.back().number, kRequestEndProtection) << "nothing after it";
        EXPECT_EQ(requests_->sent.back().text, std::to_wstring(::getpid()));
    }
}

TEST_F(MainWindow, WarnsOncePerUnlockedPeriod)
{
    StartUnlocked();
    const auto warn = [&] { window_->SendMessage(ui::WM_TIMER, CVantrelClientDlg::kWarningTimer); };
    // The scripted 0 means that no warning is due, so nothing is shown and the next tick asks
    // again.
    warn();
    EXPECT_EQ(Sent(kRequestTimeEndWarning), 1u) << "asked while not warned";
    requests_->Script(kRequestTimeEndWarning, 5);
    warn();
    // The tick before got 5 and warned. This one must not ask, which keeps the count at 2 after
    // three ticks.
    warn();
    EXPECT_EQ(Sent(kRequestTimeEndWarning), 2u) << "not asked again once warned";
    // A lock and its end start a new unlocked period, in which a warning may be given once more.
    window_->PostMessage(WM_CLIENT_LOCK);
    LockAndEnd();
    // A reply with a text of its own replaces the standard sentence about the minutes left, so the
    // 3 does not appear in the notice.
    requests_->Script(kRequestTimeEndWarning, 3, L"Top up at the counter.\nThanks");
    warn();
    EXPECT_EQ(calls_, (std::vector<std::wstring>{
                          L"autostart", L"notify You have 5 minutes left, please top up your account.",
                          L"notify Top up at the counter.\nThanks"}));
    // Four ticks were sent by hand, and the status is asked for even on the one where the warning
    // had already been given.
    EXPECT_GE(Sent(kRequestStatus), 4u);
}

TEST_F(MainWindow, LogOffLocksOnlyAfterACheckout)
{
    StartUnlocked();
    struct Case {
        const char* what;
        int answer;
        long result;
        const wchar_t* reply;
        bool locks;
        const wchar_t* box;
        std::vector<std::wstring> calls;
    };
    // After a Yes, the reply's text decides between locking and ending the program, as both come
    // with result 1. The No row scripts a successful checkout to show that it is not even
    // requested. The Admin's exit has to stay last, because the rows share one window and it does
    // nothing more after its end.
    const Case cases[] = {
        {"No", ui::IDNO, 1, L"CLIENTCHECKOUT", false, nullptr, {}},
        {"no server", ui::IDYES, -1, L"Connect server failed.", false, L"Connect server failed.", {}},
        {"refused", ui::IDYES, -3, L"Unknown account.", false, L"Unknown account.", {}},
        {"checked out", ui::IDYES, 1, L"CLIENTCHECKOUT", true, nullptr, {}},
        {"an Admin's exit", ui::IDYES, 1, L"clientexit", false, nullptr, {L"delete copies", L"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests_->Script(kRequestCheckout, c.result, c.reply);
        calls_.clear();
        const size_t checkouts = Sent(kRequestCheckout);
        // Answers are queued before the click, because the message boxes open and close while the
        // click is being handled. The first answers the question, the second the error if one is
        // due.
        ui::seam::AnswerNextMessageBox(c.answer);
        if (c.box)
            ui::seam::AnswerNextMessageBox(ui::IDOK);
        const int boxes = ui::seam::MessageBoxCount();
        // Armed before the click, so that the timer is already running whenever the checkout
        // brings up the lock screen.
        if (c.locks)
            WhenLocked([&] { window_->LockScreen()->PostMessage(WM_CLOSE_LOCK_SCREEN); });
        ui::seam::Click(*window_, CVantrelClientDlg::kLogOff);
        if (c.locks)
            WaitForUnlock();
        EXPECT_FALSE(window_->IsLocked());
        EXPECT_EQ(Sent(kRequestCheckout) - checkouts, c.answer == ui::IDYES ? 1u : 0u);
        // The question is one box, and a failed checkout adds a second with the service's reply.
        EXPECT_EQ(ui::seam::MessageBoxCount() - boxes, c.box ? 2 : 1);
        if (c.box) {
            EXPECT_EQ(ui::seam::LastMessageBox().text, c.box);
        }
        EXPECT_EQ(calls_, c.calls);
    }
}

} // namespace
