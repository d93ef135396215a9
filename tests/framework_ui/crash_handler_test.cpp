// The crash handler of a desktop program on a real X server: a crash in a worker (a fault, a
// stack overflow) leaves one report naming the crashing function and the log lines, and exits 1;
// a stop by SIGTERM is no crash.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_ui/support/XServer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kLimit{60};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder holding a copy of the program, so that its dump/ and Log/ are the test's own.
class CrashProgramFolder {
public:
    CrashProgramFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / ("vantrel-crash-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy_file(VANTREL_CRASH_PROGRAM, Program());
    }
    ~CrashProgramFolder()
    {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    CrashProgramFolder(const CrashProgramFolder&) = delete;
    CrashProgramFolder& operator=(const CrashProgramFolder&) = delete;

    [[nodiscard]] std::string Program() const { return (root_ / "CrashProgram").string(); }
    [[nodiscard]] std::vector<fs::path> Dumps() const { return Files(root_ / "dump"); }
    [[nodiscard]] std::string LogText(const char* prefix) const
    {
        std::string text;
        for (const fs::path& file : Files(root_ / "Log"))
            if (file.filename().string().starts_with(prefix))
                text += ReadAll(file);
        return text;
    }
    [[nodiscard]] fs::path DumpFolder() const { return root_ / "dump"; }

private:
    static std::vector<fs::path> Files(const fs::path& folder)
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            files.push_back(entry.path());
        return files;
    }
    fs::path root_;
};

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
    CrashProgramFolder folder;
    ChildProgram program(folder.Program(), {what}, Environment());
    EXPECT_EQ(program.WaitExit(kLimit), 1);

    const std::vector<fs::path> dumps = folder.Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(std::regex_match(dumps[0].filename().string(),
                                 std::regex(R"(\d{4}(-\d{2}){5}-\d{2,3}-\d{2}\.dmp)")))
        << dumps[0];
    struct stat info {};
    ASSERT_EQ(::stat(folder.DumpFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string report = ReadAll(dumps[0]);
    EXPECT_NE(report.find("Signal: 11 (SEGV"), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("rip 0x"), std::string::npos);
    EXPECT_NE(report.find("Memory map:"), std::string::npos);
    // The crashed thread's stack reaches the function that crashed, through the handler.
    const size_t crashed = report.find("(crashed):");
    ASSERT_NE(crashed, std::string::npos) << report.substr(0, 4000);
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
    CrashProgramFolder folder;
    ChildProgram program(folder.Program(), {"wait"}, Environment());
    ASSERT_EQ(program.ReadLine(kLimit), "ready");
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitExit(kLimit), 128 + SIGTERM);
    EXPECT_TRUE(folder.Dumps().empty());
    EXPECT_EQ(folder.LogText("Fatal-").find("Check dump file"), std::string::npos);
}

TEST_F(CrashHandlerOnX, DumpOfAProcessThatIsGoneSaysSoAndFails)
{
    CrashProgramFolder folder;
    ChildProgram gone("true", {}, {});
    const pid_t pid = gone.Pid();
    ASSERT_EQ(gone.WaitExit(kLimit), 0);
    ChildProgram dump(folder.Program(), {"-dump", "-p", std::to_string(pid), "-e", "0x1000", "-t", "1"}, {});
    EXPECT_EQ(dump.WaitExit(kLimit), 1);
    const std::vector<fs::path> dumps = folder.Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_NE(ReadAll(dumps[0]).find("couldn't open process"), std::string::npos) << ReadAll(dumps[0]);
    EXPECT_NE(folder.LogText("Fatal-").find("*** Error *** Check dump file"), std::string::npos);
}

} // namespace
