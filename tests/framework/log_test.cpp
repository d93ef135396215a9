/*
 * Checks the log writer through the files it leaves on disk: line format, fatal copies, settings,
 * purging and concurrent writes. The fixture points the program path at an empty temporary folder,
 * so settings are read from there and logs land in its Log folder. A test typically writes
 * settings, optionally plants aged files, logs, and reads the day's file back with the time stamp
 * stripped. The path override is shared by the whole process, so TearDown clears it before the
 * folder goes.
 */
#include "framework/Log.h"

#include "platform/LastError.h"
#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the log as if the program were <temporary folder>/Vantrel.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs running at the same time out of each
        // other's folders; what an earlier run may have left is removed next.
        folder_ =
            fs::temp_directory_path() / ("log_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        platform::OverrideExecutablePath((folder_ / "Vantrel").wstring());
    }
    void TearDown() override
    {
        platform::OverrideExecutablePath(L"");
        fs::remove_all(folder_);
    }

    // Each settings text has its own length, so that a rewrite is seen even within one tick
    // of the file system clock.
    void Settings(const std::string& config) const
    {
        std::ofstream(folder_ / "Vantrel.ini", std::ios::binary | std::ios::trunc) << "[Config]\n" << config;
    }
    fs::path LogFolder() const { return folder_ / "Log"; }

    // The content of the one file of the day whose name begins with prefix ("" when none).
    std::string DayFile(const std::string& prefix) const
    {
        // With several matches the content would be that of whichever came last, so more than one
        // is reported as a failure. A missing Log folder gives "" as well, which lets callers
        // check that nothing was written.
        std::string content;
        int found = 0;
        if (fs::exists(LogFolder())) {
            for (const auto& entry : fs::directory_iterator(LogFolder())) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(prefix)) {
                    std::ifstream in(entry.path(), std::ios::binary);
                    std::stringstream text;
                    text << in.rdbuf();
                    content = text.str();
                    ++found;
                }
            }
        }
        EXPECT_LE(found, 1) << prefix;
        return content;
    }

    void MakeFile(const std::string& name, int64_t ageSeconds) const
    {
        fs::create_directories(LogFolder());
        const fs::path path = LogFolder() / name;
        // The stream is a temporary, closed at the end of this statement. The times are set only
        // afterwards, as a later write would make the file new again.
        std::ofstream(path) << "old\r\n";
        const timespec times[2] = {{static_cast<time_t>(std::time(nullptr) - ageSeconds), 0},
                                   {static_cast<time_t>(std::time(nullptr) - ageSeconds), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    fs::path folder_;
};

// Checks the shape only, such as "12:34:56 ", not the ranges: "99:99:99 " passes too. The size is
// tested first, because the digit checks index up to position 7 without a bound of their own.
bool IsTimeStamp(std::string_view text)
{
    auto digits = [&](size_t at) {
        return std::isdigit(static_cast<unsigned char>(text[at])) &&
               std::isdigit(static_cast<unsigned char>(text[at + 1]));
    };
    return text.size() >= 9 && digits(0) && text[2] == ':' && digits(3) && text[5] == ':' && digits(6) &&
           text[8] == ' ';
}

// "HH:MM:SS " then the rest.
std::string WithoutTime(const std::string& line)
{
    EXPECT_TRUE(IsTimeStamp(line)) << line;
    return line.size() >= 9 ? line.substr(9) : line;
}

TEST_F(LogTest, ProgramFolderNameAndSettingsFile)
{
    struct Case {
        const wchar_t* exe;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* settings;
    };
    // Only the last dot of the file name starts the extension: "a.b.c" gives "a.b", and the dot in
    // the folder "v1.2" is left alone.
    for (const Case& c : std::vector<Case>{
             {L"/opt/vantrel/Vantrel", L"/opt/vantrel", L"Vantrel", L"/opt/vantrel/Vantrel.ini"},
             {L"/opt/v1.2/Vantrel", L"/opt/v1.2", L"Vantrel", L"/opt/v1.2/Vantrel.ini"},
             {L"/opt/app/Tool.exe", L"/opt/app", L"Tool", L"/opt/app/Tool.ini"},
             {L"/x/a.b.c", L"/x", L"a.b", L"/x/a.b.ini"},
         }) {
        platform::OverrideExecutablePath(c.exe);
        EXPECT_EQ(GetExeFolder(), c.folder) << c.exe;
        EXPECT_EQ(GetExeBaseName(), c.name) << c.exe;
        EXPECT_EQ(GetLocalSettingsFile(), c.settings) << c.exe;
    }
}

TEST_F(LogTest, CreateFolderMakesMissingParentsAndFailsThroughAFile)
{
    EXPECT_TRUE(CreateFolder((folder_ / "a/b/c/").wstring()));
    EXPECT_TRUE(fs::is_directory(folder_ / "a/b/c"));
    // A folder that is already there counts as success.
    EXPECT_TRUE(CreateFolder((folder_ / "a/b").wstring()));
    EXPECT_TRUE(CreateFolder(folder_.wstring() + L"/\u00e9t\u00e9"));
    // The wide name must reach the disk as UTF-8, where each accented letter takes two bytes.
    EXPECT_TRUE(fs::is_directory(folder_ / "\xc3\xa9t\xc3\xa9"));

    std::ofstream(folder_ / "file") << "x";
    EXPECT_FALSE(CreateFolder((folder_ / "file/sub").wstring()));
    // Something that exists under the name but is a plain file is a failure, unlike an existing
    // folder.
    EXPECT_FALSE(CreateFolder((folder_ / "file").wstring()));
    EXPECT_FALSE(fs::exists(folder_ / "file/sub"));
}

TEST_F(LogTest, GetErrorTextEndsWithALineEnd)
{
    // Error 2 is ENOENT on Linux. An unknown number gives an empty text, without even the line
    // end.
    EXPECT_EQ(GetErrorText(2), L"No such file or directory\r\n");
    EXPECT_EQ(GetErrorText(0x7FFFFFFF), L"");
}

TEST_F(LogTest, LinesWithTheirMarkerReasonAndLineEnd)
{
    Settings("SaveLog=1\n");
    struct Case {
        std::wstring message;
        uint32_t lastError;
        std::string line; // after the time and its blank
        bool fatal;
    };
    // The marker is matched in any case but must be complete: "*** ERROR *" is an ordinary line,
    // with no reason and no fatal copy. Error 0 adds no reason, and an unknown error keeps its
    // number followed by a blank. A line break inside the message becomes one blank, one at the
    // end is not doubled, and 9000 characters are cut to 8191 before the line end.
    const std::vector<Case> cases = {
        {L"*** error *** open disk", 2, "*** error *** open disk reason: 0x2 No such file or directory\n",
         true},
        {L"*** Error *** Check dump file", 0, "*** Error *** Check dump file\n", true},
        {L"*** ERROR *** odd", 0x1234ABCD, "*** ERROR *** odd reason: 0x1234abcd \n", true},
        {L"*** ERROR *", 2, "*** ERROR *\n", false},
        {L"Client anna login", 2, "Client anna login\n", false},
        {L"ends already\n", 0, "ends already\n", false},
        {L"", 0, "\n", false},
        {L"100% %s %d", 0, "100% %s %d\n", false},
        {L"caf\u00e9 \u043f\u0440", 0, "caf\xc3\xa9 \xd0\xbf\xd1\x80\n", false},
        {L"Client Communication Service Startup Error\r\n[PID 7] is using port 2000.", 0,
         "Client Communication Service Startup Error [PID 7] is using port 2000.\n", false},
        {std::wstring(9000, L'a'), 0, std::string(8191, 'a') + "\n", false},
    };
    for (const Case& c : cases) {
        // Each case starts without files, so the day's file holds just its one line.
        fs::remove_all(LogFolder());
        WriteLogText(c.message, c.lastError);
        EXPECT_EQ(WithoutTime(DayFile("Log-")), c.line) << c.line;
        EXPECT_EQ(DayFile("Fatal-"), c.fatal ? DayFile("Log-") : "") << c.line;
    }
}

TEST_F(LogTest, WriteLogTakesTheLastErrorFirstAndLeavesItAsItWas)
{
    Settings("");
    platform::SetLastError(2);
    // Set to a different value than the last error, so the test shows that the reason comes from
    // the last error and that both values survive the call.
    errno = EAGAIN;
    WriteLog(L"*** ERROR *** open %s (%d)", L"Data/Vantrel.db", 7);
    EXPECT_EQ(platform::GetLastError(), 2u);
    EXPECT_EQ(errno, EAGAIN);
    platform::SetLastError(0);
    WriteLog(L"opened %s", L"x");
    const std::string log = DayFile("Log-");
    // The file holds two lines; the first newline divides them. The second message has no marker,
    // so the fatal file must hold the first line alone.
    EXPECT_EQ(WithoutTime(log.substr(0, log.find("\n") + 1)),
              "*** ERROR *** open Data/Vantrel.db (7) reason: 0x2 No such file or directory\n");
    EXPECT_EQ(WithoutTime(log.substr(log.find("\n") + 1)), "opened x\n");
    EXPECT_EQ(WithoutTime(DayFile("Fatal-")),
              "*** ERROR *** open Data/Vantrel.db (7) reason: 0x2 No such file or directory\n");
}

TEST_F(LogTest, SettingsThatTurnLoggingOffWriteAndDeleteNothing)
{
    // The texts are 10, 14 and 25 bytes long and the one after the loop 24, so each rewrite
    // changes the file size.
    for (const char* config : {"SaveLog=0\n", "SaveLogDays=0\n", "SaveLog=1\nSaveLogDays=-1\n"}) {
        fs::remove_all(LogFolder());
        Settings(config);
        WriteLog(L"*** ERROR *** nothing");
        EXPECT_FALSE(fs::exists(LogFolder())) << config;

        // Far older than any limit used here, so it would be deleted if a purge ran while logging
        // is off.
        MakeFile("Log-2000-01-01.txt", 400 * 86400);
        WriteLog(L"nothing");
        EXPECT_TRUE(fs::exists(LogFolder() / "Log-2000-01-01.txt")) << config;
        // Today's file would begin with "Log-2" as well; finding only the old content proves that
        // none was written.
        EXPECT_EQ(DayFile("Log-2"), "old\r\n") << config;
    }
    // A changed settings file is read again.
    Settings("SaveLog=1\nSaveLogDays=1\n");
    WriteLog(L"on again");
    // The same 400-day-old file goes once logging is on with a limit of one day, which also leaves
    // today's file as the only match for the next check.
    EXPECT_FALSE(fs::exists(LogFolder() / "Log-2000-01-01.txt"));
    EXPECT_EQ(WithoutTime(DayFile("Log-")), "on again\n");
}

TEST_F(LogTest, PurgeDeletesLogAndFatalFilesAtOrBeyondTheirDays)
{
    Settings("SaveLogDays=30\n");
    const int64_t days30 = 30 * 86400;
    // Age is taken from the file time, not from a date in the name: "log-old.TXT" has none and
    // still goes, which also shows that prefix and extension match in any case.
    MakeFile("Log-2026-01-01.txt", days30 + 1);
    MakeFile("Fatal-2026-01-01.txt", days30 + 86400);
    MakeFile("log-old.TXT", days30 + 1);
    // A margin of 60 seconds below the limit keeps these files from expiring while the test runs.
    MakeFile("Log-2026-01-02.txt", days30 - 60);
    MakeFile("Fatal-2026-01-02.txt", days30 - 60);
    // However old, a file with another prefix or another extension is not the log's to delete.
    MakeFile("Other.txt", days30 * 10);
    MakeFile("Log-notes.md", days30 * 10);
    fs::create_directories(LogFolder() / "Log-folder.txt");

    WriteLog(L"purge");

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(LogFolder())) {
        left.insert(entry.path().filename().string());
    }
    // Today's file, made by the call above, is named after the local date, so the expected name is
    // built from local time too.
    std::ostringstream today;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    today << std::put_time(&local, "Log-%Y-%m-%d.txt");
    EXPECT_EQ(left, (std::set<std::string>{"Log-2026-01-02.txt", "Fatal-2026-01-02.txt", "Other.txt",
                                           "Log-notes.md", "Log-folder.txt", today.str()}));
}

TEST_F(LogTest, ConcurrentLinesStayWholeAndComplete)
{
    Settings("SaveLog=1\nSaveLogDays=30\n");
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                WriteLog(L"thread %d line %d of a somewhat longer text", t, i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::istringstream log(DayFile("Log-"));
    // Pairs of thread and line number: a line written twice would raise the count but not the size
    // of this set.
    std::set<std::pair<int, int>> seen;
    int count = 0;
    for (std::string text; std::getline(log, text); ++count) {
        int thread = -1;
        int index = -1;
        int end = 0;
        ASSERT_TRUE(IsTimeStamp(text)) << text;
        // The "\r" in the format matches any white space or none. %n stores the length read and is
        // not counted in the result, hence 2.
        ASSERT_EQ(std::sscanf(text.c_str() + 9, "thread %d line %d of a somewhat longer text\r%n", &thread,
                              &index, &end),
                  2)
            << text;
        // If the text after the numbers differed, sscanf would still return 2 but leave end at 0.
        // Comparing the length catches that, and also anything appended from another thread's
        // line.
        ASSERT_EQ(static_cast<size_t>(end) + 9, text.size()) << text;
        seen.emplace(thread, index);
    }
    // Together the two checks prove that all 8000 lines arrived, each exactly once; their order is
    // not checked.
    EXPECT_EQ(count, kThreads * kLines);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

} // namespace
