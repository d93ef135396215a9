/*
 * Runs shell scripts through platform::RunPiped and checks output, exit code and the way each run
 * ended. The options carry the input, the output limit, the timeout and a pointer to a cancel
 * mark. The tests for cancelling and timing out have the script print its process id first, then
 * use it to check that the whole process group has gone.
 */
#include "platform/CancelMark.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
using End = platform::PipedRunResult::End;

platform::PipedRunResult Shell(const std::wstring& script, platform::PipedRunOptions options = {})
{
    return platform::RunPiped({L"/bin/sh", L"-c", script}, options);
}

// No process of the group is left: signal 0 to the group finds none.
bool GroupGone(pid_t group)
{
    // Waits up to 200 times 10 ms, two seconds, since killed processes stay in the group until
    // they are reaped. Only ESRCH proves the group empty; another error such as EPERM means that
    // something is still there.
    for (int i = 0; i < 200; ++i) {
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(RunPiped, OutputAndErrorShareOnePipeAndTheExitCodeDecides)
{
    struct Case {
        const wchar_t* script;
        int exitCode;
        bool succeeded;
    };
    // Death by a signal is reported as 128 plus its number, so SIGKILL gives 137.
    const Case cases[] = {
        {L"echo out; echo err >&2; exit 3", 3, false},
        {L"echo out; echo err >&2; exit 0", 0, true},
        {L"echo out; echo err >&2; kill -9 $$", 128 + SIGKILL, false},
    };
    for (const Case& c : cases) {
        const platform::PipedRunResult result = Shell(c.script);
        EXPECT_EQ(result.end, End::Exited);
        EXPECT_EQ(result.output, "out\nerr\n");
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.Succeeded(), c.succeeded);
    }
}

TEST(RunPiped, TheInputArrivesWholeAndThenEnds)
{
    platform::PipedRunOptions options;
    // 307202 bytes are more than a pipe holds by default on Linux, so they must be fed while the
    // program reads. The count also shows that "\r\n" is not converted.
    options.input = std::string(300 * 1024, 'a') + "\r\n";
    const platform::PipedRunResult counted = Shell(L"wc -c", options);
    EXPECT_TRUE(counted.Succeeded());
    EXPECT_EQ(std::stoul(counted.output), options.input.size());
    // A program that never reads its input still ends normally.
    const platform::PipedRunResult ignoring = Shell(L"exec 0<&-; echo done", options);
    EXPECT_TRUE(ignoring.Succeeded());
    EXPECT_EQ(ignoring.output, "done\n");
    // Without input the program sees the end at once.
    EXPECT_EQ(Shell(L"cat; echo end").output, "end\n");
}

TEST(RunPiped, AFloodIsCutAtTheLimitWithoutBlockingTheProgram)
{
    platform::PipedRunOptions options;
    options.maxOutput = 1000;
    // Everything beyond the first 1000 bytes must still be read and thrown away. Otherwise head
    // would block on a full pipe and the run would not end.
    const platform::PipedRunResult result = Shell(L"head -c 5000000 /dev/zero; echo end", options);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.output.size(), 1000u);
}

TEST(RunPiped, CancelAndTimeOutEndTheWholeGroup)
{
    {
        platform::CancelMark cancel;
        platform::PipedRunOptions options;
        // The options hold only a pointer, so the mark has to outlive every run that uses them.
        options.cancel = &cancel;
        std::thread canceller([&] {
            std::this_thread::sleep_for(200ms);
            cancel.Set();
        });
        // The child of the program, which holds the output pipe too, goes with it.
        const platform::PipedRunResult result =
            Shell(L"sleep 30 & echo $$; yes | head -c 300000; wait", options);
        canceller.join();
        EXPECT_EQ(result.end, End::Cancelled);
        EXPECT_EQ(result.exitCode, 1);
        // The first line of output is the shell's process id, which is also the id of its group.
        // stoi stops at the line end and so ignores the flood behind it.
        EXPECT_TRUE(GroupGone(std::stoi(result.output)));
        // Once set, the mark keeps every later run from starting.
        EXPECT_EQ(Shell(L"echo never", options).end, End::Cancelled);
        EXPECT_EQ(Shell(L"echo never", options).output, "");
    }
    platform::PipedRunOptions options;
    options.timeout = 300ms;
    // The ignored TERM signal is inherited by the sleeps, so SIGTERM alone cannot end this group.
    const platform::PipedRunResult result =
        Shell(L"trap '' TERM; echo $$; sleep 30 & wait; sleep 30", options);
    EXPECT_EQ(result.end, End::TimedOut);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_TRUE(GroupGone(std::stoi(result.output)));
}

TEST(RunPiped, AProgramThatCannotStartReportsIt)
{
    const platform::PipedRunResult result = platform::RunPiped({L"/nonexistent/program"}, {});
    EXPECT_EQ(result.end, End::NotStarted);
    EXPECT_EQ(result.pipeFailed, 0);
    // An empty argument list is reported in the same way as a missing program.
    EXPECT_EQ(platform::RunPiped({}, {}).end, End::NotStarted);
}

} // namespace
