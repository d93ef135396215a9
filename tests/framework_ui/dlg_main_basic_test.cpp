// The main window base under the offscreen platform: built from template 102 with its toolbar,
// status bar and menu, its size restored and kept on the screen, Enter minimising, the
// framework's messages, and the shared commands driven with recording actions.
#include "framework/ui/DlgMainBasic.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Log.h"
#include "framework/ServiceControl.h"
#include "framework/SystemHelpers.h"
#include "framework/Translation.h"
#include "framework/Updater.h"
#include "framework_ui/support/LanguageProgramFolder.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/IniFile.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"

namespace {

// Drives a whole main window by the messages that a menu, a timer or the updater would send, then
// compares the window, the settings and the recorded calls with what is expected. Open does the
// common start: it writes a saved size if one is given, creates the window with actions that only
// record into calls_, shows it and loads the size. Starting records calls too, so a test
// interested in later commands clears calls_ first. The string table is shared by the process, so
// SetUp fills it and TearDown empties it.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    void SetUp() override
    {
        // Text 102 holds the toolbar labels, parted by bars and with empty parts allowed; 111 is
        // the question asked before the service is stopped.
        SetStringTable({{102, L"PC||Price|"}, {111, L"Do you want to stop?"}});
        // folder_ is a member and so is built before SetUp runs; the path is taken only after
        // that.
        settings_ = GetLocalSettingsFile();
    }
    void TearDown() override { SetStringTable({}); }
    // A main window with the saved size, shown.
    std::unique_ptr<CDlgMainBasic> Open(const wchar_t* savedSize = nullptr)
    {
        // Has to happen before LoadWindowSize reads the value; a null size leaves the settings as
        // they are.
        if (savedSize)
            platform::WriteIniString(settings_, L"ListWidth", L"MainWindow", savedSize);
        // The window owns the actions, but they write into the fixture's calls_, which outlives
        // the window since the tests hold it in a local variable.
        auto window = std::make_unique<CDlgMainBasic>(L"800,518", std::make_unique<RecordingActions>(calls_));
        EXPECT_TRUE(window->Create());
        window->ShowWindow(ui::Show::Normal);
        window->LoadWindowSize();
        return window;
    }
    std::wstring Saved() const
    {
        return platform::ReadIniString(settings_, L"ListWidth", L"MainWindow", L"");
    }

    LanguageProgramFolder folder_;
    std::wstring settings_;
    std::vector<std::wstring> calls_;
};

TEST_F(MainWindowTest, FrameHasItsBarsMenuAndStartsTheServicesAndTheSilentCheck)
{
    auto window = Open();
    EXPECT_EQ(window->ClassName(), GetExeBaseName());
    ASSERT_NE(window->ToolBar(), nullptr);
    ASSERT_NE(window->StatusBar(), nullptr);
    EXPECT_EQ(window->ToolBar()->GetParent()->GetDlgCtrlID(), CDlgMainBasic::kReBarId);
    EXPECT_EQ(window->StatusBar()->GetPartCount(), 1);
    ASSERT_NE(window->GetMenu(), nullptr);
    EXPECT_EQ(window->GetMenu()->GetItemText(0), L"&File");
    // Creating and showing the window is enough to cause these two calls, in this order. The check
    // at the start passes 2, the one chosen from the menu passes 0, as the test of the shared
    // commands shows.
    const std::vector<std::wstring> expected{L"start services", L"update 2 " + GetExeBaseName()};
    EXPECT_EQ(calls_, expected);

    // Bars follow the window's width.
    const int toolBarWidth = window->ToolBar()->GetParent()->GetWindowRect().Width();
    const ui::Rect frame = window->GetWindowRect();
    window->MoveWindow(ui::Rect::FromSize(frame.left, frame.top, frame.Width() + 60, frame.Height()));
    EXPECT_TRUE(ui::seam::WaitFor(
        [&] { return window->ToolBar()->GetParent()->GetWindowRect().Width() == toolBarWidth + 60; }));
    // A 0 is an entry without a command, but it still uses up a label: here it takes the empty
    // third part, and 136 gets Price.
    const unsigned ids[] = {134, 135, 0, 136, 137, 138};
    SetStringTable({{102, L"PC|Member||Price|Store|Report|"}});
    window->CreateToolbarButtons(ids);
    window->StatusBar()->SetText(0, L"Ready");
    EXPECT_FALSE(ui::seam::SaveScreenshot(*window, "main-window").empty());
}

TEST_F(MainWindowTest, SizeIsRestoredOrFallsBackAndStaysOnTheScreen)
{
    const ui::Rect area = ui::WorkArea();
    // Text that is not exactly two numbers, or a size of 0, falls back to 800 x 518. Readable
    // sizes are brought into range side by side: 10,10 rises to the minimum, while 99999,5 is cut
    // to the screen's width and raised to the minimum height.
    const struct {
        const wchar_t* saved;
        int width;
        int height;
    } cases[] = {
        {nullptr, 800, 518},
        {L"1024,700", 1024, 700},
        {L"abc", 800, 518},
        {L"0,0", 800, 518},
        {L"10,10", CDlgMainBasic::kMinimumWidth, CDlgMainBasic::kMinimumHeight},
        {L"99999,5", area.Width(), CDlgMainBasic::kMinimumHeight},
        {L"900,600 and more", 800, 518},
    };
    for (const auto& [saved, width, height] : cases) {
        SCOPED_TRACE(saved ? platform::ToUtf8(saved) : "none");
        // Removes what an earlier round left, so that the row without a size really means that
        // nothing is saved.
        platform::DeleteIniKey(settings_, L"ListWidth", L"MainWindow");
        auto window = Open(saved);
        const ui::Rect frame = window->GetWindowRect();
        // The work area may be smaller than the size in the table, so the expected value is cut to
        // it as well.
        EXPECT_EQ(frame.Width(), std::min(width, area.Width()));
        EXPECT_EQ(frame.Height(), std::min(height, area.Height()));
        // Centred on the work area.
        EXPECT_LE(std::abs((frame.left + frame.right) / 2 - (area.left + area.right) / 2), 1);
    }
}

TEST_F(MainWindowTest, ToolbarTakesItsLabelsWhereThereAreAny)
{
    auto window = Open();
    const unsigned ids[] = {134, 0, 136, 137, 138, 139};
    window->CreateToolbarButtons(ids);
    ui::ToolBar& bar = *window->ToolBar();
    // The 0 is counted too, so six ids give six buttons.
    ASSERT_EQ(bar.GetButtonCount(), 6);
    EXPECT_EQ(bar.GetButtonText(134), L"PC");
    // Labels go by position, not by id. Of PC||Price| the first part goes to 134, the empty one to
    // the 0 and Price to 136; nothing is left for 137 to 139.
    for (const unsigned id : {136u, 137u, 138u, 139u})
        EXPECT_EQ(bar.GetButtonText(id), id == 136 ? L"Price" : L"") << id;
    // A language with another text: the empty part narrows its button.
    SetStringTable({{102, L"PC|Member||Store|"}});
    // Reads text 102 again for the buttons already there. The fourth part, Store, now lands on
    // 137, and the empty third one on 136.
    window->SetToolbarTexts();
    EXPECT_EQ(bar.GetButtonText(134), L"PC");
    EXPECT_EQ(bar.GetButtonText(137), L"Store");
}

TEST_F(MainWindowTest, EnterMinimisesAndSavesWithoutHidingWhenThereIsNoTray)
{
    auto window = Open(L"700,500");
    // With a tray the timer could add an icon and minimising might hide the window, so the checks
    // below hold only without one.
    ASSERT_FALSE(ui::TrayIcon::IsAvailable()); // offscreen
    window->SendMessage(ui::WM_TIMER, 1);      // would add the tray icon
    EXPECT_FALSE(window->HasTrayIcon());
    // With the key gone, the value read below can only have been written by the Enter command.
    platform::DeleteIniKey(settings_, L"ListWidth", L"MainWindow");
    // Enter reaches a dialog as a click on IDOK, even if it has no such button.
    window->SendMessage(ui::WM_COMMAND, ui::MakeWParam(ui::IDOK, ui::BN_CLICKED));
    EXPECT_EQ(Saved(), L"700,500");
    EXPECT_TRUE(ui::seam::WaitFor([&] { return window->IsIconic(); }));
    EXPECT_TRUE(window->IsWindowVisible()); // it could not come back from a tray that is not there
    EXPECT_TRUE(window->IsWindow());
}

TEST_F(MainWindowTest, FrameworkMessagesStoreTheStateAddTheUpdateItemAndEnd)
{
    auto window = Open();
    // The 0 after 12345 proves that a later state replaces the earlier one, even when it is zero.
    for (const intptr_t state : {intptr_t{12345}, intptr_t{0}}) {
        window->SendMessage(ui::WM_SERVICES_STATE, 0, state);
        EXPECT_EQ(window->ServicesState(), state);
    }
    // The updater's request from its own process: the item once at the end of the menu bar.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(window->SendMessage(WM_APPEND_MENU_ITEM, kUpdateMenuCommand), 1);
    // Both requests were answered with 1, but the second added nothing: the last item is the
    // update command and the one before it is not.
    ui::Menu& menu = *window->GetMenu();
    EXPECT_EQ(menu.GetItemId(menu.GetItemCount() - 1), kUpdateMenuCommand);
    EXPECT_NE(menu.GetItemId(menu.GetItemCount() - 2), kUpdateMenuCommand);
    EXPECT_EQ(window->SendMessage(WM_APPEND_MENU_ITEM, 4711), 0);

    // Destroys the window during the call; the object itself lives on in the unique_ptr, so it can
    // still be asked.
    window->SendMessage(ui::WM_EXIT_APP);
    EXPECT_FALSE(window->IsWindow());
}

TEST_F(MainWindowTest, TheUpdatersProcessReachesTheWindowThroughItsClass)
{
    // A class of this test process alone.
    platform::OverrideExecutablePath(GetExeFolder() + L"/Vantrel" + std::to_wstring(::getpid()));
    // The window class is named after the program file, so the window must be opened after the
    // path was replaced.
    auto window = Open();
    const std::wstring windowClass = ProgramWindowClass();
    CClassWindowLink link;
    // Atomic because this thread polls it while the worker writes. The plain flags are read only
    // after the join, and other starts as true so that only a real answer can make it false.
    std::atomic<bool> done{false};
    bool exists = false;
    bool appended = false;
    bool other = true;
    std::thread updater([&] {
        exists = link.Exists(windowClass);
        appended = link.AppendMenuItem(windowClass, kUpdateMenuCommand, L"New version available!");
        other = link.Exists(windowClass + L"x");
        done = true;
    });
    // The window belongs to this thread, which must keep handling events for the worker's requests
    // to be answered; joining straight away could leave both waiting.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return done.load(); }));
    updater.join();
    EXPECT_TRUE(exists);
    EXPECT_TRUE(appended);
    EXPECT_FALSE(other);
    const ui::Menu& menu = *window->GetMenu();
    EXPECT_EQ(menu.GetItemId(menu.GetItemCount() - 1), kUpdateMenuCommand);
    EXPECT_EQ(menu.GetItemText(menu.GetItemCount() - 1), L"New version available!");
}

TEST_F(MainWindowTest, SharedCommandsRunThroughTheActions)
{
    namespace fs = std::filesystem;
    const std::wstring folder = GetExeFolder();
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // command looks for it.
    std::ofstream(fs::path(folder) / "Halvix.exe") << "launcher";
    platform::WriteIniString(settings_, L"Config", L"VideoHost", L"https://help.example");
    platform::WriteIniString(settings_, L"Config", L"ProductPage", L"https://www.example/product");
    auto window = Open();
    calls_.clear();
    auto command = [&](unsigned id) { window->SendMessage(ui::WM_COMMAND, ui::MakeWParam(id, 0)); };

    // The answer is set before the command because the box opens inside it and would otherwise
    // wait for a user.
    ui::seam::AnswerNextMessageBox(ui::IDNO);
    command(ID_SERVICE_STOP); // No: nothing sent
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to stop?");
    // The second button, No, is the default, so a hasty Enter does not stop the service.
    EXPECT_EQ(ui::seam::LastMessageBox().flags & ui::MB_DEFBUTTON2, ui::MB_DEFBUTTON2);
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    command(ID_SERVICE_STOP);
    command(ID_SERVICE_START);
    command(32801);
    command(32803);
    command(32805);
    command(32829);
    command(57670);
    command(kUpdateMenuCommand);
    // The two stop questions have already been counted, so the next box is measured against this
    // number.
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    command(32817); // no fatal file today
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"No errors");

    const std::wstring halvix = folder + L"/Halvix";
    // Ten commands leave eight entries: the refused stop and 32817 end in a message box and record
    // nothing. The launcher was written beside the program but is run from the Halvix subfolder,
    // so the command has to put it there first.
    const std::vector<std::wstring> expected{
        L"send " + std::to_wstring(CMD_SERVICES_STOP),
        L"send " + std::to_wstring(CMD_SERVICES_START),
        L"open " + folder + L"/",
        L"open " + folder + L"/History.txt",
        L"run \"" + halvix + L"/Halvix.exe\" -product=" + GetExeBaseName() + L" -version=" + GetBuildDate() +
            L" in " + halvix,
        L"open https://help.example/video.php?product=" + GetExeBaseName(),
        L"open https://www.example/product?ref=prog",
        L"update 0 " + GetExeBaseName(),
    };
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(fs::exists(fs::path(halvix) / "Halvix.exe"));

    // A help host that is no web address opens nothing.
    calls_.clear();
    // The window stays open while the settings change, so this also shows that the addresses are
    // read when the command runs.
    platform::WriteIniString(settings_, L"Config", L"ProductPage", L"/usr/bin/xterm");
    platform::WriteIniString(settings_, L"Config", L"VideoHost", L"file:///etc");
    command(57670);
    command(32829);
    EXPECT_TRUE(calls_.empty());
}

} // namespace
