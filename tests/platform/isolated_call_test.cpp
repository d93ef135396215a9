/*
 * Runs small programs through platform::RunIsolated and checks the way each one ended, its exit
 * code and its output. Output is handed over only when the program exited by itself; all other
 * endings give an empty text and the code -1.
 */
#include "platform/IsolatedCall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using End = platform::IsolatedResult::End;

TEST(RunIsolated, TheCallerLearnsHowTheProgramEnded)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        End end;
        int exitCode;
        std::string output;
    };
    const auto shell = [](const char* script) { return std::vector<std::string>{"/bin/sh", "-c", script}; };
    // The descriptor count is 4 because ls sees its three standard streams and the one it opens to
    // list the folder. The crashing script has already printed "half", which must be dropped. With
    // exec the shell is replaced, so the sleeping program is the started process itself.
    const Case cases[] = {
        {"writes and exits", shell("printf table; exit 7"), End::Exited, 7, "table"},
        {"reads nothing from its input", shell("cat; printf done"), End::Exited, 0, "done"},
        {"keeps no other descriptor of the caller", shell("ls /proc/self/fd | wc -l | tr -d ' '"),
         End::Exited, 0, "4\n"},
        {"crashes", shell("printf half; kill -SEGV $$"), End::Crashed, -1, ""},
        {"hangs", shell("exec sleep 30"), End::TimedOut, -1, ""},
        {"closes its output and hangs", shell("exec >&-; exec sleep 30"), End::TimedOut, -1, ""},
        {"floods", shell("exec head -c 1000000 /dev/zero"), End::TooLarge, -1, ""},
        {"is not there", {"/nonexistent/program"}, End::NotStarted, -1, ""},
        {"is named without its folder", {"sh", "-c", "true"}, End::NotStarted, -1, ""},
    };
    for (const Case& c : cases) {
        // Five seconds is far below the 30 of the sleeps, and 65536 bytes far below the flood of
        // 1000000.
        const platform::IsolatedResult result = platform::RunIsolated(c.arguments, 5000ms, 64 * 1024);
        EXPECT_EQ(result.end, c.end) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

} // namespace
