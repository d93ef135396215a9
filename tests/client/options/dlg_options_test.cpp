// The client's options dialog (the settings it checks and writes) and its password dialog (the
// checks before anything is sent and the request it sends), driven offscreen.
#include "client/options/DlgChangePassword.h"
#include "client/options/DlgOption.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "client/ClientRequests.h"
#include "client/support/WindowFakes.h"
#include "framework/Log.h"
#include "platform/IniFile.h"
#include "platform/support/TempInstallFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

namespace fs = std::filesystem;
using client::CDlgChangePassword;
using client::CDlgOption;

// Both dialogs are driven as a user would drive them: text is typed into controls, answers for the
// coming boxes are queued, and OK is clicked. The results are then read from the settings file or
// from the requests the scripted server recorded.
class ClientDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ui::SetResourceFolder(ui::ResourceFolder());
    }
    // Reads the file anew on each call, so it shows what was written and not what the dialog
    // displays. The default "(none)" tells a missing key from one that was saved empty.
    static std::wstring Setting(const wchar_t* key)
    {
        return platform::ReadIniString(GetLocalSettingsFile(), L"Config", key, L"(none)");
    }
    // Clicks OK with an answer for each box it shows; the text of the last box, empty when none.
    static std::wstring PressOk(ui::Dialog& dialog, std::initializer_list<int> answers = {ui::IDOK})
    {
        // The count is taken before the click because the last box may stem from an earlier click;
        // only a changed count proves that this click showed one.
        const int boxes = ui::seam::MessageBoxCount();
        // Boxes appear while the click is still being handled, so their answers must be queued
        // beforehand, in the order the boxes come.
        for (const int answer : answers)
            ui::seam::AnswerNextMessageBox(answer);
        ui::seam::Click(dialog, ui::IDOK);
        return ui::seam::MessageBoxCount() == boxes ? std::wstring() : ui::seam::LastMessageBox().text;
    }

    const testfs::TempInstallFolder folder_{"vantrel-options", "VantrelClient"};
    std::shared_ptr<ScriptedRequests> requests_ = std::make_shared<ScriptedRequests>();
    // Declared after the requests it installs, so it is destroyed before this fixture lets go of
    // them.
    platform::ScopedReplacement<client::WindowRequests> requestSlot_{client::CurrentWindowRequests(),
                                                                     requests_};
};

TEST_F(ClientDialogs, OptionsTakeOnlyADottedServerAddress)
{
    // "192.168.1", "10" and "0x7f.0.0.1" are forms the classic inet_aton accepts, so these rows
    // fail if the check is ever handed to such a parser. The broadcast address is refused although
    // each of its numbers is in range, and a leading blank is not trimmed.
    const struct {
        const wchar_t* address;
        bool taken;
    } cases[] = {
        {L"192.168.1.10", true},     {L"192.168.1", false}, {L"10", false},        {L"0x7f.0.0.1", false},
        {L"host.local", false},      {L"", false},          {L"256.1.1.1", false}, {L"1.2.3.4.5", false},
        {L"255.255.255.255", false}, {L" 10.0.0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.address)));
        // Without this the address saved by the first row would still be read in the later ones,
        // where "(none)" is expected.
        fs::remove(fs::path(GetLocalSettingsFile()));
        CDlgOption options;
        ASSERT_TRUE(options.Create());
        ui::seam::TypeInto(options, CDlgOption::kServerAddress, c.address);
        // A taken address leads to the question, which needs a Yes to save; a refused one only
        // gets an error box to acknowledge.
        const std::wstring message = PressOk(options, {c.taken ? ui::IDYES : ui::IDOK});
        EXPECT_EQ(message, c.taken ? L"Are you sure, you want to save the changes?" : L"Invalid server IP.");
        EXPECT_EQ(options.IsWindow(), !c.taken);
        EXPECT_EQ(Setting(L"ServerIP"), c.taken ? c.address : L"(none)");
        if (options.IsWindow())
            options.DestroyWindow();
    }
}

TEST_F(ClientDialogs, OptionsWriteThePictureAndTheChosenColourOnlyWhenConfirmed)
{
    const std::wstring picture = (folder_ / "cafe.jpg").wstring();
    // Four letters of text are enough here, as the dialog accepts the picture without decoding it.
    std::ofstream(fs::path(picture)) << "jpeg";
    // OK refuses an empty address, so a valid one must be in the settings before the picture and
    // colour can be saved.
    ASSERT_TRUE(platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"10.0.0.5"));
    CDlgOption options;
    ASSERT_TRUE(options.Create());
    options.ShowWindow(ui::Show::Normal);
    EXPECT_EQ(options.Control<ui::Edit>(CDlgOption::kServerAddress).GetWindowText(), L"10.0.0.5");

    ui::seam::TypeInto(options, CDlgOption::kLockScreen, (folder_ / "missing.jpg").wstring());
    EXPECT_EQ(PressOk(options), L"The lock screen image does not exist, please choose another one.");
    // The click on Browse opens the file dialog and takes this answer at once, so it is queued
    // first. The colour dialog below works the same way.
    ui::seam::AnswerNextFileDialog(picture);
    ui::seam::Click(options, CDlgOption::kBrowse);
    EXPECT_EQ(options.Control<ui::Edit>(CDlgOption::kLockScreen).GetWindowText(), picture);
    ui::seam::AnswerNextColorDialog(ui::Rgb(0, 0, 255));
    ui::seam::Click(options, CDlgOption::kColor);
    // The inner parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(options.Color(), (client::TextColor{0, 0, 255}));
    ui::seam::SaveScreenshot(options, "client-options");

    // A No leaves the dialog open with its entries intact, which is why the next press can save
    // them without any retyping.
    EXPECT_EQ(PressOk(options, {ui::IDNO}), L"Are you sure, you want to save the changes?");
    EXPECT_TRUE(options.IsWindow());
    EXPECT_EQ(Setting(L"LockScreen"), L"(none)") << "nothing written before the Yes";
    PressOk(options, {ui::IDYES});
    EXPECT_FALSE(options.IsWindow());
    EXPECT_EQ(Setting(L"LockScreen"), picture);
    EXPECT_EQ(Setting(L"TextRGB"), L"0,0,255");

    // An empty picture is saved empty.
    CDlgOption again;
    // The second dialog starts from a file that already names a picture, so the empty value read
    // at the end shows that the old path was really overwritten.
    ASSERT_TRUE(again.Create());
    ui::seam::TypeInto(again, CDlgOption::kLockScreen, L"");
    PressOk(again, {ui::IDYES});
    EXPECT_EQ(Setting(L"LockScreen"), L"");
}

TEST_F(ClientDialogs, PasswordChecksComeBeforeTheRequest)
{
    // Scripted before the dialog is created, since it asks for the account name by itself while
    // opening and fills the account field from the reply.
    requests_->Script(kRequestUserName, 1, L"anna");
    requests_->Script(kRequestChangePassword, -3, L"The old password is wrong.");
    CDlgChangePassword dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(ui::Show::Normal);
    EXPECT_EQ(dialog.Control<ui::Edit>(CDlgChangePassword::kAccount).GetWindowText(), L"anna");
    EXPECT_TRUE(dialog.Control<ui::Edit>(CDlgChangePassword::kOldPassword).IsWindowEnabled());
    // The second row differs only in case, so the comparison must be case-sensitive. The last two
    // rows repeat the same text in both fields to get past that comparison and reach the check for
    // separators; a TAB inside a password would break the TAB-separated request.
    const struct {
        const wchar_t* fresh;
        const wchar_t* confirmation;
        const wchar_t* message;
    } refusals[] = {
        {L"", L"", L"New password cannot be empty!"},
        {L"Secret", L"secret", L"The new password and confirm password do not match."},
        {L"se|cret", L"se|cret", L"A password cannot hold \"|\", TAB or line breaks."},
        {L"se\tcret", L"se\tcret", L"A password cannot hold \"|\", TAB or line breaks."},
    };
    // Typed once for the whole test: refusals leave the field alone, and the request checked at
    // the end still carries "old".
    ui::seam::TypeInto(dialog, CDlgChangePassword::kOldPassword, L"old");
    for (const auto& r : refusals) {
        ui::seam::TypeInto(dialog, CDlgChangePassword::kNewPassword, r.fresh);
        ui::seam::TypeInto(dialog, CDlgChangePassword::kConfirmPassword, r.confirmation);
        EXPECT_EQ(PressOk(dialog), r.message);
    }
    ASSERT_EQ(requests_->sent.size(), 1u) << "only the account was asked for";

    ui::seam::TypeInto(dialog, CDlgChangePassword::kNewPassword, L"n3w");
    ui::seam::TypeInto(dialog, CDlgChangePassword::kConfirmPassword, L"n3w");
    ui::seam::SaveScreenshot(dialog, "client-change-password");
    // This password passes the local checks, so the request goes out and the server's own text is
    // shown. The dialog stays open for another try.
    EXPECT_EQ(PressOk(dialog), L"The old password is wrong.");
    EXPECT_TRUE(dialog.IsWindow());
    // Only the reply changes; the same entries are sent again. The empty answer list fits a
    // success that closes the dialog without a box.
    requests_->Script(kRequestChangePassword, 1, L"The password was changed successfully.");
    EXPECT_EQ(PressOk(dialog, {}), L"");
    EXPECT_FALSE(dialog.IsWindow());
    // One request for the account, one refused change and one accepted change make three, so index
    // 2 is the accepted one.
    ASSERT_EQ(requests_->sent.size(), 3u);
    EXPECT_EQ(requests_->sent[2], (ScriptedRequests::Sent{kRequestChangePassword, L"anna\told\tn3w"}));
}

} // namespace
