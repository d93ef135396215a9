// The settings sheet driven by control id against the built server program run in service mode
// on loopback: each page shows the stored values, saves what it was given, and refuses what is
// out of range; the checks of the notification sounds and backup days.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/settings/DlgOptionBase.h"
#include "console/support/LoggedInConsole.h"
#include "framework/Log.h"
#include "platform/IniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "records/ConfigEntries.h"

namespace {

namespace fs = std::filesystem;

// PrepareNotificationSounds works on the settings in place: it fills in a default path where one
// is due and returns the refusal text, or nothing when the sounds may be saved. Each case
// therefore checks both the answer and the login path left behind.
TEST(OptionSettingsChecks, NotificationSoundsTakeTheDefaultOrAnExistingFile)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vantrel-sounds-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::wstring present = (folder / "ring.wav").wstring();
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // any case looks for it.
    std::ofstream(folder / "ring.wav") << "RIFF";
    const std::wstring missing = (folder / "none.wav").wstring();
    struct Case {
        int login;
        std::wstring loginPath;
        int warning;
        std::wstring warningPath;
        std::optional<std::wstring> refusal;
        std::wstring loginAfter;
        std::wstring storedLogin;
    };
    // The folder passed below stands in for the program's own folder, and the default login sound
    // is looked up in its Sounds subfolder. Nothing creates that file here.
    const std::wstring defaultLogin = (folder / "Sounds" / "Windows Logon Sound.wav").wstring();
    // An empty login path becomes the default, and a refused path is left as typed. In the last
    // case the path equals the stored one and is accepted without the file being created here.
    // Cases that leave out the last member get an empty stored path.
    for (const Case& c : {
             Case{1, L"", 0, L"", std::nullopt, defaultLogin}, // the default's file need not exist
             Case{1, defaultLogin, 0, L"", std::nullopt, defaultLogin},
             Case{1, present, 0, missing, std::nullopt, present}, // an unchecked path is not looked at
             Case{1, missing, 0, L"", L"The sound file for client login does not exist!", missing},
             Case{1, present, 1, missing, L"The sound file for client warning does not exist!", present},
             Case{0, missing, 0, missing, std::nullopt, missing},
             Case{1, L"/srv/sounds/in.wav", 0, L"", std::nullopt, L"/srv/sounds/in.wav",
                  L"/srv/sounds/in.wav"},
         }) {
        SCOPED_TRACE(platform::ToUtf8(c.loginPath + L" / " + c.warningPath));
        OptionSettings settings;
        settings.checkNotifyLogin = c.login;
        settings.notifyLoginPath = c.loginPath;
        settings.checkNotifyWarning = c.warning;
        settings.notifyWarningPath = c.warningPath;
        OptionSettings stored;
        stored.notifyLoginPath = c.storedLogin;
        EXPECT_EQ(PrepareNotificationSounds(settings, stored, folder.wstring()), c.refusal);
        EXPECT_EQ(settings.notifyLoginPath, c.loginAfter);
    }
    // Reached even after a failed case, since EXPECT does not leave the test.
    fs::remove_all(folder);
}

TEST(OptionSettingsChecks, BackupDaysMatterOnlyWhenOldBackupsAreDeleted)
{
    struct Case {
        int backup;
        int remove;
        int days;
        bool refused;
    };
    // Zero days is refused only when both backup and deletion are on. With either one off the same
    // zero passes, because the number is then not used.
    for (const Case& c :
         {Case{1, 1, 0, true}, Case{1, 1, 1, false}, Case{1, 0, 0, false}, Case{0, 1, 0, false}}) {
        OptionSettings settings;
        settings.autoBackupDb = c.backup;
        settings.autoDeleteBackupDb = c.remove;
        settings.deleteBackupDbAfter = c.days;
        EXPECT_EQ(CheckBackupDays(settings).has_value(), c.refused) << c.backup << c.remove << c.days;
    }
}

TEST(OptionSettingsChecks, LineEndsSurviveTheOneLineForm)
{
    // The third and fourth texts hold a typed backslash followed by n. The encoding must keep that
    // apart from a real line end, or C:\data\new would come back broken over two lines.
    for (const std::wstring text :
         {L"one line", L"two\nlines", L"C:\\data\\new", L"\\n typed", L"\n\nend\n"}) {
        const std::wstring encoded = EncodeLineEnds(text);
        // The encoded text may hold neither kind of line break, so that it fits a setting kept on
        // one line.
        EXPECT_EQ(encoded.find_first_of(L"\r\n"), std::wstring::npos);
        EXPECT_EQ(DecodeLineEnds(encoded), text);
    }
    // A CR LF pair and a lone CR each become one encoded line end. Decoding therefore gives back
    // plain LF, which is why the round trip above uses only LF.
    EXPECT_EQ(EncodeLineEnds(L"a\r\nb\rc"), L"a\\nb\\nc");
    // A backslash that starts no known escape, here the one before p, is kept as it is.
    EXPECT_EQ(DecodeLineEnds(L"old C:\\path"), L"old C:\\path"); // stored before the encoding
}

// Fixture that runs the whole sheet modally. A test passes its steps to RunSheet, then reads the
// results back through StoredSetting or, for values kept in the local file, through IniValue.
class SettingsSheet : public LoggedInConsole {
protected:
    // The console's own ini file starts from nothing.
    void SetUp() override
    {
        // Done before the base set-up, so that nothing there can pick up values left by an earlier
        // test. Removing a file that does not exist is no error for fs::remove.
        fs::remove(fs::path(GetLocalSettingsFile()));
        LoggedInConsole::SetUp();
    }
    // Runs the sheet; the steps run inside it, then OK (or Cancel) is pressed.
    int RunSheet(const std::function<void(CDlgOptionBase&)>& steps, int button = ui::IDOK)
    {
        CDlgOptionBase sheet(nullptr);
        // DoModal does not return until the sheet closes, so the steps have to be queued before
        // it. Capturing by reference works because the sheet, the steps and the button all live
        // until DoModal returns. A failed ASSERT inside the steps leaves only that inner function,
        // so the button is still pressed and the sheet still closes.
        ui::seam::RunSoon([&] {
            steps(sheet);
            sheet.Sheet().PressButton(button);
        });
        return sheet.DoModal();
    }
    static std::wstring IniValue(const wchar_t* key)
    {
        // A missing key reads as an empty string, so it fails a comparison with any expected
        // value.
        return platform::ReadIniString(GetLocalSettingsFile(), L"Config", key, L"");
    }
};

TEST_F(SettingsSheet, EachPageSavesItsValuesAndShowsThemAgain)
{
    const std::wstring message = L"Time is nearly up.\nPlease save your work.";
    // Read before the sheet opens, because the notification page needs it typed back in later and
    // the final check compares against it.
    const std::optional<std::wstring> serverWarningSound = StoredSetting(L"NotifyWarningPath");
    ASSERT_EQ(RunSheet([&](CDlgOptionBase& sheet) {
                  CDlgOptionsGeneral& general = sheet.General();
                  ui::seam::Click(general, CDlgOptionsGeneral::kAutoBackup);
                  ui::seam::Click(general, CDlgOptionsGeneral::kAutoDeleteBackup);
                  ui::seam::TypeInto(general, CDlgOptionsGeneral::kDeleteBackupDays, L"7");
                  ui::seam::TypeInto(general, CDlgOptionsGeneral::kGraphicalColumn, L"12");
                  ui::seam::TypeInto(general, CDlgOptionsGeneral::kGraphicalRow, L"4");
                  ui::seam::Click(general, CDlgOptionsGeneral::kSaveLog);
                  // Clicking the box turns logging off, which greys the number of days. The number
                  // is still saved, as the check for 30 further down shows.
                  EXPECT_FALSE(general.GetDlgItem(CDlgOptionsGeneral::kSaveLogDays)->IsWindowEnabled());
                  ui::seam::SaveScreenshot(general, "settings-general");

                  ASSERT_TRUE(sheet.Sheet().SetActivePage(1));
                  CDlgOptionsClient& client = sheet.Client();
                  ui::seam::TypeInto(client, CDlgOptionsClient::kTimeEndMin, L"5");
                  ui::seam::TypeInto(client, CDlgOptionsClient::kTimeEndMessage, message);
                  ui::seam::TypeInto(client, CDlgOptionsClient::kMaxDisconnectMin, L"3");
                  ui::seam::Click(client, CDlgOptionsClient::kCheckTimeIdle);
                  // The idle check starts out on, so this one click turns it off and disables its
                  // minutes.
                  EXPECT_FALSE(client.GetDlgItem(CDlgOptionsClient::kTimeIdleMin)->IsWindowEnabled());
                  ui::seam::Click(client, CDlgOptionsClient::kHideGameDisk);
                  ui::seam::Click(client, CDlgOptionsClient::kTerminate);
                  ui::seam::SaveScreenshot(client, "settings-client");

                  ASSERT_TRUE(sheet.Sheet().SetActivePage(2));
                  CDlgOptionsNotify& notify = sheet.Notify();
                  EXPECT_FALSE(notify.GetDlgItem(CDlgOptionsNotify::kLoginPath)->IsWindowEnabled());
                  ui::seam::Click(notify, CDlgOptionsNotify::kCheckLogin);
                  // The answer is queued first because the click opens the file dialog and waits
                  // for it. The chosen name has no extension, and the page adds .wav.
                  ui::seam::AnswerNextFileDialog(L"/tmp/chime");
                  ui::seam::Click(notify, CDlgOptionsNotify::kLoginBrowse);
                  EXPECT_EQ(notify.Control<ui::Edit>(CDlgOptionsNotify::kLoginPath).GetWindowText(),
                            L"/tmp/chime.wav");
                  // The browsed name is cleared again, so that saving falls back to the default
                  // login sound instead of a file that is not there.
                  ui::seam::TypeInto(notify, CDlgOptionsNotify::kLoginPath, L"");
                  ui::seam::Click(notify, CDlgOptionsNotify::kCheckWarning);
                  ui::seam::TypeInto(notify, CDlgOptionsNotify::kWarningPath, L"/nonexistent/warn.wav");
                  // The message box blocks inside OnKillActive, so its answer must already be
                  // waiting. A false result keeps the page active.
                  ui::seam::AnswerNextMessageBox(ui::IDOK);
                  EXPECT_FALSE(notify.OnKillActive());
                  EXPECT_EQ(ui::seam::LastMessageBox().text,
                            L"The sound file for client warning does not exist!");
                  // Puts back the path the service already had. An unchanged stored path is
                  // accepted, so the closing OK is not held up by the missing file typed before.
                  ui::seam::TypeInto(notify, CDlgOptionsNotify::kWarningPath, *serverWarningSound);
                  ui::seam::SaveScreenshot(notify, "settings-notification");
              }),
              ui::IDOK);

    EXPECT_EQ(StoredSetting(L"AutoBackupDB"), L"1");
    EXPECT_EQ(StoredSetting(L"DeleteBackupDBAfter"), L"7");
    EXPECT_EQ(StoredSetting(L"GraphicalColumn"), L"12");
    EXPECT_EQ(StoredSetting(L"GraphicalRow"), L"4");
    // The log settings are read from the console's own ini file, while the other values checked
    // here come from StoredSetting.
    EXPECT_EQ(IniValue(L"SaveLog"), L"0");
    EXPECT_EQ(IniValue(L"SaveLogDays"), L"30");
    EXPECT_EQ(StoredSetting(L"TimeEndMin"), L"5");
    EXPECT_EQ(StoredSetting(L"TimeEndMessage"), EncodeLineEnds(message)); // one line, line ends kept
    EXPECT_EQ(StoredSetting(L"MaxDisconnectTimeMin"), L"3");
    EXPECT_EQ(StoredSetting(L"CheckTimeIdle"), L"0");
    EXPECT_EQ(StoredSetting(L"HideGameDisk"), L"1");
    // The four choices after check-out are saved as one number, and Terminate is 4.
    EXPECT_EQ(StoredSetting(L"AfterCheckOut"), L"4");
    EXPECT_EQ(StoredSetting(L"CheckNotifyLogin"), L"1");
    // The emptied login path was replaced by the default below the program's folder, the same rule
    // the sound checks above test directly.
    EXPECT_EQ(StoredSetting(L"NotifyLoginPath"),
              (fs::path(GetExeFolder()) / "Sounds" / "Windows Logon Sound.wav").wstring());
    EXPECT_EQ(StoredSetting(L"CheckNotifyWarning"), L"1");
    EXPECT_EQ(StoredSetting(L"NotifyWarningPath"), serverWarningSound); // the service's own, kept

    // Opened again, every page shows what was stored; Cancel stores nothing.
    EXPECT_EQ(
        RunSheet(
            [&](CDlgOptionBase& sheet) {
                CDlgOptionsGeneral& general = sheet.General();
                EXPECT_TRUE(general.Control<ui::Button>(CDlgOptionsGeneral::kAutoDeleteBackup).GetCheck());
                EXPECT_EQ(general.Control<ui::Edit>(CDlgOptionsGeneral::kGraphicalColumn).GetWindowText(),
                          L"12");
                EXPECT_FALSE(general.Control<ui::Button>(CDlgOptionsGeneral::kSaveLog).GetCheck());
                // Typed only to be thrown away: the sheet ends with Cancel, and the last check of
                // this test still finds 4.
                ui::seam::TypeInto(general, CDlgOptionsGeneral::kGraphicalRow, L"9");
                ASSERT_TRUE(sheet.Sheet().SetActivePage(1));
                CDlgOptionsClient& client = sheet.Client();
                // The page decodes the stored single line, so the edit shows the message on two
                // lines again.
                EXPECT_EQ(client.Control<ui::Edit>(CDlgOptionsClient::kTimeEndMessage).GetWindowText(),
                          message);
                EXPECT_TRUE(client.Control<ui::Button>(CDlgOptionsClient::kTerminate).GetCheck());
                EXPECT_FALSE(client.Control<ui::Button>(CDlgOptionsClient::kDoNothing).GetCheck());
            },
            ui::IDCANCEL),
        ui::IDCANCEL);
    EXPECT_EQ(StoredSetting(L"GraphicalRow"), L"4");
}

TEST_F(SettingsSheet, AValueOutOfRangeIsRefusedByNameAndNothingIsStored)
{
    struct Case {
        int page;
        int id;
        const wchar_t* typed;
        const wchar_t* message;
    };
    // Each case goes just below or well above a limit, or leaves the field empty. Empty is refused
    // even where 0 is allowed, and 99999999999, which does not fit a 32-bit int, gets the same
    // range message.
    const Case cases[] = {
        {0, CDlgOptionsGeneral::kGraphicalColumn, L"0", L"Columns: enter a whole number from 1 to 100."},
        {0, CDlgOptionsGeneral::kGraphicalRow, L"100000", L"Rows: enter a whole number from 1 to 100."},
        {0, CDlgOptionsGeneral::kSaveLogDays, L"", L"Save Log to File: enter a whole number from 0 to 3650."},
        {1, CDlgOptionsClient::kTimeIdleMin, L"0",
         L"Shutdown when pc is idle: enter a whole number from 1 to 10080."},
        {1, CDlgOptionsClient::kMaxDisconnectMin, L"35792",
         L"Lock when connection is lost: enter a whole number from 1 to 10080."},
        {1, CDlgOptionsClient::kTimeEndMin, L"99999999999",
         L"Time before end time message display: enter a whole number from 1 to 10080."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.message));
        // Set only by the last step, so it stays false if the steps stop early. It has to be noted
        // while the sheet is running, because the sheet is gone once RunSheet returns.
        bool keptOpen = false;
        EXPECT_EQ(RunSheet(
                      [&](CDlgOptionBase& sheet) {
                          ASSERT_TRUE(sheet.Sheet().SetActivePage(c.page));
                          // The two pages are different classes, so both arms need the cast to
                          // give the conditional one common type.
                          ui::PropertyPage& page = c.page == 0
                                                       ? static_cast<ui::PropertyPage&>(sheet.General())
                                                       : static_cast<ui::PropertyPage&>(sheet.Client());
                          ui::seam::TypeInto(page, c.id, c.typed);
                          // Counted beforehand so the check below can tell one message from none
                          // or several.
                          const int boxes = ui::seam::MessageBoxCount();
                          ui::seam::AnswerNextMessageBox(ui::IDOK);
                          // This OK must be refused. RunSheet then presses Cancel, so a result of
                          // IDCANCEL shows that the sheet did not close on OK.
                          sheet.Sheet().PressButton(ui::IDOK);
                          EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
                          EXPECT_EQ(ui::seam::LastMessageBox().text, c.message);
                          keptOpen = page.IsWindow();
                      },
                      ui::IDCANCEL),
                  ui::IDCANCEL);
        EXPECT_TRUE(keptOpen);
    }
    // Still the values from before the loop: none of the refused sheets stored anything.
    EXPECT_EQ(StoredSetting(L"GraphicalColumn"), L"10");
    EXPECT_EQ(StoredSetting(L"TimeIdleMin"), L"10");

    // The backup days and a missing sound file are refused the same way.
    EXPECT_EQ(RunSheet(
                  [&](CDlgOptionBase& sheet) {
                      CDlgOptionsGeneral& general = sheet.General();
                      ui::seam::Click(general, CDlgOptionsGeneral::kAutoBackup);
                      ui::seam::Click(general, CDlgOptionsGeneral::kAutoDeleteBackup);
                      ui::seam::TypeInto(general, CDlgOptionsGeneral::kDeleteBackupDays, L"0");
                      ui::seam::AnswerNextMessageBox(ui::IDOK);
                      // Changing the page runs the same check as OK, so the sheet stays on the
                      // general page. Unticking the deletion makes the zero days irrelevant, and
                      // the next attempt to change the page succeeds.
                      EXPECT_FALSE(sheet.Sheet().SetActivePage(2));
                      EXPECT_EQ(ui::seam::LastMessageBox().text, L"Database deletion days is not valid!");
                      ui::seam::Click(general, CDlgOptionsGeneral::kAutoDeleteBackup);
                      ASSERT_TRUE(sheet.Sheet().SetActivePage(2));
                      ui::seam::Click(sheet.Notify(), CDlgOptionsNotify::kCheckLogout);
                      ui::seam::TypeInto(sheet.Notify(), CDlgOptionsNotify::kLogoutPath,
                                         L"/nonexistent/bye.wav");
                      ui::seam::AnswerNextMessageBox(ui::IDOK);
                      // The general page has passed its check by now, but the notification page
                      // refuses the missing logout sound.
                      sheet.Sheet().PressButton(ui::IDOK);
                      EXPECT_EQ(ui::seam::LastMessageBox().text,
                                L"The sound file for client logout does not exist!");
                      EXPECT_TRUE(sheet.Notify().IsWindow());
                  },
                  ui::IDCANCEL),
              ui::IDCANCEL);
    // The backup box was ticked and accepted on its page, yet 0 is still stored: a refusal on a
    // later page keeps the earlier pages from being saved too.
    EXPECT_EQ(StoredSetting(L"AutoBackupDB"), L"0");
    EXPECT_EQ(StoredSetting(L"CheckNotifyLogout"), L"0");
}

} // namespace
