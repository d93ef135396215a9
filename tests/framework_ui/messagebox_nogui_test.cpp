// A message box asked for where no windows run (service and console modes): the text goes to
// the log and the default button is the answer. This program never creates an application.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>

#include <gtest/gtest.h>

#include "framework/ui/WindowLog.h"
#include "platform/ProgramPath.h"
#include "platform/ui/MessageBox.h"

namespace {

namespace fs = std::filesystem;

TEST(MessageBoxWithoutWindows, LogsTheTextAndAnswersTheDefaultButton)
{
    ASSERT_EQ(qApp, nullptr);
    const fs::path folder = fs::temp_directory_path() / ("vantrel-nogui-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    platform::OverrideExecutablePath((folder / "Vantrel").wstring());
    ConnectWindowLog();
    EXPECT_EQ(ui::MessageBox(0, L"Open database failed.", L"Vantrel", ui::MB_YESNO | ui::MB_DEFBUTTON2), ui::IDNO);
    EXPECT_EQ(ui::MessageBox(0, L"Second text", L"Vantrel", ui::MB_OK), ui::IDOK);
    std::string logged;
    for (const auto& entry : fs::directory_iterator(folder / "Log")) {
        std::ifstream in(entry.path(), std::ios::binary);
        logged.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find("Vantrel: Open database failed."), std::string::npos) << logged;
    EXPECT_NE(logged.find("Second text"), std::string::npos);
    platform::OverrideExecutablePath(L"");
    fs::remove_all(folder);
}

} // namespace
