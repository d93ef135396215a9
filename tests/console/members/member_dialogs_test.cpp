// The member dialogs driven by control id against the built server program run in service mode
// on loopback, through the console link as the console sends.
#include "console/login/DlgLogin.h"
#include "console/members/DlgChangePassword.h"
#include "console/members/DlgMemberEdit.h"
#include "console/members/DlgMemberGroup.h"
#include "console/members/DlgTopup.h"
#include "console/members/DlgTopupFix.h"

#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "console/forms/FormInput.h"
#include "console/support/ConsoleService.h"
#include "framework/Log.h"
#include "framework/Md5.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"
#include "records/GroupInfo.h"
#include "records/MemberInfo.h"
#include "records/PriceInfo.h"

namespace {

// Each dialog is opened on a real window, filled in and confirmed through its controls, and the
// outcome is then read back by another route: g_remoteDB calls, or SQL on the stored database. The
// fixture's helpers supply members, lookups, combo contents, picture files and a sample of the
// displayed photo. g_remoteDB talks over whichever link SetRemoteChannel last named, and LogIn
// changes the operator behind a link, so both affect the dialogs and the helpers that run
// afterwards. Answers to message boxes and file dialogs, and work to do inside a nested dialog,
// must be queued before the click that opens them, because that click does not return until they
// are dealt with.
class MemberDialogs : public ConsoleServiceTest {
protected:
    // A member added through the service, its id.
    static int AddMember(const std::wstring& account, float balance = 0.0f,
                         const std::wstring& group = L"Member")
    {
        std::wstring message;
        // EXPECT is used here because gtest's ASSERT macros need a void function. A refused add is
        // therefore recorded as a failure and the helper still goes on to return an id, which the
        // caller then uses.
        EXPECT_EQ(g_remoteDB.MemberAddNew(account, L"", 1, L"3001/01/01", L"Lee", L"Anna", L"", L"", L"",
                                          0.0f, group, L"", message),
                  1)
            << platform::ToUtf8(message);
        // The starting balance is credited by a separate top-up after the member exists, because
        // the top-up needs the id that MemberId looks up by account.
        if (balance != 0.0f) {
            EXPECT_EQ(g_remoteDB.MemberTopup(MemberId(account), balance, message), 1)
                << platform::ToUtf8(message);
        }
        return MemberId(account);
    }
    static int MemberId(const std::wstring& account)
    {
        MemberInfo member;
        // A lookup that does not return 1 gives -1, so callers can test one value both for a
        // failed call and for an absent member.
        return g_remoteDB.MemberGetListByName(account, member) == 1 ? member.id : -1;
    }
    static MemberInfo Member(int id)
    {
        // If MemberGet fails, the failure is recorded and the record is returned as the call left
        // it, so later comparisons in the test may fail as well.
        MemberInfo member;
        EXPECT_EQ(g_remoteDB.MemberGet(id, member), 1);
        return member;
    }
    static std::vector<std::wstring> ComboItems(ui::Dialog& dialog, int id)
    {
        auto& combo = dialog.Control<ui::ComboBox>(id);
        std::vector<std::wstring> items;
        // Items are read one by one in list order, so the result can be searched with std::find
        // without touching the combo's selection.
        for (int item = 0; item < combo.GetCount(); ++item)
            items.push_back(combo.GetLBText(item));
        return items;
    }
    // A picture file of one colour.
    std::wstring WriteImage(const char* name, QColor colour, const char* format = "PNG")
    {
        // One solid colour lets a single sampled pixel stand for the whole picture, however the
        // dialog scales or crops it.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colour);
        // The file goes into the run's own folder, and the path is returned as wide text because
        // the queued file dialog answer takes that form.
        const std::filesystem::path path = std::filesystem::path(run.folder.Path()) / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format));
        return platform::FromUtf8(path.string());
    }
    // The colour in the middle of the member form's photo as it shows.
    static QColor PhotoCentre(CDlgMemberEdit& form)
    {
        // Grabbing the control tests what the operator would see, not merely which bytes the form
        // holds.
        const QImage shown = ui::seam::Grab(form.Control<ui::Static>(CDlgMemberEdit::kPhoto));
        // The centre stays clear of the frame and of margins that a 400 by 300 picture could leave
        // in a control of another shape.
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    static bool IsReddish(QColor colour)
    {
        // Limits are used instead of equality because the photo is re-encoded as JPEG, which
        // shifts colours slightly. The test picture's 230, 20, 20 leaves room for red to drop by
        // 29 and for green and blue to rise by 39.
        return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
    }
};

TEST_F(MemberDialogs, PasswordChangeRefusesEmptyDifferentAndFieldBreakingPasswordsThenSetsIt)
{
    const int id = AddMember(L"anna");
    struct Case {
        const wchar_t* password;
        const wchar_t* confirmation;
        const wchar_t* message;
    };
    CDlgChangePassword dialog(id);
    Open(dialog);
    // The dialog was given just the id, so the account name shown here had to be loaded by the
    // dialog itself.
    EXPECT_EQ(Text(dialog, CDlgChangePassword::kAccount), L"anna");
    EXPECT_FALSE(dialog.Control<ui::Edit>(CDlgChangePassword::kAccount).IsWindowEnabled());
    // The abc and ABC pair shows that the comparison respects case. The passwords with a bar or a
    // tab are typed identically in both fields, so the mismatch message cannot hide the refusal
    // being tested.
    for (const Case& c :
         {Case{L"", L"", L"New password cannot be empty!"},
          Case{L"abc", L"ABC", L"The new password and confirm password do not match."},
          Case{L"a|b", L"a|b", kFieldBreakRefused}, Case{L"a\tb", L"a\tb", kFieldBreakRefused}}) {
        SCOPED_TRACE(platform::ToUtf8(c.password));
        ui::seam::TypeInto(dialog, CDlgChangePassword::kNewPassword, c.password);
        ui::seam::TypeInto(dialog, CDlgChangePassword::kConfirmPassword, c.confirmation);
        EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), c.message);
        // The next round types into this same dialog, so the test stops here if a refusal closed
        // it.
        ASSERT_TRUE(dialog.IsWindow());
    }
    ui::seam::TypeInto(dialog, CDlgChangePassword::kNewPassword, L"Secret7");
    ui::seam::TypeInto(dialog, CDlgChangePassword::kConfirmPassword, L"Secret7");
    ui::seam::SaveScreenshot(dialog, "console-change-password");
    (void)ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    FolderDatabase db = Database();
    // The password is stored as the text GetMd5Text makes of it, not as typed. Matching account
    // and hash in one count shows that the new value landed on anna's row.
    EXPECT_EQ(db.Db().ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = 'anna' AND "
                                    L"member_password = ?",
                                    GetMd5Text(L"Secret7")),
              1);
}

TEST_F(MemberDialogs, TopUpShowsTheNewBalanceAndItsTimeAndRefusesAmountsThatAreNoCredit)
{
    const int id = AddMember(L"bob", 5.5f);
    std::vector<PriceInfo> prices;
    ASSERT_EQ(g_remoteDB.PriceGetListAll(prices), 1);
    // The list checks below use prices.front(), which needs at least one price plan.
    ASSERT_FALSE(prices.empty());

    CDlgTopup dialog(id);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgTopup::kAccount), L"bob");
    EXPECT_EQ(Text(dialog, CDlgTopup::kOriginalBalance), L"5.50");
    auto& times = dialog.Control<ui::ListView>(CDlgTopup::kLeftTimes);
    ui::seam::TypeInto(dialog, CDlgTopup::kAmount, L"10");
    // The sum follows the typing without any button: 5.50 plus 10 shows as 15.50, while nothing is
    // credited until OK.
    EXPECT_EQ(Text(dialog, CDlgTopup::kNewBalance), L"15.50");
    // The list has one row per price plan, in the order PriceGetListAll returns them, which is why
    // row 0 is compared with the first plan.
    ASSERT_EQ(times.GetItemCount(), static_cast<int>(prices.size()));
    EXPECT_EQ(times.GetItemText(0, 0), prices.front().name);
    // The exact time depends on the plan's prices, so just the hour marker is looked for. The
    // arithmetic has its own test below.
    EXPECT_NE(times.GetItemText(0, 1).find(L" h "), std::wstring::npos);
    ui::seam::SaveScreenshot(dialog, "console-topup");
    // An emptied amount counts as nothing added, so the preview falls back to the original 5.50.
    ui::seam::TypeInto(dialog, CDlgTopup::kAmount, L"");
    EXPECT_EQ(Text(dialog, CDlgTopup::kNewBalance), L"5.50");

    // The amounts cover a negative, a zero, text, nothing at all, and 1e309, which is beyond the
    // range of a double. All five must give the same message.
    for (const wchar_t* amount : {L"-5", L"0", L"abc", L"", L"1e309"}) {
        SCOPED_TRACE(platform::ToUtf8(amount));
        ui::seam::TypeInto(dialog, CDlgTopup::kAmount, amount);
        EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Please enter an amount greater than 0.");
        ASSERT_TRUE(dialog.IsWindow());
    }
    // Read before the accepted top-up, this shows that neither the previews nor the refused
    // attempts changed the stored balance.
    EXPECT_FLOAT_EQ(Member(id).balance, 5.5f);
    ui::seam::TypeInto(dialog, CDlgTopup::kAmount, L"10");
    (void)ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_FLOAT_EQ(Member(id).balance, 15.5f);
}

TEST(TopupLeftTime, HoursAndTheMinutesLeftOver)
{
    // The argument is in minutes: 125 is 2 times 60 with 5 left over. Below an hour the hour part
    // stays as 0 and is not dropped, as the next two cases show.
    EXPECT_EQ(CDlgTopup::FormatLeftTime(125), L"2 h 5 min");
    EXPECT_EQ(CDlgTopup::FormatLeftTime(59), L"0 h 59 min");
    EXPECT_EQ(CDlgTopup::FormatLeftTime(0), L"0 h 0 min");
}

TEST_F(MemberDialogs, TopUpFixCreditsOneAmountAndRecordsThePaidOneForAnAdminOnly)
{
    const int id = AddMember(L"carl", 1.0f);
    {
        // The block ends this dialog's life before the operator changes further down.
        CDlgTopupFix dialog(id);
        Open(dialog);
        EXPECT_EQ(Text(dialog, CDlgTopupFix::kAccount), L"carl");
        ui::seam::TypeInto(dialog, CDlgTopupFix::kCredited, L"10");
        // The credited amount is already valid here, so the refusal shows that one unreadable
        // field is enough to stop the whole correction.
        ui::seam::TypeInto(dialog, CDlgTopupFix::kPaid, L"abc");
        EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Please enter valid amounts.");
        ui::seam::TypeInto(dialog, CDlgTopupFix::kPaid, L"8");
        ui::seam::SaveScreenshot(dialog, "console-topup-fix");
        (void)ClickExpectingBox(dialog, ui::IDOK);
        EXPECT_FALSE(dialog.IsWindow());
    }
    // The balance takes the credited amount: 1 plus 10 gives 11. Had the paid amount been used, it
    // would be 9.
    EXPECT_FLOAT_EQ(Member(id).balance, 11.0f);
    {
        FolderDatabase db = Database();
        // The narrow range allows for rounding in the stored money value, yet it excludes both the
        // credited 10 and the starting 1, so the one match must be the paid 8.
        EXPECT_EQ(
            db.Db().ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_account = 'carl' AND "
                                  L"report_money BETWEEN 7.99 AND 8.01"),
            1);
    }

    // A Cashier's console: the service refuses the correction and the dialog stays.
    AddMember(L"kate", 0.0f, L"Cashier");
    std::wstring message;
    // Kate needs this password before the LogIn below can succeed, and it has to be set while the
    // first operator is still logged in.
    ASSERT_EQ(g_remoteDB.MemberChangePassword(L"kate", L"", L"till", 1, message), 1)
        << platform::ToUtf8(message);
    // From here on the console's operator is kate, so the dialog's requests and the balance check
    // at the end run under her account.
    LogIn(L"kate", L"till");
    CDlgTopupFix dialog(id);
    Open(dialog);
    ui::seam::TypeInto(dialog, CDlgTopupFix::kCredited, L"10");
    ui::seam::TypeInto(dialog, CDlgTopupFix::kPaid, L"8");
    // The wording of the refusal is left open. What matters is that some message appears, the
    // dialog stays and the balance is still 11.
    EXPECT_FALSE(ClickExpectingBox(dialog, ui::IDOK).empty());
    EXPECT_TRUE(dialog.IsWindow());
    EXPECT_FLOAT_EQ(Member(id).balance, 11.0f);
    dialog.DestroyWindow();
}

TEST_F(MemberDialogs, MemberTypesOfTheFormFollowTheOperatorsGroup)
{
    {
        CDlgMemberEdit form;
        Open(form);
        const auto items = ComboItems(form, CDlgMemberEdit::kGroup);
        // The fixture's first operator is offered the staff groups, which gives the later check
        // for a Cashier something to differ from.
        EXPECT_NE(std::find(items.begin(), items.end(), L"Admin"), items.end());
        EXPECT_NE(std::find(items.begin(), items.end(), L"Cashier"), items.end());
        // A new member starts as an active Member without the operator choosing anything.
        EXPECT_EQ(Text(form, CDlgMemberEdit::kGroup), L"Member");
        EXPECT_TRUE(form.Control<ui::Button>(CDlgMemberEdit::kActive).GetCheck());
        form.DestroyWindow();
    }
    AddMember(L"kate", 0.0f, L"Cashier");
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberChangePassword(L"kate", L"", L"till", 1, message), 1);
    // The second form is built after this login because its group list depends on who is logged in
    // when it opens.
    LogIn(L"kate", L"till");
    CDlgMemberEdit form;
    Open(form);
    const auto items = ComboItems(form, CDlgMemberEdit::kGroup);
    // A Cashier may not hand out staff groups, so neither Admin nor Cashier itself is offered,
    // while Member remains the preselected choice.
    EXPECT_EQ(std::find(items.begin(), items.end(), L"Admin"), items.end());
    EXPECT_EQ(std::find(items.begin(), items.end(), L"Cashier"), items.end());
    EXPECT_EQ(Text(form, CDlgMemberEdit::kGroup), L"Member");
    form.DestroyWindow();
}

TEST_F(MemberDialogs, AMemberAddedWithAPhotoShowsItOnAnotherConsoleAndAnEditKeepsATopUpMadeMeanwhile)
{
    const std::wstring red = WriteImage("red.png", QColor(230, 20, 20));
    const std::wstring notImage = platform::FromUtf8(run.folder.Path() + "/notes.png");
    // The name ends in .png but the content is plain text, so the refusal has to come from reading
    // the file and not from its extension.
    run.folder.WriteFile("notes.png", "this is no picture");
    {
        CDlgMemberEdit form;
        Open(form);
        // The empty form's look is kept so that the refused file can be shown to have left the
        // photo area unchanged.
        const QColor initial = PhotoCentre(form);
        auto& picture = form.Control<ui::Static>(CDlgMemberEdit::kPhoto);
        // One click opens the file dialog and then the error box, so both answers must be waiting
        // before it.
        ui::seam::AnswerNextFileDialog(notImage);
        ui::seam::AnswerNextMessageBox(ui::IDOK);
        ui::seam::ClickAt(picture, 10, 10);
        EXPECT_EQ(ui::seam::LastMessageBox().text, L"The file is no image that can be used as a photo.");
        EXPECT_EQ(PhotoCentre(form), initial);
        ui::seam::AnswerNextFileDialog(red);
        ui::seam::ClickAt(picture, 10, 10);
        EXPECT_TRUE(IsReddish(PhotoCentre(form)));
        ui::seam::TypeInto(form, CDlgMemberEdit::kAccount, L"dora");
        ui::seam::TypeInto(form, CDlgMemberEdit::kEmail, L"dora@example.org");
        ui::seam::SaveScreenshot(form, "console-member-add");
        (void)ClickExpectingBox(form, ui::IDOK);
        EXPECT_FALSE(form.IsWindow());
    }
    std::filesystem::remove(platform::ToUtf8(red)); // the other console can only have the bytes
    const int id = MemberId(L"dora");
    ASSERT_NE(id, -1);
    EXPECT_EQ(Member(id).balance, 0.0f);
    std::vector<uint8_t> photo;
    ASSERT_EQ(g_remoteDB.MemberGetPhoto(id, photo), 1);
    // The stored photo must fit the form's upload limit, which holds for the bytes as re-encoded,
    // not for the picked file.
    EXPECT_LE(photo.size(), CDlgMemberEdit::kMaxUploadBytes);
    // This guards the reads of the first bytes below against a short or empty photo.
    ASSERT_GE(photo.size(), 3u);
    EXPECT_EQ(photo[0], 0xFF); // re-encoded as JPEG
    EXPECT_EQ(photo[1], 0xD8);

    // The other console opens the form while this one tops the member up.
    CServiceAdmin other;
    ASSERT_TRUE(other.Start(L"0.0.0.0", 0, false));
    other.SetServerAddress(L"127.0.0.1", kBillingPort);
    LogIn(other, L"ADMIN", kAdminPassword);
    std::wstring message;
    // The form loads and saves through g_remoteDB, so pointing it at the second link before the
    // form is built makes this form belong to the other console.
    SetRemoteChannel(&other);
    CDlgMemberEdit form(CDlgMemberEdit::Mode::Edit, id);
    Open(form);
    EXPECT_EQ(Text(form, CDlgMemberEdit::kAccount), L"dora");
    EXPECT_EQ(Text(form, CDlgMemberEdit::kEmail), L"dora@example.org");
    EXPECT_TRUE(IsReddish(PhotoCentre(form)));
    ui::seam::SaveScreenshot(form, "console-member-edit");
    // The top-up is made between the form's load and its save. The form still shows the member
    // from before, with a balance of 0, so writing that old figure back would wipe out the 20.
    SetRemoteChannel(&admin);
    ASSERT_EQ(g_remoteDB.MemberTopup(id, 20.0f, message), 1);
    SetRemoteChannel(&other);
    ui::seam::TypeInto(form, CDlgMemberEdit::kPhone, L"555-0100");
    (void)ClickExpectingBox(form, ui::IDOK);
    EXPECT_FALSE(form.IsWindow());
    // The first link is put back before the other one stops, so the checks below do not go through
    // a stopped link.
    SetRemoteChannel(&admin);
    other.Stop();
    const MemberInfo saved = Member(id);
    EXPECT_EQ(saved.phone, L"555-0100");
    // The phone from the form and the 20 from the other console both survive, so saving an edit
    // does not write the balance the form had loaded.
    EXPECT_FLOAT_EQ(saved.balance, 20.0f);
    ASSERT_EQ(g_remoteDB.MemberGetPhoto(id, photo), 1);
    EXPECT_EQ(photo[0], 0xFF); // the stored photo stays when none is picked
}

TEST_F(MemberDialogs, TheFormStoresTheExpiryAndRefusesAccountsThatCannotLogIn)
{
    CDlgMemberEdit form;
    Open(form);
    // The same form serves all three refusals and the accepted name after them, so a refusal must
    // leave it open and usable.
    for (const wchar_t* account : {L"", L"a|b", L"a\tb"}) {
        SCOPED_TRACE(platform::ToUtf8(account));
        ui::seam::TypeInto(form, CDlgMemberEdit::kAccount, account);
        // For the empty string the first character is the terminator, which picks the message
        // about a missing name. The other two expect the field break message.
        EXPECT_EQ(ClickExpectingBox(form, ui::IDOK),
                  *account ? std::wstring(kFieldBreakRefused) : std::wstring(L"User name cannot be empty!"));
    }
    ui::seam::TypeInto(form, CDlgMemberEdit::kAccount, L"emil");
    // std::tm counts years from 1900 and months from 0, so 131, 2 and 7 mean 7 March 2031, stored
    // as 2031/03/07.
    std::tm day{};
    day.tm_year = 2031 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 7;
    // Noon keeps the day well away from midnight, and -1 below lets mktime work out whether
    // daylight saving applies.
    day.tm_hour = 12;
    day.tm_isdst = -1;
    form.Control<ui::DateTimePicker>(CDlgMemberEdit::kExpiry).SetTime(std::mktime(&day));
    (void)ClickExpectingBox(form, ui::IDOK);
    const int id = MemberId(L"emil");
    ASSERT_NE(id, -1);
    EXPECT_EQ(Member(id).expireTime, L"2031/03/07");

    // A stored date opens in the picker; clearing it stores "no date".
    CDlgMemberEdit edit(CDlgMemberEdit::Mode::Edit, id);
    Open(edit);
    std::time_t shown = 0;
    // GetTime reports whether the picker holds a date at all. Without one, the fields compared
    // below would come from the zero in shown.
    ASSERT_TRUE(edit.Control<ui::DateTimePicker>(CDlgMemberEdit::kExpiry).GetTime(shown));
    std::tm local{};
    localtime_r(&shown, &local);
    EXPECT_EQ(local.tm_year + 1900, 2031);
    EXPECT_EQ(local.tm_mday, 7);
    edit.Control<ui::DateTimePicker>(CDlgMemberEdit::kExpiry).SetNone();
    (void)ClickExpectingBox(edit, ui::IDOK);
    // Having no expiry is stored as this far date, the same value AddMember passes for its
    // members.
    EXPECT_EQ(Member(id).expireTime, L"3001/01/01");

    // A member deleted meanwhile.
    CDlgMemberEdit stale(CDlgMemberEdit::Mode::Edit, id);
    // The form must be open before the member is deleted, so that it holds an id that no longer
    // exists when OK is pressed.
    Open(stale);
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberDelete(id, message), 1);
    EXPECT_EQ(ClickExpectingBox(stale, ui::IDOK), L"Invalid member.");
    EXPECT_TRUE(stale.IsWindow());
    // The refused save must not bring the deleted member back.
    EXPECT_EQ(MemberId(L"emil"), -1);
    stale.DestroyWindow();
}

TEST_F(MemberDialogs, ANewStaffAccountIsGivenItsPasswordBeforeItCanLogIn)
{
    CDlgMemberEdit form;
    Open(form);
    ui::seam::TypeInto(form, CDlgMemberEdit::kAccount, L"nina");
    auto& group = form.Control<ui::ComboBox>(CDlgMemberEdit::kGroup);
    // Searching from -1 starts at the first item, and a negative result means the group is not
    // offered.
    const int cashier = group.FindStringExact(-1, L"Cashier");
    ASSERT_GE(cashier, 0);
    ui::seam::ChooseItem(form, CDlgMemberEdit::kGroup, cashier);
    bool asked = false;
    // Clicking OK opens the password dialog inside the click, so the steps for it are queued
    // beforehand and run while the click is still waiting.
    ui::seam::RunSoon([&] {
        auto* password =
            static_cast<CDlgChangePassword*>(ui::seam::FindDialog(CDlgChangePassword::kTemplateId));
        // A failed ASSERT here leaves just the lambda. In that case asked stays false, and the
        // check after the click reports it.
        ASSERT_NE(password, nullptr);
        asked = true;
        EXPECT_EQ(Text(*password, CDlgChangePassword::kAccount), L"nina");
        ui::seam::TypeInto(*password, CDlgChangePassword::kNewPassword, L"drawer");
        ui::seam::TypeInto(*password, CDlgChangePassword::kConfirmPassword, L"drawer");
        ui::seam::AnswerNextMessageBox(ui::IDOK);
        ui::seam::Click(*password, ui::IDOK);
    });
    // This answer and the one queued in the lambda are both OK, so it does not matter which of the
    // two dialogs takes which.
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(form, ui::IDOK);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(form.IsWindow());
    // Logging in with the new password proves it was stored for nina, and the operator group then
    // confirms the choice made in the combo.
    LogIn(L"nina", L"drawer");
    EXPECT_EQ(admin.OperatorGroup(), L"Cashier");
}

TEST_F(MemberDialogs, TheLoginAsksForThePasswordOfAnAccountThatHasNone)
{
    {
        // The row is changed directly in the database, and the block closes this access before the
        // login begins.
        FolderDatabase db = Database();
        db.Db().Execute(L"UPDATE table_member SET member_password = 'd47674ac2c7e54972b55dccb0338e717'"
                        L" WHERE member_account = 'ADMIN'");
    }
    // These settings must be written before the login dialog is built. The test types nothing into
    // it, so the server and the account come from here.
    platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"127.0.0.1");
    platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"Account", L"ADMIN");
    CServiceAdmin link;
    ASSERT_TRUE(link.Start(L"0.0.0.0", 0, false));
    CDlgLogin login(link);
    Open(login);
    std::wstring askedFor;
    // The password dialog opens inside the login's OK click. The queued work notes which account
    // it names and cancels it, so no password is set.
    ui::seam::RunSoon([&] {
        auto* password =
            static_cast<CDlgChangePassword*>(ui::seam::FindDialog(CDlgChangePassword::kTemplateId));
        ASSERT_NE(password, nullptr);
        askedFor = Text(*password, CDlgChangePassword::kAccount);
        password->EndDialog(ui::IDCANCEL);
    });
    ui::seam::Click(login, ui::IDOK);
    // If the password dialog never opened, askedFor is still empty and this fails.
    EXPECT_EQ(askedFor, L"ADMIN");
    // Cancelling the password must not let the operator in, so the login stays open.
    EXPECT_TRUE(login.IsWindow());
    login.DestroyWindow();
    // The login dialog works on this link, so it is destroyed first and the link stopped after it.
    link.Stop();
}

TEST_F(MemberDialogs, GroupManagerGreysTheBuiltInGroupsAndAsksBeforeDeletingAGroupsPrices)
{
    CDlgMemberGroup dialog;
    Open(dialog);
    auto& list = dialog.Control<ui::ListView>(CDlgMemberGroup::kGroups);
    // Rows are looked up by name at each use because saving and deleting groups changes the list.
    // A missing group gives -1.
    const auto rowOf = [&](const std::wstring& name) {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == name)
                return row;
        }
        return -1;
    };
    // The four states are compared together, so a single control left in the wrong state fails the
    // check.
    const auto editable = [&] {
        return std::vector<bool>{dialog.Control<ui::Edit>(CDlgMemberGroup::kName).IsWindowEnabled(),
                                 dialog.Control<ui::Edit>(CDlgMemberGroup::kDescription).IsWindowEnabled(),
                                 dialog.Control<ui::Button>(CDlgMemberGroup::kSave).IsWindowEnabled(),
                                 dialog.Control<ui::Button>(CDlgMemberGroup::kDelete).IsWindowEnabled()};
    };
    // The row is passed on as an index in the next step, so a missing Guest group must stop the
    // test here.
    ASSERT_GE(rowOf(L"Guest"), 0);
    ui::seam::ChooseItem(dialog, CDlgMemberGroup::kGroups, rowOf(L"Guest"));
    EXPECT_EQ(Text(dialog, CDlgMemberGroup::kName), L"Guest");
    EXPECT_EQ(editable(), std::vector<bool>(4, false));
    // New has to undo the locked state left by Guest: it unlocks the controls and clears the name.
    ui::seam::Click(dialog, CDlgMemberGroup::kNew);
    EXPECT_EQ(editable(), std::vector<bool>(4, true));
    EXPECT_EQ(Text(dialog, CDlgMemberGroup::kName), L"");
    EXPECT_EQ(ClickExpectingBox(dialog, CDlgMemberGroup::kSave), L"Group name cannot be empty!");

    ui::seam::TypeInto(dialog, CDlgMemberGroup::kName, L"Students");
    ui::seam::TypeInto(dialog, CDlgMemberGroup::kDescription, L"Half price");
    (void)ClickExpectingBox(dialog, CDlgMemberGroup::kSave);
    ASSERT_GE(rowOf(L"Students"), 0);
    // The saved group ends up selected, which is what lets the Delete clicks below act on it
    // without choosing a row.
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{rowOf(L"Students")});
    ui::seam::SaveScreenshot(dialog, "console-member-group");

    // A price plan of the group: deleting the group asks and No keeps both.
    PriceInfo price;
    price.name = L"Student hours";
    price.memberGroup = L"Students";
    std::wstring message;
    // The plan is added through the service while the dialog is already open, so the question
    // below must reflect the prices at the time of deletion.
    ASSERT_EQ(g_remoteDB.PriceAddNew(price, message), 1) << platform::ToUtf8(message);
    EXPECT_EQ(
        ClickExpectingBox(dialog, CDlgMemberGroup::kDelete, ui::IDNO),
        L"This member group has been used for price [Student hours]. If you delete this member group, the "
        L"price [Student hours] will also been deleted. Are you sure to continue?");
    EXPECT_GE(rowOf(L"Students"), 0);
    // The group deleted is the one loaded, not a name typed over it.
    ui::seam::TypeInto(dialog, CDlgMemberGroup::kName, L"Member");
    // Deleting raises two boxes, the question and then a closing message, so Yes and OK are queued
    // in that order. The count taken here reveals a missing or an extra box.
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(dialog, CDlgMemberGroup::kDelete);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_EQ(rowOf(L"Students"), -1);
    // Member was the name typed over the loaded one, so its survival shows that the typed text did
    // not choose what to delete.
    EXPECT_GE(rowOf(L"Member"), 0);
    PriceInfo gone;
    // The lookup returns 1 even when nothing matches. The id of -1 is what shows that the plan
    // went with its group.
    EXPECT_EQ(g_remoteDB.PriceGetListByName(L"Student hours", gone), 1);
    EXPECT_EQ(gone.id, -1);
    dialog.DestroyWindow();
}

} // namespace
