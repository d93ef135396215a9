/*
 * Builds a temporary program folder for one test, copies the Language resources into it and
 * overrides the executable path to point there. The destructor clears the override before it
 * deletes the folder.
 */
#include "framework_ui/support/LanguageProgramFolder.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ProgramPath.h"
#include "platform/ui/Resources.h"

namespace fs = std::filesystem;

LanguageProgramFolder::LanguageProgramFolder()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep concurrent test processes apart; with no test running,
    // current_test_info() is null and the name ends in "x".
    root_ = fs::temp_directory_path() / ("vantrel-ui-" + std::to_string(::getpid()) + "-" + (test ? test->name() : "x"));
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::copy(fs::path(ui::ResourceFolder()) / "Language", Language(), fs::copy_options::recursive);
    platform::OverrideExecutablePath((root_ / "Vantrel").wstring());
}

LanguageProgramFolder::~LanguageProgramFolder()
{
    platform::OverrideExecutablePath(L"");
    std::error_code error;
    fs::remove_all(root_, error);
}

void LanguageProgramFolder::Write(const std::string& name, const std::string& content) const
{
    // The name is relative to Language, so "../splash.bmp" lands in the program folder itself.
    std::ofstream(Language() / name, std::ios::binary | std::ios::trunc) << content;
}
