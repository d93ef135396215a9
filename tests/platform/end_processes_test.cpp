#include "platform/Process.h"
#include "platform/ProcessList.h"

#include "platform/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A copy of sleep under the name.
void CopySleep(const fs::path& copy)
{
    fs::create_directories(copy.parent_path());
    fs::copy_file("/bin/sleep", copy);
}

// The copy started; it sleeps until ended. Its pid.
pid_t StartCopy(const fs::path& copy, bool ignoreTerm)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignoreTerm)
            ::signal(SIGTERM, SIG_IGN);
        ::execl(copy.c_str(), "remote", "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the exec happened, the child runs this test's executable.
    for (int i = 0; i < 500 && platform::ProcessExePath(pid) != copy.wstring(); ++i)
        std::this_thread::sleep_for(5ms);
    return pid;
}

bool Ended(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

TEST(EndProcessesOfExecutable, OnlyTheProcessesOfThatFileEnd)
{
    const testfs::TempFolder folder("end_processes");
    const fs::path program = folder / "own" / "AnyDesk";
    CopySleep(program);
    CopySleep(folder / "user" / "AnyDesk");
    const pid_t polite = StartCopy(program, false);
    const pid_t stubborn = StartCopy(program, true);
    // The same name in another folder is another program.
    const pid_t other = StartCopy(folder / "user" / "AnyDesk", false);

    EXPECT_EQ(platform::EndProcessesOfExecutable(program.wstring(), 300ms), 2);
    EXPECT_TRUE(Ended(polite));
    EXPECT_TRUE(Ended(stubborn));
    EXPECT_EQ(platform::ProcessExePath(other), (folder / "user" / "AnyDesk").wstring());
    ::kill(other, SIGKILL);
    EXPECT_TRUE(Ended(other));
    EXPECT_EQ(platform::EndProcessesOfExecutable((folder / "missing").wstring(), 300ms), 0);
}

} // namespace
