// The crash handler of a desktop program on a real X server: a crash in a worker (a fault, a
// stack overflow) leaves one report naming the crashing function and the log lines, and exits 1;
// a stop by SIGTERM is no crash.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_ui/support/XServer.h"

namespace fs = std::filesystem;

namespace {

// Each test copies the desktop program into a folder of its own, runs it there as a child process
// and judges it from outside: by its exit code, the dump files and the log texts. The
// parameterized test starts it once per crash kind, the other two stop it by a signal or ask it to
// dump a process that has ended. Files are looked at after the child has exited, as they may still
// be missing before. One X server, held in server_, serves the whole suite.
constexpr std::chrono::seconds kLimit{60};

// Y-M-D-h-m-s-ms-n.dmp: four digits, then seven fields of two digits (the milliseconds up to three).
bool IsDumpName(const std::string& name)
{
    // A name without the ending gives an empty stem, which leaves one empty field and fails the
    // count below.
    const std::string stem = name.ends_with(".dmp") ? name.substr(0, name.size() - 4) : std::string();
    // It starts with one empty field and each dash adds another, so the seven dashes of a full
    // name give eight fields.
    std::vector<std::string> fields(1);
    for (const char c : stem) {
        if (c == '-')
            fields.emplace_back();
        else if (c >= '0' && c <= '9')
            fields.back() += c;
        else
            return false;
    }
    // 2024-01-02-03-04-05-123-07.dmp has field sizes 4, 2, 2, 2, 2, 2, 3, 2 and passes; index 6 is
    // the milliseconds.
    if (fields.size() != 8 || fields[0].size() != 4)
        return false;
    for (size_t i = 1; i < fields.size(); ++i)
        if (fields[i].size() != 2 && !(i == 6 && fields[i].size() == 3))
            return false;
    return true;
}

class CrashHandlerOnX : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { server_ = new XServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + server_->Display(), "QT_QPA_PLATFORM=xcb"};
    }
    static XServer* server_;
};
XServer* CrashHandlerOnX::server_ = nullptr;

TEST_P(CrashHandlerOnX, CrashInAWorkerLeavesOneReportAndExitsWithOne)
{
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    const std::string what = GetParam();
    ProgramCopy folder(VANTREL_DESKTOP_PROGRAM);
    ChildProgram program(folder.Program(), {what}, Environment());
    EXPECT_EQ(program.WaitExit(kLimit), 1);

    const std::vector<fs::path> dumps = folder.Dumps();
    // The lines below index dumps[0], so any other count has to end the test here.
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(IsDumpName(dumps[0].filename().string())) << dumps[0];
    struct stat info {};
    ASSERT_EQ(::stat(folder.DumpFolder().c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds too; 0700 leaves the folder to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string report = ReadFileText(dumps[0]);
    EXPECT_NE(report.find("Signal: 11 (SEGV"), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("rip 0x"), std::string::npos);
    EXPECT_NE(report.find("Memory map:"), std::string::npos);
    // The crashed thread's stack reaches the function that crashed, through the handler.
    const size_t crashed = report.find("(crashed):");
    ASSERT_NE(crashed, std::string::npos) << report.substr(0, 4000);
    // If no thread follows, find gives npos, and the huge count left after the subtraction makes
    // substr run to the end of the report.
    const std::string crashedStack = report.substr(crashed, report.find("\nThread ", crashed) - crashed);
    EXPECT_NE(crashedStack.find("<signal handler called>"), std::string::npos) << crashedStack;
    EXPECT_NE(crashedStack.find(what == "fault" ? "CrashInPoolThread" : "OverflowTheStack"), std::string::npos)
        << crashedStack;
    // Every thread of the process is reported, the main one (running the window loop) too.
    EXPECT_NE(report.find("QEventLoop"), std::string::npos);

    for (const char* log : {"Log-", "Fatal-"})
        EXPECT_NE(folder.LogText(log).find("*** Error *** Check dump file"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashHandlerOnX, ::testing::Values("fault", "overflow"));

TEST_F(CrashHandlerOnX, StopBySigtermIsNoCrash)
{
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    ProgramCopy folder(VANTREL_DESKTOP_PROGRAM);
    ChildProgram program(folder.Program(), {"wait"}, Environment());
    // Waiting for this line keeps the signal from reaching a program that is still starting.
    ASSERT_EQ(program.ReadLine(kLimit), "ready");
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    // 128 + 15 = 143, the shell's convention for an end by SIGTERM.
    EXPECT_EQ(program.WaitExit(kLimit), 128 + SIGTERM);
    EXPECT_TRUE(folder.Dumps().empty());
    EXPECT_EQ(folder.LogText("Fatal-").find("Check dump file"), std::string::npos);
}

TEST_F(CrashHandlerOnX, DumpOfAProcessThatIsGoneSaysSoAndFails)
{
    ProgramCopy folder(VANTREL_DESKTOP_PROGRAM);
    ChildProgram gone("true", {}, {});
    const pid_t pid = gone.Pid();
    // The dump is asked for after this wait, so the number passed with -p belongs to a process
    // that has already ended.
    ASSERT_EQ(gone.WaitExit(kLimit), 0);
    ChildProgram dump(folder.Program(), {"-dump", "-p", std::to_string(pid), "-e", "0x1000", "-t", "1"}, {});
    EXPECT_EQ(dump.WaitExit(kLimit), 1);
    const std::vector<fs::path> dumps = folder.Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_NE(ReadFileText(dumps[0]).find("couldn't open process"), std::string::npos) << ReadFileText(dumps[0]);
    EXPECT_NE(folder.LogText("Fatal-").find("*** Error *** Check dump file"), std::string::npos);
}

} // namespace
