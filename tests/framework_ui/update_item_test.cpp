// A silent check in menu mode reaches the running main window through the window registry and
// adds its update item once, however often the check runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

#include "framework/Log.h"
#include "framework/QueryString.h"
#include "framework/support/LoopbackHttpServer.h"
#include "framework/support/PackageKeys.h"
#include "framework/ui/DlgMainBasic.h"
#include "framework/ui/UpdateWindows.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"
#include "platform/ui/TestSeam.h"

namespace {

struct NoActions final : MainWindowActions {
    bool Open(const std::wstring&) override { return true; }
    bool Run(const std::wstring&, const std::wstring&) override { return true; }
    long SendServiceCommand(uint32_t) override { return 1; }
    bool CheckForUpdate(int, const std::wstring&) override { return true; }
    void StartServices(ui::Window&) override {}
};

struct NoRunner final : PackageRunner {
    // A call fails the test through ADD_FAILURE, which, unlike a fatal assertion, may be used in a
    // function that returns a value.
    bool Run(const VerifiedPackage&, const std::vector<std::wstring>&, const std::wstring&) override
    {
        ADD_FAILURE() << "a check in menu mode runs nothing";
        return false;
    }
};

TEST(UpdateItem, ASilentCheckAddsTheItemToTheRunningMainWindowOnce)
{
    ui::seam::EnsureApplication();
    // A window class of this test process alone.
    platform::OverrideExecutablePath(GetExeFolder() + L"/VantrelUpdate" + std::to_wstring(::getpid()));
    // Created after the path override and on the test's main thread, which therefore owns the
    // window the updater thread has to reach.
    CDlgMainBasic window(L"800,518", std::make_unique<NoActions>());
    ASSERT_TRUE(window.Create());
    ASSERT_NE(window.GetMenu(), nullptr);

    const testfs::TempFolder folder("update_item");
    const TestKeyPair keys = GenerateKeyPair();
    const PackageKey publisher = keys.PublicKey();
    LoopbackHttpServer http;
    const std::string setup = "#!/bin/sh\necho installing\n";
    http.Route("/pkg/Setup.sh", {200, setup});
    // The signature is made over the very bytes served as the package; changing one without the
    // other would break the pair.
    http.Route("/pkg/Setup.sh.sig", {200, SignBytes(keys, setup, "2026-12-20 10:00:00")});
    // The size in the answer is computed from the script, here 10 + 16 = 26 bytes, so it stays
    // right when the script is edited.
    http.Route("/u.php",
               {200, "<KvUpdate><Config><Config><id value=\"1\"/><Update value=\"YES\"/><PackageSize "
                     "value=\"" +
                         std::to_string(setup.size()) + "\"/><Url value=\"" +
                         platform::ToUtf8(http.Url("/pkg/Setup.sh")) + "\"/></Config></Config></KvUpdate>"});
    UpdaterEnvironment environment;
    environment.programFolder = platform::FromUtf8(folder.path().string());
    environment.settingsFile = environment.programFolder + L"/Vantrel.ini";
    // Read while the path override is in force, so that the updater looks for the class of this
    // test's window.
    environment.productClass = ProgramWindowClass();
    environment.lockFolder = folder.path().string();
    environment.key = &publisher;
    const std::vector<std::wstring> arguments{L"-Upgrade", L"-UpdateUrl=" + UrlEncode(http.Url("/u.php")),
                                              L"-Silent", L"-CheckUpdate"};

    // A plain vector is enough: the updater thread alone writes it, and it is read only after
    // join(). The flag is polled while the thread runs and so must be atomic.
    std::vector<int> results;
    std::atomic<bool> done{false};
    // The updater copy's side, as from its own process: no window of its own.
    std::thread updater([&] {
        CUpdateWindows windows;
        CClassWindowLink link;
        NoRunner runner;
        // Two runs with the same environment and arguments: the second meets a menu that already
        // has the item.
        for (int i = 0; i < 2; ++i)
            results.push_back(CUpdater(environment, windows, link, runner).RunUpgrade(arguments));
        done = true;
    });
    // Joining straight away would block the thread that owns the window while the updater is still
    // trying to reach it. The wait ends after 20 seconds at the latest, and join() follows once
    // the flag is set.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return done.load(); }, 20000));
    updater.join();
    EXPECT_EQ(results, (std::vector<int>{1, 1}));
    const ui::Menu& menu = *window.GetMenu();
    const int count = menu.GetItemCount();
    // Guards the index count - 2 below.
    ASSERT_GE(count, 2);
    EXPECT_EQ(menu.GetItemId(count - 1), kUpdateMenuCommand);
    // The last entry is the update item and the one before it is not, so the second run appended
    // no duplicate.
    EXPECT_NE(menu.GetItemId(count - 2), kUpdateMenuCommand);
    EXPECT_EQ(menu.GetItemText(count - 1), L"New version available!");
    // Two runs, yet one request for the package: the second run did not download it again.
    EXPECT_EQ(http.CountOf("/pkg/Setup.sh"), 1);
    window.DestroyWindow();
    // The override is global to the process, so it is cleared, after the window is gone.
    platform::OverrideExecutablePath(L"");
}

} // namespace
