// The operator's login and unlock dialogs driven by control id against the built server program
// run in service mode on loopback, the console link probing and sending as in the console.
#include "console/login/DlgLogin.h"
#include "console/login/DlgUnlock.h"

#include <filesystem>
#include <string>

#include <QWidget>
#include <gtest/gtest.h>

#include "billing/ServiceAdmin.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Log.h"
#include "framework/WorkerPool.h"
#include "platform/IniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"

namespace {

constexpr const wchar_t* kDefaultPassword = L"qovet";

class LoginDialogs : public BillingPortTest {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ASSERT_TRUE(StartWorkerPool());
    }
    void SetUp() override
    {
        BillingPortTest::SetUp();
        // A skip or fatal failure in the base returns only from the base's SetUp, so it has to be
        // checked here before the service is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A successful login saves its server and account in this file, and the next test must not
        // open on them. An absent file is no error for remove.
        std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
        ASSERT_TRUE(run.service.Start());
        ASSERT_TRUE(admin.Start(L"0.0.0.0", 0, false));
    }
    // GoogleTest calls this even after SetUp returned early, so Stop also runs on a link that was
    // not started.
    void TearDown() override { admin.Stop(); }

    // Opens the login over the settings' server and account (nothing written when empty).
    void OpenLogin(CDlgLogin& login, const std::wstring& server, const std::wstring& account)
    {
        // The settings are written before Create, since the dialog opens with its fields filled
        // from them.
        if (!server.empty())
            platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", server);
        if (!account.empty())
            platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"Account", account);
        ASSERT_TRUE(login.Create());
        login.ShowWindow(ui::Show::Normal);
    }
    // Clicks OK and gives the text of the message box it shows (answered at once).
    static std::wstring ClickOkExpectingBox(ui::Dialog& dialog)
    {
        // No wait is needed: the login attempt, box included, is over when Click returns.
        // Expecting exactly boxes + 1 also catches a second box.
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::AnswerNextMessageBox(ui::IDOK);
        ui::seam::Click(dialog, ui::IDOK);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
        return ui::seam::LastMessageBox().text;
    }
    // Qt's focusWidget gives the child that has, or would get, the focus within this window, so
    // the check doesn't need the window to be the active one.
    static QWidget* Focused(ui::Dialog& dialog) { return dialog.Widget()->focusWidget(); }
    static std::wstring Setting(const wchar_t* key)
    {
        // A missing key reads as empty, which the tests take to mean that nothing was saved.
        return platform::ReadIniString(GetLocalSettingsFile(), L"Config", key, L"");
    }

    // Declared before admin, so the link is destroyed before the service it talks to.
    LoopbackService run;
    CServiceAdmin admin;
};

TEST_F(LoginDialogs, OpensOnTheSavedServerAndAccountWithTheFocusOnTheFirstEmptyField)
{
    struct Case {
        const wchar_t* server;
        const wchar_t* account;
        int focused;
    };
    // The focus moves on as fields are filled: with nothing saved it is on the server, with a
    // saved server on the account, with both on the password.
    for (const Case& c : {Case{L"", L"", CDlgLogin::kServer}, Case{L"127.0.0.1", L"", CDlgLogin::kAccount},
                          Case{L"127.0.0.1", L"ADMIN", CDlgLogin::kPassword}}) {
        SCOPED_TRACE(std::wstring(c.server) + L"/" + c.account);
        // OpenLogin writes nothing for an empty text, so values from the round before would
        // otherwise remain.
        std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
        CDlgLogin login(admin);
        OpenLogin(login, c.server, c.account);
        EXPECT_EQ(login.Control<ui::Edit>(CDlgLogin::kServer).GetWindowText(), c.server);
        EXPECT_EQ(login.Control<ui::Edit>(CDlgLogin::kAccount).GetWindowText(), c.account);
        EXPECT_EQ(Focused(login), login.Control<ui::Edit>(c.focused).Widget());
        EXPECT_TRUE(login.Control<ui::Edit>(CDlgLogin::kPassword).GetStyle() & ui::ES_PASSWORD);
        login.DestroyWindow();
    }
}

TEST_F(LoginDialogs, RefusesAnAddressItCannotUseAndKeepsTheDialogOpen)
{
    struct Case {
        const wchar_t* server;
        const wchar_t* message;
    };
    for (const Case& c : {Case{L"", L"Invalid server IP."}, Case{L"server", L"Invalid server IP."},
                          Case{L"127.1", L"Invalid server IP."}, Case{L"255.255.255.255", L"Invalid server IP."},
                          Case{L"127.0.0.9", L"Failed to connect to server."}}) {
        SCOPED_TRACE(c.server);
        CDlgLogin login(admin);
        // The server is typed, not saved beforehand, so ServerIP stays empty unless a login
        // attempt writes it; the check after the loop relies on that.
        OpenLogin(login, L"", L"ADMIN");
        ui::seam::TypeInto(login, CDlgLogin::kServer, c.server);
        ui::seam::TypeInto(login, CDlgLogin::kPassword, kDefaultPassword);
        EXPECT_EQ(ClickOkExpectingBox(login), c.message);
        EXPECT_TRUE(login.IsWindow());
        EXPECT_EQ(admin.OperatorAccount(), L"");
        login.DestroyWindow();
    }
    EXPECT_EQ(Setting(L"ServerIP"), L"");
}

TEST_F(LoginDialogs, WrongPasswordShowsTheServersMessageThenTheRightOneLogsInAndIsSaved)
{
    CDlgLogin login(admin);
    OpenLogin(login, L"", L"ADMIN");
    ui::seam::TypeInto(login, CDlgLogin::kServer, L"127.0.0.1");
    ui::seam::TypeInto(login, CDlgLogin::kPassword, L"wrong");
    EXPECT_EQ(ClickOkExpectingBox(login), L"Invalid password.");
    ASSERT_TRUE(login.IsWindow());
    std::wstring address;
    int port = 0;
    admin.GetServerAddress(address, port); // the found server is kept even when the login fails
    EXPECT_EQ(address, L"127.0.0.1");
    EXPECT_EQ(port, kBillingPort);
    // The link keeps the server it found, but the settings get it only once a login succeeds.
    EXPECT_EQ(Setting(L"ServerIP"), L"");

    // The dialog goes on with its server and account as they were; only the password is typed
    // again.
    ui::seam::TypeInto(login, CDlgLogin::kPassword, kDefaultPassword);
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::SaveScreenshot(login, "console-login");
    ui::seam::Click(login, ui::IDOK);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    EXPECT_FALSE(login.IsWindow());
    EXPECT_EQ(admin.OperatorAccount(), L"ADMIN");
    EXPECT_EQ(admin.OperatorGroup(), L"Admin");
    EXPECT_EQ(Setting(L"ServerIP"), L"127.0.0.1");
    EXPECT_EQ(Setting(L"Account"), L"ADMIN");
}

TEST_F(LoginDialogs, AnAccountWithoutPasswordAsksForOneThenTheLoginIsTypedAgain)
{
    {
        // The service is already running, so the row is changed underneath it. The block ends the
        // life of the database object before the login begins.
        FolderDatabase db(run.folder);
        // The digest of the empty password.
        db.Db().Execute(L"UPDATE table_member SET member_password = 'd47674ac2c7e54972b55dccb0338e717'"
                        L" WHERE member_account = 'ADMIN'");
    }
    CDlgLogin login(admin);
    std::wstring askedFor;
    // Reports success without setting a password, so the test sees just what the dialog does next.
    login.SetFirstPasswordSetter([&](const std::wstring& account) {
        askedFor = account;
        return true;
    });
    OpenLogin(login, L"127.0.0.1", L"admin");
    ui::seam::TypeInto(login, CDlgLogin::kPassword, L"");
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::Click(login, ui::IDOK);
    // The account is passed on as it stands in the field, in lower case, although the row is named
    // ADMIN.
    EXPECT_EQ(askedFor, L"admin");
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    // A first password doesn't log the operator in: the dialog stays open with the password field
    // empty and focused, and the link has no operator yet.
    ASSERT_TRUE(login.IsWindow());
    EXPECT_EQ(login.Control<ui::Edit>(CDlgLogin::kPassword).GetWindowText(), L"");
    EXPECT_EQ(Focused(login), login.Control<ui::Edit>(CDlgLogin::kPassword).Widget());
    EXPECT_EQ(admin.OperatorAccount(), L"");
    login.DestroyWindow();
}

TEST_F(LoginDialogs, UnlockTakesOnlyTheOperatorsPassword)
{
    CDlgLogin login(admin);
    OpenLogin(login, L"127.0.0.1", L"ADMIN");
    ui::seam::TypeInto(login, CDlgLogin::kPassword, kDefaultPassword);
    ui::seam::Click(login, ui::IDOK);
    // The unlock dialog shows the account of the logged-in operator, so the rest means nothing if
    // this login failed.
    ASSERT_EQ(admin.OperatorAccount(), L"ADMIN");

    CDlgUnlock unlock(admin);
    ASSERT_TRUE(unlock.Create());
    unlock.ShowWindow(ui::Show::Normal);
    EXPECT_EQ(unlock.Control<ui::Edit>(CDlgUnlock::kAccount).GetWindowText(), L"ADMIN");
    EXPECT_FALSE(unlock.Control<ui::Edit>(CDlgUnlock::kAccount).IsWindowEnabled());
    EXPECT_FALSE(unlock.Control<ui::Edit>(CDlgUnlock::kUnused).IsWindowEnabled());
    EXPECT_EQ(unlock.Control<ui::Edit>(CDlgUnlock::kUnused).GetWindowText(), L"");
    ui::seam::TypeInto(unlock, CDlgUnlock::kPassword, L"wrong");
    EXPECT_EQ(ClickOkExpectingBox(unlock), L"Invalid password.");
    ASSERT_TRUE(unlock.IsWindow());
    ui::seam::SaveScreenshot(unlock, "console-unlock");
    ui::seam::TypeInto(unlock, CDlgUnlock::kPassword, kDefaultPassword);
    ui::seam::Click(unlock, ui::IDOK);
    EXPECT_FALSE(unlock.IsWindow());
}

} // namespace
