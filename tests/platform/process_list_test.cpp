/*
 * Checks how processes are listed, read and ended, using the test's own process and short-lived
 * children as subjects. The same facts are read by different routes, through the full list, a
 * single read and the executable path, and compared with what /proc says. Children are started
 * without waiting, so the tests must kill them.
 */
#include "platform/ProcessList.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Searches the full list, so the tests also cover the enumeration. The entry is copied because the
// vector ends with this call.
std::optional<platform::ProcessEntry> FindListed(pid_t pid)
{
    const std::vector<platform::ProcessEntry> all = platform::ListProcesses();
    const auto found = std::find_if(all.begin(), all.end(), [pid](const auto& entry) { return entry.pid == pid; });
    return found == all.end() ? std::nullopt : std::optional(*found);
}

TEST(ProcessList, ListsThisProcessWithItsExecutableAndOwner)
{
    const std::optional<platform::ProcessEntry> self = FindListed(::getpid());
    ASSERT_TRUE(self);
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(self->exePath, exe.wstring());
    EXPECT_EQ(self->name, exe.filename().wstring());
    EXPECT_EQ(self->owner, ::geteuid());
    EXPECT_EQ(platform::ProcessExePath(::getpid()), exe.wstring());
}

TEST(ProcessList, SeesAndEndsAChild)
{
    const platform::StartResult child = platform::StartProgram({L"/bin/sleep", L"30"});
    ASSERT_TRUE(child.started);
    const std::optional<platform::ProcessEntry> listed = FindListed(child.pid);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, L"sleep");
    ASSERT_TRUE(platform::EndProcess(child.pid, SIGKILL));
    const std::string entry = "/proc/" + std::to_string(child.pid);
    // Waits up to 500 times 10 ms, about 5 s. A killed child keeps its /proc entry until it is
    // reaped, so the entry going away proves both.
    for (int i = 0; i < 500 && std::filesystem::exists(entry); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(platform::ReadProcess(child.pid));
}

TEST(ProcessList, KeepsTheNameOfAnExecutableReplacedWhileItRuns)
{
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("renamed_sleep_" + std::to_string(::getpid()));
    std::filesystem::copy_file("/bin/sleep", copy, std::filesystem::copy_options::overwrite_existing);
    const platform::StartResult child = platform::StartProgram({copy.wstring(), L"30"});
    // Linux adds " (deleted)" to the exe link of a removed file; the path and name expected below
    // are without it.
    std::filesystem::remove(copy);
    ASSERT_TRUE(child.started);
    const std::optional<platform::ProcessEntry> listed = platform::ReadProcess(child.pid);
    const std::wstring exe = platform::ProcessExePath(child.pid);
    // The child is killed before the results are asserted, so a failed read does not leave it
    // running.
    ASSERT_TRUE(platform::EndProcess(child.pid, SIGKILL));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->exePath, copy.wstring());
    EXPECT_EQ(listed->name, copy.filename().wstring());
    EXPECT_EQ(exe, copy.wstring());
}

TEST(ProcessList, RefusesToSignalInitGroupsAndItself)
{
    // To kill(), 0 means the caller's own group, -1 every process it may signal, and -2 group 2; 1
    // is init.
    for (const pid_t pid : {0, 1, -1, -2, static_cast<int>(::getpid())})
        EXPECT_FALSE(platform::EndProcess(pid, SIGTERM)) << pid;
    EXPECT_FALSE(platform::EndProcess(INT_MAX, SIGTERM));
    EXPECT_FALSE(platform::ReadProcess(0));
    EXPECT_FALSE(platform::ReadProcess(-1));
    EXPECT_TRUE(platform::ProcessExePath(0).empty());
}

} // namespace
