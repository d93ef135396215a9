// A silent update run creates no Qt application (its own test program, which makes none).
#include <gtest/gtest.h>

#include "framework/QueryString.h"
#include "framework/ui/UpdateWindows.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace {

TEST(SilentUpdate, CreatesNoApplication)
{
    const testfs::TempFolder folder("silent_update");
    platform::OverrideExecutablePath(platform::FromUtf8((folder / "Vantrel").string()));
    // Nobody listens on port 1 of loopback: the check fails at once, which a silent run never shows.
    const std::vector<std::wstring> arguments{
        L"-Upgrade", L"-UpdateUrl=" + UrlEncode(L"http://127.0.0.1:1/u.php"), L"-Silent", L"-CheckUpdate"};
    EXPECT_EQ(RunUpgradeWithWindows(arguments), 0);
    EXPECT_EQ(RunUpgradeWithWindows({L"-update"}), -1);
    EXPECT_EQ(ui::Application::Instance(), nullptr);
    platform::OverrideExecutablePath(L"");
}

} // namespace
