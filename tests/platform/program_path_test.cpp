/*
 * Checks the executable path with its override, and the per-thread error code with its text.
 */
#include "platform/ProgramPath.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

using namespace platform;

TEST(ProgramPath, IsTheRunningExecutableUnlessOverridden)
{
    const std::wstring real = ExecutablePath();
    ASSERT_FALSE(real.empty());
    // Compares the files themselves, not the spelling of their paths.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(real), "/proc/self/exe"));
    // Ties the test to the name of its binary; renaming that breaks it.
    EXPECT_EQ(real.substr(real.rfind(L'/') + 1), L"platform_program_path_test");

    OverrideExecutablePath(L"/opt/caf\u00e9/Vantrel");
    EXPECT_EQ(ExecutablePath(), L"/opt/caf\u00e9/Vantrel");
    // An empty override brings the real path back.
    OverrideExecutablePath(L"");
    EXPECT_EQ(ExecutablePath(), real);
}

TEST(LastError, IsPerThreadAndHasTheSystemText)
{
    SetLastError(0);
    errno = ENOENT;
    SetLastErrorFromErrno();
    EXPECT_EQ(GetLastError(), 2u);
    // A new thread starts at 0, and the 5 it sets must not reach this one.
    std::thread([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(5);
    }).join();
    EXPECT_EQ(GetLastError(), 2u);

    EXPECT_EQ(ErrorText(2), L"No such file or directory\r\n");
    EXPECT_EQ(ErrorText(0), L"");
    EXPECT_EQ(ErrorText(99999), L"");
    EXPECT_EQ(ErrorText(0xFFFFFFFFu), L"");
}

} // namespace
