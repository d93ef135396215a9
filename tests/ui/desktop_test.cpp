// Bars, tray, desktop opening, file dialogs and reaching a window from another process.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/ui/Bars.h"
#include "platform/ui/ClassServer.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/TestSeam.h"
#include "platform/ui/Tray.h"

namespace {

namespace fs = std::filesystem;

// A window that records what bars and other processes send to it, and passes the rest on to the
// dialog base class.
class Host : public ui::Dialog {
public:
    Host() : ui::Dialog(9000) {}
    std::vector<unsigned> commands;
    std::wstring tipFor32784 = L"Start the service";
    int exits = 0;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        // Lower ids go on to the base class, so OK and Cancel keep their usual handling.
        if (msg == ui::WM_COMMAND && ui::LoWord(wParam) > 100) {
            commands.push_back(ui::LoWord(wParam));
            return 0;
        }
        // The code is checked through the common header first, because other notifications carry
        // other structures.
        if (msg == ui::WM_NOTIFY && reinterpret_cast<ui::NotifyHeader*>(lParam)->code == ui::TTN_GETDISPINFOW) {
            auto* tip = reinterpret_cast<ui::ToolTipNotify*>(lParam);
            if (tip->header.id == 32784)
                tip->text = tipFor32784;
            return 0;
        }
        if (msg == ui::WM_EXIT_APP) {
            ++exits;
            // Travels back to the sender as the message's result, where the test with the second
            // sender compares it.
            return 2023;
        }
        return ui::Dialog::WindowProc(msg, wParam, lParam);
    }
};

class DesktopTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made.
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    // A new window per test, so commands and exits start out empty.
    void SetUp() override { ASSERT_TRUE(host_.Create()); }
    Host host_;
};

TEST_F(DesktopTest, ToolbarInARebarSendsCommandsAndAsksForTips)
{
    ui::ReBar rebar(host_, 59396, ui::Rect::FromSize(0, 0, 400, 60));
    ui::ToolBar toolbar(rebar, 1, ui::Rect::FromSize(0, 0, 400, 60));
    toolbar.AddButton(32784, 0, L"Start");
    // This entry with id 0 still takes a place: it counts towards the three buttons and makes Stop
    // the one at index 2.
    toolbar.AddButton(0, -1, L"");
    toolbar.AddButton(32786, 1, L"Stop");
    EXPECT_EQ(toolbar.GetButtonCount(), 3);
    ASSERT_EQ(rebar.GetChildren().size(), 1u);
    EXPECT_EQ(rebar.GetChildren().front()->ClassName(), L"ToolbarWindow32");

    EXPECT_TRUE(toolbar.PressButton(32784));
    EXPECT_TRUE(toolbar.EnableButton(32786, false));
    EXPECT_FALSE(toolbar.PressButton(32786));
    // The press passes from the toolbar through the rebar to the host. The refused press of the
    // disabled button must not add a second entry.
    EXPECT_EQ(host_.commands, std::vector<unsigned>{32784});
    // Texts and widths are set by position, while reading, pressing and enabling go by id.
    // Position 2 and id 32786 are the same button.
    EXPECT_TRUE(toolbar.SetButtonText(2, L"Halt"));
    EXPECT_EQ(toolbar.GetButtonText(32786), L"Halt");
    EXPECT_TRUE(toolbar.SetButtonWidth(1, 8));
    EXPECT_FALSE(toolbar.EnableButton(4242, true));
    toolbar.SetButtonSize({60, 40});
    // value(0) gives null when there is no button, which the assertion then reports.
    auto* start = toolbar.Widget()->findChildren<QToolButton*>().value(0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->size(), QSize(60, 40));
}

TEST_F(DesktopTest, StatusBarPanesKeepTheirTextsAcrossNewParts)
{
    ui::StatusBar status(host_, 59393, ui::Rect::FromSize(0, 200, 400, 20));
    // As in the Win32 status bar, the numbers are right edges, and -1 stretches the last pane to
    // the end of the bar.
    status.SetParts({120, -1});
    EXPECT_TRUE(status.SetText(0, L"Ready"));
    // There are just two panes here, so index 5 is refused.
    EXPECT_FALSE(status.SetText(5, L"x"));
    status.SetParts({100, 200, -1});
    EXPECT_EQ(status.GetPartCount(), 3);
    EXPECT_EQ(status.GetText(0), L"Ready");
    EXPECT_EQ(status.ClassName(), L"msctls_statusbar32");
    EXPECT_GT(ui::MeasureText(status.Font(), L"Ready").width, 0);
    const ui::Size two = ui::MeasureText(ui::MakeFont(L"Arial", 16), L"one\ntwo lines");
    // Comparing two lines with one in the same font shows that the line break counts, without
    // relying on pixel sizes that vary by machine.
    EXPECT_GT(two.height, ui::MeasureText(ui::MakeFont(L"Arial", 16), L"one").height);
}

TEST_F(DesktopTest, TrayClicksMapToMouseMessagesAndANoTrayDesktopIsReported)
{
    EXPECT_EQ(ui::TrayIcon::MouseMessageOf(QSystemTrayIcon::Trigger), ui::WM_LBUTTONDOWN);
    EXPECT_EQ(ui::TrayIcon::MouseMessageOf(QSystemTrayIcon::Context), ui::WM_RBUTTONDOWN);
    // Reasons without a matching mouse message give 0.
    EXPECT_EQ(ui::TrayIcon::MouseMessageOf(QSystemTrayIcon::Unknown), 0u);
    ui::TrayIcon tray;
    const bool added = tray.Add(host_, 10, ui::WM_TRAY_NOTIFY, QIcon(), L"Vantrel");
    // The expected result comes from the desktop itself. Where there is no tray, Add has to return
    // false and IsAdded has to agree, so the test holds on both kinds.
    EXPECT_EQ(added, ui::TrayIcon::IsAvailable());
    EXPECT_EQ(tray.IsAdded(), added);
    EXPECT_EQ(tray.Add(host_, 10, ui::WM_TRAY_NOTIFY, QIcon(), L"Vantrel"), added); // twice: no change
}

// A stand-in for a desktop program, first on the path: it writes its arguments as
// "count|arg|arg|" to a file the test reads.
class RecordingProgram {
public:
    // record_ is built from folder_, so folder_ has to stay declared before it. The process id
    // keeps runs side by side apart, and an unset PATH becomes an empty string because a
    // std::string cannot be made from null.
    explicit RecordingProgram(const std::string& name)
        : folder_(fs::temp_directory_path() / ("vantrel-" + name + "-" + std::to_string(::getpid()))),
          record_(folder_ / "args"), oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        fs::create_directories(folder_);
        {
            std::ofstream script(folder_ / name);
            // printf repeats its format for each argument, so the single argument "a b" is
            // recorded as "1|a b|". The script writes to a temporary name and then renames it, so
            // the reader never finds a half-written record.
            script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record_.string() << ".tmp' && mv '"
                   << record_.string() << ".tmp' '" << record_.string() << "'\n";
        }
        fs::permissions(folder_ / name, fs::perms::owner_all);
        ::setenv("PATH", (folder_.string() + ":" + oldPath_).c_str(), 1);
    }
    // Puts the old path back before the folder goes, so no later lookup meets a missing directory.
    ~RecordingProgram()
    {
        ::setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(folder_);
    }

    // The program runs as a separate process, so its record may come late. This waits up to 10
    // seconds and otherwise gives a text that no expected record equals.
    std::string Arguments() const
    {
        if (!ui::seam::WaitFor([&] { return fs::exists(record_); }, 10000))
            return "(not started)";
        std::ifstream in(record_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path folder_;
    fs::path record_;
    std::string oldPath_;
};

TEST_F(DesktopTest, DesktopOpenPassesTheTargetAsOneArgumentWithoutAShell)
{
    // Has to exist before the call, as its constructor puts the script on the path.
    const RecordingProgram opener("xdg-open");
    // A shell would split this at the space, end the command at the semicolon and run $(id). A
    // count of 1 with the text unchanged shows that none of this happened.
    const std::wstring target = L"/tmp/a folder; touch x/$(id)";
    ASSERT_TRUE(ui::OpenWithDesktop(target));
    EXPECT_EQ(opener.Arguments(), "1|/tmp/a folder; touch x/$(id)|");
    EXPECT_FALSE(ui::OpenWithDesktop(L""));
}

TEST_F(DesktopTest, SoundsPlayWithTheDesktopPlayerTheFileAsOneArgument)
{
    const RecordingProgram player("pw-play");
    ASSERT_TRUE(ui::PlaySoundFile(L"/opt/Vantrel/Sound/time end; $(id).wav"));
    EXPECT_EQ(player.Arguments(), "1|/opt/Vantrel/Sound/time end; $(id).wav|");
    EXPECT_FALSE(ui::PlaySoundFile(L""));
}

TEST_F(DesktopTest, FileFiltersConvertAndTheDialogSeamAnswers)
{
    const std::vector<std::wstring> filters{L"TXT Files (*.txt)", L"CSV Files (*.csv)"};
    EXPECT_EQ(ui::ConvertFileFilter(L"TXT Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv||"), filters);
    // Patterns separated by semicolons come out separated by spaces. They are added in parentheses
    // here, while the descriptions above already have theirs and do not get them twice.
    EXPECT_EQ(ui::ConvertFileFilter(L"Databases|*.mdb;*.db||"), std::vector<std::wstring>{L"Databases (*.mdb *.db)"});
    EXPECT_TRUE(ui::ConvertFileFilter(L"").empty());

    int index = 0;
    // The answer is prepared before the call that takes it. "/tmp/report" has no extension and
    // gets the default ".txt"; the next answer keeps its ".csv" although the default is "txt".
    ui::seam::AnswerNextFileDialog(L"/tmp/report", 1);
    EXPECT_EQ(ui::GetSaveFileName(&host_, L"TXT Files (*.txt)|*.txt||", L".txt", index), L"/tmp/report.txt");
    EXPECT_EQ(index, 1);
    ui::seam::AnswerNextFileDialog(L"/tmp/v1.2/report.csv");
    EXPECT_EQ(ui::GetSaveFileName(&host_, L"", L"txt", index), L"/tmp/v1.2/report.csv");
    ui::seam::AnswerNextFileDialog(L"");
    // An empty answer comes back as an empty name.
    EXPECT_EQ(ui::GetOpenFileName(&host_, L"WAV File (*.wav)|*.wav||", L"/tmp"), L"");
}

TEST_F(DesktopTest, AnotherProcessReachesTheWindowByClassWithListedMessagesOnly)
{
    // The process id in the name keeps test runs side by side from reaching each other's windows.
    const std::wstring className = L"VantrelTest" + std::to_wstring(::getpid());
    ui::WindowClassServer server;
    ASSERT_TRUE(server.Listen(host_, className, {ui::WM_EXIT_APP}));
    ui::WindowClassServer second;
    EXPECT_FALSE(second.Listen(host_, className, {ui::WM_EXIT_APP})); // one instance serves it

    std::optional<intptr_t> exitAnswer;
    std::optional<intptr_t> refused;
    std::optional<intptr_t> nobody;
    std::atomic<bool> done{false};
    // The sender waits for its answer, which the host can give just while this thread handles
    // events in WaitFor. Sending from this thread would test something else, and joining before
    // the wait would leave the sender unanswered.
    std::thread other([&] {
        exitAnswer = ui::SendMessageToClass(className, ui::WM_EXIT_APP, 0, 0);
        // Not among the messages given to Listen, so it has to be refused before 12345 could be
        // taken for a pointer to a text.
        refused = ui::SendMessageToClass(className, ui::WM_SETTEXT, 0, 12345);
        nobody = ui::SendMessageToClass(className + L"x", ui::WM_EXIT_APP, 0, 0, 200);
        done = true;
    });
    ASSERT_TRUE(ui::seam::WaitFor([&] { return done.load(); }, 10000));
    // The three answers are plain variables, so they are read after the join; done alone is
    // atomic.
    other.join();
    EXPECT_EQ(exitAnswer, std::optional<intptr_t>(2023));
    EXPECT_EQ(host_.exits, 1);
    EXPECT_FALSE(refused.has_value());
    EXPECT_FALSE(nobody.has_value());
}

TEST_F(DesktopTest, ScreenMetricsAndCentring)
{
    const ui::Rect screen = ui::ScreenRect();
    const ui::Rect work = ui::WorkArea();
    EXPECT_GT(screen.Width(), 0);
    EXPECT_LE(work.Width(), screen.Width());
    EXPECT_GE(ui::LogicalDpi(), 72);
    host_.CenterWindow();
    const ui::Rect rect = host_.GetWindowRect();
    // Compares the centres and allows two pixels for the rounding of halves.
    EXPECT_NEAR(rect.left + rect.Width() / 2, work.left + work.Width() / 2, 2);
}

} // namespace
