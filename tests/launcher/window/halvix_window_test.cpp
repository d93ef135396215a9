// The launcher's window driven by control id with the stand-in remote-desktop program, a
// recording service manager and a recording browser; and the launcher program run twice.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/HalvixAboutDlg.h"
#include "launcher/HalvixDlg.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Taken from the running executable through Linux's /proc, so the resources are found whatever the
// working directory is.
const fs::path kOwnFolder = fs::read_symlink("/proc/self/exe").parent_path();

// Puts a real launcher window in front of the fake program. Service calls and opened addresses are
// recorded, so no unit is touched and no browser starts. Each test makes its window with Window()
// and waits for the session behind it.
class HalvixWindowTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is created.
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    HalvixWindowTest()
    {
        ::unsetenv("FAKE_SLEEP_MS_INSTALL");
        ::setenv("FAKE_LOG", (folder_ / "fake.log").c_str(), 1);
        fs::create_directories(program_.parent_path());
        fs::copy_file(FAKE_REMOTE_TOOL, program_);
    }
    // Ends what still runs from the test's folder before folder_ is destroyed along with the other
    // members.
    ~HalvixWindowTest() override { (void)platform::EndProcessesOfExecutable(program_.wstring(), 1s); }

    std::unique_ptr<CHalvixDlg> Window(const std::wstring& product = L"vantrel")
    {
        LauncherSettings settings =
            ReadLauncherSettings((folder_ / "Halvix.ini").wstring(), program_.parent_path().wstring());
        settings.unit = L"HalvixTest";
        settings.supportServer = L"https://help.example";
        // The last argument takes the browser's place: it keeps each address and reports success.
        // It holds this fixture's pointer, so the window must not outlive the fixture.
        auto window = std::make_unique<CHalvixDlg>(LauncherArguments{product, L"20261226"}, settings,
                                                   [this](const std::wstring& address) {
                                                       opened_.push_back(address);
                                                       return true;
                                                   });
        EXPECT_TRUE(window->Create());
        window->ShowWindow(ui::Show::Normal);
        return window;
    }
    static std::wstring Text(const CHalvixDlg& window, int id)
    {
        return window.Control<ui::Edit>(id).GetWindowText();
    }
    static bool AwaitReady(const CHalvixDlg& window)
    {
        // The id field stays empty until the session is ready, so its first text serves as the
        // signal.
        return ui::seam::WaitFor([&] { return !Text(window, CHalvixDlg::kSessionId).empty(); }, 30000);
    }
    // The stop question answered; true when it was asked as it should be.
    static bool AnswerStop(CHalvixDlg& window, int answer)
    {
        // The count is taken before the click. Without it, the record of an earlier box with the
        // same text could pass for a new question.
        const int boxes = ui::seam::MessageBoxCount();
        // Queued before the click, because the question is asked and answered while the click is
        // handled.
        ui::seam::AnswerNextMessageBox(answer);
        ui::seam::Click(window, CHalvixDlg::kStopRemote);
        const ui::seam::MessageBoxRecord box = ui::seam::LastMessageBox();
        return ui::seam::MessageBoxCount() == boxes + 1 &&
               box.text == L"We won't be able to remote you, if you close it." &&
               box.caption == L"Close remote session" &&
               box.flags == (ui::MB_OKCANCEL | ui::MB_ICONINFORMATION);
    }

    testfs::TempFolder folder_{"halvix_window"};
    fs::path program_ = folder_ / "own" / "AnyDesk";
    // Must be declared before noSystemd_, which is initialised with it and puts it in the place of
    // the current service manager.
    std::shared_ptr<platform::RecordingServiceManager> services_ =
        std::make_shared<platform::RecordingServiceManager>();
    platform::ScopedReplacement<platform::ServiceManager> noSystemd_{platform::CurrentServiceManager(),
                                                                     services_};
    std::vector<std::wstring> opened_;
};

TEST_F(HalvixWindowTest, TheReadySessionShowsIdAndPasswordAndAskRemoteSendsTheIdOnly)
{
    const auto window = Window();
    // Before the session is ready "Ask Remote" does nothing.
    EXPECT_FALSE(window->Control<ui::Button>(CHalvixDlg::kAskRemote).IsWindowEnabled());
    // Sends the command directly, past the disabled button, to show that the handler itself also
    // refuses.
    window->SendMessage(ui::WM_COMMAND, CHalvixDlg::kAskRemote, 0);
    EXPECT_TRUE(opened_.empty());

    ASSERT_TRUE(AwaitReady(*window));
    const std::wstring shown = Text(*window, CHalvixDlg::kSessionId);
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_TRUE(shown.starts_with(L"123456789#"));
    EXPECT_EQ(shown.substr(10).find_first_not_of(L"0123456789"), std::wstring::npos);
    EXPECT_EQ(Text(*window, CHalvixDlg::kStatus), L"Remote support session is ready.");
    EXPECT_EQ(window->SessionReady(), 1);
    EXPECT_FALSE(ui::seam::SaveScreenshot(*window, "dialog-halvix").empty());

    ui::seam::Click(*window, CHalvixDlg::kAskRemote);
    // Only the part before "#" goes into the address. The password stays in the window, and the
    // product "vantrel" appears in capitals.
    EXPECT_EQ(opened_,
              std::vector<std::wstring>{L"https://help.example/halvix.php?type=askremote&product=VANTREL&"
                                        L"version=20261226&sessionid=123456789"});
    EXPECT_TRUE(window->IsIconic());
    // Escape, Cancel and the close box only minimise.
    window->ShowWindow(ui::Show::Restore);
    // The window was restored just before, so that being minimised now is the work of this command
    // and not of "Ask Remote".
    window->SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    EXPECT_TRUE(window->IsWindow());
    EXPECT_TRUE(window->IsIconic());
}

TEST_F(HalvixWindowTest, StopRemoteAsksFirstThenRemovesTheSessionAndCloses)
{
    const auto window = Window();
    ASSERT_TRUE(AwaitReady(*window));
    // The session has already removed its old unit by now, so later counts are compared with this
    // snapshot and not with zero.
    const std::vector<std::wstring> before = services_->Calls();
    // Answering Cancel must leave all as it was: the window open, no further service call and the
    // installed files in place.
    ASSERT_TRUE(AnswerStop(*window, ui::IDCANCEL));
    EXPECT_TRUE(window->IsWindow());
    EXPECT_EQ(services_->Calls(), before);
    EXPECT_TRUE(fs::exists(program_.parent_path() / "AnyDesk-install" / "marker"));

    ASSERT_TRUE(AnswerStop(*window, ui::IDOK));
    // The dialog is closed but the object still belongs to the unique_ptr, so it can be queried
    // without harm.
    EXPECT_FALSE(window->IsWindow());
    // Exactly one more call: stopping removes the unit once.
    EXPECT_EQ(services_->Calls().size(), before.size() + 1);
    EXPECT_EQ(services_->Calls().back(), L"uninstall HalvixTest");
    EXPECT_FALSE(fs::exists(program_.parent_path() / "AnyDesk-install"));
}

TEST_F(HalvixWindowTest, StopRemoteDuringAHangingInstallLeavesNoProcess)
{
    ::setenv("FAKE_SLEEP_MS_INSTALL", "60000", 1);
    const auto window = Window();
    // Waits until the fake is seen running. Otherwise the stop might come before the install had
    // started and there would be no process to end.
    ASSERT_TRUE(ui::seam::WaitFor([&] {
        for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
            if (entry.exePath == program_.wstring())
                return true;
        }
        return false;
    }));
    ASSERT_TRUE(AnswerStop(*window, ui::IDOK));
    EXPECT_FALSE(window->IsWindow());
    // Read straight after the click, so the process must be gone by the time the stop command has
    // been handled.
    for (const platform::ProcessEntry& entry : platform::ListProcesses())
        EXPECT_NE(entry.exePath, program_.wstring());
    // Zero means neither ready nor failed: the attempt was broken off.
    EXPECT_EQ(window->SessionReady(), 0);
}

TEST_F(HalvixWindowTest, AboutShowsTheProductAndVersion)
{
    const auto window = Window(L"Vantrel");
    std::wstring shown;
    // Scheduled before the click, because the dialog is modal and the click returns only after it
    // has closed. The callback reads the text while the dialog is open and then ends it. If no
    // dialog is found, ASSERT_NE leaves only the callback, shown stays empty and the last
    // comparison fails.
    ui::seam::RunSoon([&] {
        ui::Dialog* about = ui::seam::FindDialog(CHalvixAboutDlg::kTemplateId);
        ASSERT_NE(about, nullptr);
        shown = about->Control<ui::Static>(CHalvixAboutDlg::kVersion).GetWindowText();
        EXPECT_FALSE(ui::seam::SaveScreenshot(*about, "dialog-halvix-about").empty());
        about->EndDialog(ui::IDOK);
    });
    ui::seam::Click(*window, CHalvixDlg::kAbout);
    EXPECT_EQ(shown, L"Vantrel 20261226");
}

TEST(HalvixProgram, ASecondLauncherEndsAtOnce)
{
    // A copy under a name of its own, so that its mark is this test's alone; its settings give
    // it no program to drive and no unit to touch.
    const testfs::TempFolder folder("halvix_program");
    // The process id keeps test runs going on at the same time from taking each other for the
    // first launcher.
    const std::string name = "Halvix-test-" + std::to_string(::getpid());
    const fs::path launcher = folder / name;
    fs::copy_file(HALVIX_EXE, launcher);
    // The copy looks for its resources beside itself, so a link saves copying them.
    fs::create_directory_symlink(kOwnFolder / "resources", folder / "resources");
    // The settings file goes by the executable's own name, so the renamed copy needs an ini
    // renamed to match.
    std::ofstream(folder / (name + ".ini")) << "[Remote]\nProgram=\nUnit=\n";

    const platform::StartResult first = platform::StartProgram({launcher.wstring(), L"-product=Vantrel"});
    ASSERT_TRUE(first.started);
    // Running, it logs its session's first failed attempt (it has no program to drive).
    const auto logged = [&] {
        // The Log folder may not exist yet. With an error code the iterator reports that instead
        // of throwing, the lambda returns false and the polling below goes on.
        std::error_code error;
        for (fs::directory_iterator it(folder / "Log", error), end; !error && it != end;
             it.increment(error)) {
            std::ifstream in(it->path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("Remote assistance session failed to start. [-1]") != std::string::npos)
                return true;
        }
        return false;
    };
    // Up to 1000 tries 10 ms apart, so at least ten seconds before giving up.
    for (int i = 0; i < 1000 && !logged(); ++i)
        std::this_thread::sleep_for(10ms);
    // The second launcher may start only once the first is surely running, or it could become the
    // first itself.
    ASSERT_TRUE(logged()) << "the first launcher runs";
    // Gives the second launcher 20 seconds. One that kept running would leave the result empty.
    const std::optional<std::string> second = platform::RunForOutput({launcher.wstring()}, 20s);
    EXPECT_TRUE(second.has_value()) << "the second launcher ended at once with exit code 0";
    // Looks up the path behind the first process id, so a second launcher that ended or replaced
    // the first would be noticed.
    EXPECT_EQ(platform::ProcessExePath(first.pid), launcher.wstring()) << "the first one still runs";
    ::kill(first.pid, SIGTERM);
}

} // namespace
