// The update item reaches a running main window through its window class: a silent check in
// menu mode appends it once, a window without a menu bar refuses it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

#include "framework/QueryString.h"
#include "framework/support/LoopbackHttpServer.h"
#include "framework/support/PackageKeys.h"
#include "framework/ui/ProductWindow.h"
#include "framework/ui/UpdateWindows.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"
#include "platform/ui/ClassServer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TestSeam.h"

namespace {

ui::DialogTemplate MainTemplate()
{
    ui::DialogTemplate dialog;
    dialog.width = 200;
    dialog.height = 100;
    dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
    return dialog;
}

class MainWindow final : public ui::Dialog {
public:
    MainWindow() : ui::Dialog(MainTemplate()) {}
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == WM_UPDATE_ITEM)
            return HandleUpdateItemMessage(*this, wParam);
        return ui::Dialog::WindowProc(msg, wParam, lParam);
    }
};

struct NoRunner final : PackageRunner {
    bool Run(const VerifiedPackage&, const std::vector<std::wstring>&, const std::wstring&) override
    {
        ADD_FAILURE() << "a menu-mode check runs nothing";
        return false;
    }
};

class UpdateItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    void SetUp() override
    {
        platform::OverrideExecutablePath(platform::FromUtf8((folder / "Vantrel").string()));
        ASSERT_TRUE(window.Create());
        bar.AppendItem(32784, L"Start Service");
        bar.AppendItem(32786, L"Stop Service");
        window.SetMenu(&bar);
        ASSERT_TRUE(server.Listen(window, className, {WM_UPDATE_ITEM}));
        const std::string setup = "#!/bin/sh\necho installing\n";
        http.Route("/pkg/Setup.sh", {200, setup});
        http.Route("/pkg/Setup.sh.sig", {200, SignBytes(keys, setup, "2026-12-20 10:00:00")});
        http.Route("/u.php", {200, "<KvUpdate><Config><Config><id value=\"1\"/><Update value=\"YES\"/>"
                                   "<ProductName value=\"Vantrel\"/><PackageSize value=\"" +
                                       std::to_string(setup.size()) + "\"/><Url value=\"" +
                                       platform::ToUtf8(http.Url("/pkg/Setup.sh")) +
                                       "\"/></Config></Config></KvUpdate>"});
    }
    void TearDown() override { platform::OverrideExecutablePath(L""); }

    // A silent check from another thread, as the updater copy makes it from its own process.
    int SilentCheck()
    {
        UpdaterEnvironment environment;
        environment.programFolder = platform::FromUtf8(folder.path().string());
        environment.settingsFile = environment.programFolder + L"/Vantrel.ini";
        environment.productClass = className;
        environment.lockFolder = folder.path().string();
        environment.key = &publisher;
        const std::vector<std::wstring> arguments{L"-Upgrade", L"-UpdateUrl=" + UrlEncode(http.Url("/u.php")),
                                                  L"-Silent", L"-CheckUpdate"};
        int result = -1;
        std::atomic<bool> done{false};
        std::thread updater([&] {
            CUpdateWindows windows;
            CProductWindowLink link;
            NoRunner runner;
            result = CUpdater(environment, windows, link, runner).RunUpgrade(arguments);
            done = true;
        });
        EXPECT_TRUE(ui::seam::WaitFor([&] { return done.load(); }, 20000));
        updater.join();
        return result;
    }

    testfs::TempFolder folder{"update_item"};
    const std::wstring className = L"VantrelUpdateItem" + std::to_wstring(::getpid());
    TestKeyPair keys = GenerateKeyPair();
    PackageKey publisher = keys.PublicKey();
    LoopbackHttpServer http;
    MainWindow window;
    ui::Menu bar;
    ui::WindowClassServer server;
};

TEST_F(UpdateItemTest, ASilentCheckAppendsTheItemOnce)
{
    EXPECT_EQ(SilentCheck(), 1);
    EXPECT_EQ(SilentCheck(), 1);
    ASSERT_EQ(bar.GetItemCount(), 3);
    EXPECT_EQ(bar.GetItemId(2), kUpdateMenuCommand);
    EXPECT_EQ(bar.GetItemText(2), L"New version available!");
    EXPECT_EQ(http.CountOf("/pkg/Setup.sh"), 1);
}

TEST_F(UpdateItemTest, AWindowWithoutAMenuBarGetsNoItem)
{
    window.SetMenu(nullptr);
    EXPECT_EQ(SilentCheck(), 0);
    EXPECT_EQ(bar.GetItemCount(), 2);
    CProductWindowLink link;
    EXPECT_FALSE(link.Exists(className + L"Gone"));
}

} // namespace
