// The lock screen and the member login driven offscreen: what ends the lock screen and what does
// not, the login's answers, the first password, the power menu and the look.
#include "client/lock/DlgLock.h"

#include <filesystem>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "client/ClientRequests.h"
#include "client/ClientWindowMessages.h"
#include "client/lock/DlgUnlock.h"
#include "client/options/DlgChangePassword.h"
#include "client/support/WindowFakes.h"
#include "platform/IniFile.h"
#include "platform/PowerActions.h"
#include "platform/support/TempInstallFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

namespace fs = std::filesystem;
using client::CDlgChangePassword;
using client::CDlgLock;
using client::CDlgUnlock;

// Limit in milliseconds for waits that must succeed. A wait that is meant to fail runs to its end,
// so LoginShowsTheServicesMessageUntilItSucceeds uses 200 ms for that instead.
constexpr int kWaitMs = 10000;

// DoModal blocks, so each test queues its code first and that code then runs inside the lock
// screen's own event loop. WithLogin nests the same pattern one level deeper for the login. The
// input grab, the requests and the power actions are replaced by fakes, whose counters and lists
// the tests read during the loop and after it.
class LockScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ui::SetResourceFolder(ui::ResourceFolder()); // the build's, before the program folder moves
    }

    std::wstring Settings() const { return (folder_ / "VantrelClient.ini").wstring(); }

    // Runs the lock screen with the test's code inside its loop; the lock screen is ended with
    // WM_CLOSE_LOCK_SCREEN afterwards when the code left it open. DoModal's result.
    int RunLock(CDlgLock& lock, const std::function<void()>& drive)
    {
        // Queued before DoModal, which does not return while the lock screen is open. The captured
        // references stay valid because this frame lives until DoModal returns.
        ui::seam::RunSoon([&] {
            drive();
            // A test that ended the lock screen itself gets no second close message. One whose
            // code returned early on a failed assertion still gets this one, so DoModal returns
            // instead of hanging the run.
            if (lock.IsWindowVisible())
                lock.PostMessage(WM_CLOSE_LOCK_SCREEN);
        });
        return lock.DoModal();
    }
    // Clicks the lock screen, which opens the login and returns once the login ended; the code
    // runs inside the login's loop.
    static void WithLogin(CDlgLock& lock, const std::function<void(CDlgUnlock&)>& drive)
    {
        // The click below returns only after the login has ended, so the code that drives the
        // login has to be queued ahead of it.
        ui::seam::RunSoon([&] {
            CDlgUnlock* login = lock.OpenLogin();
            if (!login) {
                ADD_FAILURE() << "the click opened no login";
                return;
            }
            drive(*login);
            // A successful login has already ended the dialog by now. Otherwise cancelling it ends
            // the nested loop, and control goes back to the code running in the lock screen's
            // loop.
            if (login->IsWindow())
                login->EndDialog(ui::IDCANCEL);
        });
        ui::seam::ClickAt(lock, 400, 300);
    }
    static void SendKey(CDlgLock& lock, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only the press is sent, straight to the widget and handled before sendEvent returns.
        // Keyboard focus plays no part, and Alt+F4 reaches the dialog itself rather than a window
        // manager.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(lock.Widget(), &press);
    }

    const testfs::TempInstallFolder folder_{"vantrel-lock", "VantrelClient"};
    // The fakes are declared ahead of the replacements that take them, because members are
    // initialised in order of declaration. Destruction runs the other way round, so the
    // replacements go first.
    std::shared_ptr<CountingGrab> grab_ = std::make_shared<CountingGrab>();
    std::shared_ptr<ScriptedRequests> requests_ = std::make_shared<ScriptedRequests>();
    std::shared_ptr<platform::RecordingPowerActions> power_ =
        std::make_shared<platform::RecordingPowerActions>();
    platform::ScopedReplacement<ui::InputGrab> grabSlot_{ui::CurrentInputGrab(), grab_};
    platform::ScopedReplacement<client::WindowRequests> requestSlot_{client::CurrentWindowRequests(),
                                                                     requests_};
    platform::ScopedReplacement<platform::PowerActions> powerSlot_{platform::CurrentPowerActions(), power_};
};

TEST_F(LockScreen, OnlyTheCloseMessageEndsItAndReleasesTheInput)
{
    CDlgLock lock;
    // The table is built before the loop starts, but the calls run inside it, on the lock screen
    // captured by reference. They cover keys, the window's own close and the dialog's messages and
    // commands.
    const struct {
        const char* what;
        std::function<void()> act;
    } attempts[] = {
        {"Enter", [&] { SendKey(lock, Qt::Key_Return); }},
        {"Esc", [&] { SendKey(lock, Qt::Key_Escape); }},
        {"Alt+F4", [&] { SendKey(lock, Qt::Key_F4, Qt::AltModifier); }},
        {"the window manager's close", [&] { lock.Widget()->close(); }},
        {"WM_CLOSE", [&] { lock.SendMessage(ui::WM_CLOSE); }},
        {"OK", [&] { lock.SendMessage(ui::WM_COMMAND, ui::IDOK); }},
        {"Cancel", [&] { lock.SendMessage(ui::WM_COMMAND, ui::IDCANCEL); }},
    };
    // Starts as true so that the check after the loop fails if the code never gets as far as
    // reading the counter.
    bool released = true;
    const int result = RunLock(lock, [&] {
        EXPECT_TRUE(ui::seam::WaitFor([&] { return grab_->holds > 0; }, kWaitMs))
            << "the input is held at once";
        EXPECT_EQ(lock.GetWindowRect(), ui::ScreenRect());
        EXPECT_EQ(lock.Control<ui::Static>(CDlgLock::kComputerName).GetWindowText().empty(), false);
        for (const auto& attempt : attempts) {
            attempt.act();
            // An attempt may only queue its effect, so pending events are handled before
            // visibility is checked. Otherwise a late close would be blamed on the next attempt or
            // missed.
            QApplication::processEvents();
            EXPECT_TRUE(lock.IsWindowVisible()) << attempt.what;
        }
        released = grab_->releases > 0;
        // One hold at the start is not enough: the count has to grow beyond its present value, for
        // example from 3 to 4, while the lock screen stays open.
        const int holds = grab_->holds;
        EXPECT_TRUE(ui::seam::WaitFor([&] { return grab_->holds > holds; }, kWaitMs)) << "taken again";
        lock.PostMessage(WM_CLOSE_LOCK_SCREEN);
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_FALSE(released) << "released while still locked";
    EXPECT_EQ(grab_->releases, 1);
    // A repeat of the hold still pending after the end would raise the count in this pass of the
    // event loop.
    const int holds = grab_->holds;
    QApplication::processEvents();
    EXPECT_EQ(grab_->holds, holds) << "nothing held after the end";
}

TEST_F(LockScreen, LoginShowsTheServicesMessageUntilItSucceeds)
{
    // The result decides the outcome: with -1, 0 and -3 the login stays open and shows the reply,
    // and with 1 both the login and the lock screen end.
    const struct {
        long result;
        const wchar_t* reply;
        bool ends;
    } cases[] = {
        {-1, L"Connect server failed.", false},
        {0, L"Cannot connect to the control service.", false},
        {-3, L"Invalid password.", false},
        {1, L"USERNAME=anna&status=2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.reply)));
        // The fake is shared by all the rounds, so its list is emptied to let the check for
        // exactly one request hold in each.
        requests_->sent.clear();
        requests_->Script(kRequestLogin, c.result, c.reply);
        CDlgLock lock;
        bool endedByLogin = false;
        RunLock(lock, [&] {
            WithLogin(lock, [&](CDlgUnlock& login) {
                ui::seam::TypeInto(login, CDlgUnlock::kAccount, L"anna");
                ui::seam::TypeInto(login, CDlgUnlock::kPassword, L"s3cret");
                ui::seam::Click(login, ui::IDOK);
                EXPECT_EQ(login.IsWindowVisible(), !c.ends);
                if (login.IsWindowVisible()) {
                    EXPECT_EQ(login.Control<ui::Edit>(CDlgUnlock::kMessage).GetWindowText(), c.reply);
                }
            });
            // A success may take up to the full limit. For a refusal the wait has to run out with
            // the lock screen still open, after which RunLock closes it.
            endedByLogin = ui::seam::WaitFor([&] { return !lock.IsWindowVisible(); }, c.ends ? kWaitMs : 200);
        });
        EXPECT_EQ(endedByLogin, c.ends);
        ASSERT_EQ(requests_->sent.size(), 1u);
        // Account and password travel in one text joined by a bar, so anna and s3cret become
        // anna|s3cret.
        EXPECT_EQ(requests_->sent[0], (ScriptedRequests::Sent{kRequestLogin, L"anna|s3cret"}));
    }
}

TEST_F(LockScreen, LoginRefusesWhatTheLineCannotCarryAndSendsNothing)
{
    CDlgLock lock;
    RunLock(lock, [&] {
        WithLogin(lock, [&](CDlgUnlock& login) {
            // A bar inside a field would blur the border between the two: an|na with pw gives
            // an|na|pw, which also reads as account an with password na|pw. A tab is refused as
            // well; it separates the fields of the password change request.
            for (const auto& [account, password] :
                 {std::pair{L"an|na", L"pw"}, std::pair{L"anna", L"p|w"}, std::pair{L"anna", L"p\tw"}}) {
                ui::seam::TypeInto(login, CDlgUnlock::kAccount, account);
                ui::seam::TypeInto(login, CDlgUnlock::kPassword, password);
                ui::seam::Click(login, ui::IDOK);
                EXPECT_TRUE(login.IsWindowVisible());
                EXPECT_NE(login.Control<ui::Edit>(CDlgUnlock::kMessage).GetWindowText().find(L"\"|\""),
                          std::wstring::npos);
            }
            ui::seam::SaveScreenshot(lock, "client-lock-login");
        });
    });
    EXPECT_TRUE(requests_->sent.empty());
}

TEST_F(LockScreen, AnAccountWithoutPasswordSetsItsFirstOneInsideTheLockScreen)
{
    // The number -3 also stands for an invalid password, so the reply's text has to make the
    // difference. This test and the next spell it with different capitals, and both open the
    // dialog for the first password.
    requests_->Script(kRequestLogin, -3, L"password is EMPTY.");
    requests_->Script(kRequestChangePassword, 1, L"The password was changed successfully.");
    CDlgLock lock;
    bool opened = false;
    RunLock(lock, [&] {
        WithLogin(lock, [&](CDlgUnlock& login) {
            ui::seam::TypeInto(login, CDlgUnlock::kAccount, L"newbie");
            // The click on OK below does not return while the first-password dialog is open, so
            // its driver is queued first. By then three loops are nested: the lock screen's, the
            // login's and this dialog's.
            ui::seam::RunSoon([&] {
                auto* first =
                    static_cast<CDlgChangePassword*>(ui::seam::FindDialog(CDlgChangePassword::kTemplateId));
                // A failed assertion leaves only this lambda, not the test. The flag set after it
                // lets the test notice that the rest was skipped.
                ASSERT_NE(first, nullptr);
                opened = true;
                EXPECT_EQ(first->GetParent(), &lock) << "inside the lock screen, where the input is held";
                EXPECT_EQ(first->Control<ui::Edit>(CDlgChangePassword::kAccount).GetWindowText(), L"newbie");
                EXPECT_FALSE(first->Control<ui::Edit>(CDlgChangePassword::kOldPassword).IsWindowEnabled());
                ui::seam::TypeInto(*first, CDlgChangePassword::kNewPassword, L"n3w");
                ui::seam::TypeInto(*first, CDlgChangePassword::kConfirmPassword, L"n3w");
                ui::seam::SaveScreenshot(lock, "client-lock-first-password");
                ui::seam::Click(*first, ui::IDOK);
                EXPECT_FALSE(first->IsWindowVisible());
            });
            ui::seam::Click(login, ui::IDOK);
            // Setting the password does not log the member in: the login is still there with the
            // service's reply, and only two requests have been sent in all.
            EXPECT_EQ(login.Control<ui::Edit>(CDlgUnlock::kMessage).GetWindowText(), L"password is EMPTY.");
        });
    });
    EXPECT_TRUE(opened);
    ASSERT_EQ(requests_->sent.size(), 2u);
    // The fields are account, old password and new password, separated by tabs. The old one is
    // empty, which leaves two tabs in a row between newbie and n3w.
    EXPECT_EQ(requests_->sent[1], (ScriptedRequests::Sent{kRequestChangePassword, L"newbie\t\tn3w"}));
}

TEST_F(LockScreen, TheServersUnlockEndsTheOpenDialogsWithIt)
{
    requests_->Script(kRequestLogin, -3, L"Password is empty.");
    CDlgLock lock;
    const int result = RunLock(lock, [&] {
        WithLogin(lock, [&](CDlgUnlock& login) {
            ui::seam::RunSoon([&] {
                ASSERT_NE(ui::seam::FindDialog(CDlgChangePassword::kTemplateId), nullptr);
                ui::PostMessage(lock.Handle(), WM_CLOSE_LOCK_SCREEN); // as the server connection does
            });
            // Returns only if the close message, though addressed to the lock screen, has also
            // ended the first-password dialog nested above it.
            ui::seam::Click(login, ui::IDOK);
            EXPECT_EQ(ui::seam::FindDialog(CDlgChangePassword::kTemplateId), nullptr);
        });
        // Waited for here, before RunLock looks, so that its own close message cannot hide an
        // unlock that failed to end the lock screen.
        EXPECT_TRUE(ui::seam::WaitFor([&] { return !lock.IsWindowVisible(); }, kWaitMs));
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(grab_->releases, 1);
    EXPECT_EQ(lock.OpenLogin(), nullptr);
}

TEST_F(LockScreen, TheRightClickMenuRebootsOrShutsDownForcibly)
{
    using Call = platform::RecordingPowerActions::Call;
    CDlgLock lock;
    RunLock(lock, [&] {
        // Command 0 stands for a menu closed without a choice. Three right clicks must therefore
        // leave just two recorded power actions, the reboot and then the shutdown.
        for (const unsigned command : {0u, unsigned{CDlgLock::kReboot}, unsigned{CDlgLock::kShutdown}}) {
            ui::seam::ChooseNextPopupCommand(command);
            lock.SendMessage(ui::WM_RBUTTONDOWN);
        }
        EXPECT_TRUE(lock.IsWindowVisible());
    });
    EXPECT_EQ(power_->Calls(), (std::vector<Call>{{platform::PowerAction::Reboot, {}},
                                                  {platform::PowerAction::PowerOff, {}}}));
    const auto menu = ui::Menu::Load(CDlgLock::kMenuId);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->GetSubMenu(0), nullptr);
    EXPECT_EQ(menu->GetSubMenu(0)->GetItemText(0), L"Reboot");
    EXPECT_EQ(menu->GetSubMenu(0)->GetItemText(1), L"Shutdown");
}

TEST_F(LockScreen, ShowsThePictureAndTheNameInTheChosenColour)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0, 90, 160));
    const fs::path file = folder_ / "cafe.JPG";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "JPG"));
    ASSERT_TRUE(platform::WriteIniString(Settings(), L"Config", L"LockScreen", file.wstring()));
    ASSERT_TRUE(platform::WriteIniString(Settings(), L"Config", L"TextRGB", L"255,0,0"));
    CDlgLock lock;
    RunLock(lock, [&] {
        auto& name = lock.Control<ui::Static>(CDlgLock::kComputerName);
        // A fixed text makes the count of red pixels below independent of the name of the machine
        // running the test.
        name.SetWindowText(L"PC-07");
        const QImage shown = ui::seam::Grab(lock);
        ui::seam::SaveScreenshot(lock, "client-lock-screen");
        // A point near the bottom right corner lies far from the name and shows that the 64 by 48
        // picture fills the screen. JPEG changes colours slightly, hence the tolerance: blue may
        // be 148 to 172.
        const QColor background = shown.pixelColor(shown.width() - 5, shown.height() - 5);
        EXPECT_NEAR(background.blue(), 160, 12);
        EXPECT_NEAR(background.red(), 0, 12);
        const ui::Rect place = name.GetWindowRect();
        EXPECT_EQ(place.left, 50);
        EXPECT_EQ(place.top, 50);
        int red = 0;
        // The name's rectangle is used directly as pixel positions in the grabbed image. Only pure
        // red counts, so the blended edges of smoothed letters are left out.
        for (int x = place.left; x < place.right; ++x)
            for (int y = place.top; y < place.bottom; ++y)
                red += shown.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
        EXPECT_GT(red, 100) << "the name is drawn in red";
    });
}

} // namespace
