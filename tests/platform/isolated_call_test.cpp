#include "platform/IsolatedCall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using End = platform::IsolatedResult::End;

TEST(RunIsolated, TheCallerLearnsHowTheChildEnded)
{
    struct Case {
        const char* name;
        std::function<int(int)> work;
        End end;
        int exitCode;
        std::string output;
    };
    const std::string block(4096, 'b');
    const Case cases[] = {
        {"writes and exits", [](int fd) { return platform::WriteAll(fd, "table", 5) ? 7 : 1; }, End::Exited,
         7, "table"},
        {"crashes",
         [](int fd) {
             (void)platform::WriteAll(fd, "half", 4);
             std::abort();
             return 0;
         },
         End::Crashed, -1, ""},
        {"hangs",
         [](int) {
             std::this_thread::sleep_for(30s);
             return 0;
         },
         End::TimedOut, -1, ""},
        {"closes its output and hangs",
         [](int fd) {
             ::close(fd);
             std::this_thread::sleep_for(30s);
             return 0;
         },
         End::TimedOut, -1, ""},
        {"floods",
         [&](int fd) {
             for (int i = 0; i < 1000; ++i)
                 (void)platform::WriteAll(fd, block.data(), block.size());
             return 0;
         },
         End::TooLarge, -1, ""},
    };
    for (const Case& c : cases) {
        const platform::IsolatedResult result = platform::RunIsolated(c.work, 500ms, 64 * 1024);
        EXPECT_EQ(result.end, c.end) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

} // namespace
