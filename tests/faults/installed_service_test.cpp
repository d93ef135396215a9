// The program installed into a temporary root (DESTDIR) and run from there as the service manager
// would run it: its start lines, its readiness on a notify socket of the test, the reasons a start
// cannot bill, a second copy, a clean stop on SIGHUP with its backup, and the modes of its files.
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "faults/support/BillingClient.h"
#include "faults/support/ServiceProcess.h"
#include "platform/ProgramPath.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "platform/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

extern "C" char** environ;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs the program with the arguments and extra environment; stdout and stderr into the file.
// The child dies with the test's thread.
pid_t RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& output)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(127);
        for (const std::string& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    return pid;
}

// A datagram socket in the role of the service manager's notify socket.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path)
    {
        fd_ = platform::UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }

    [[nodiscard]] std::string Variable() const { return "NOTIFY_SOCKET=" + path_.string(); }

    // Every message until one holds the text, or the time is up; all of them, joined.
    std::string WaitFor(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        while (received_.find(text) == std::string::npos && Clock::now() < end) {
            pollfd wait{fd_.get(), POLLIN, 0};
            if (::poll(&wait, 1, 100) == 1) {
                char buffer[4096];
                const ssize_t count = ::recv(fd_.get(), buffer, sizeof buffer, 0);
                if (count > 0)
                    received_.append(buffer, static_cast<size_t>(count)).append("\n");
            }
        }
        return received_;
    }

private:
    fs::path path_;
    platform::UniqueFd fd_;
    std::string received_;
};

// An install of the build into a temporary root, as `cmake --install` with DESTDIR makes it. With
// BillingPortTest as the base, the test holds the billing port lock for the service it starts.
template <typename Base> class Installed : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        std::string root = "/tmp/vantrel_destdir.XXXXXX";
        ASSERT_NE(::mkdtemp(root.data()), nullptr);
        root_ = root;
        const pid_t install = RunProgram({CMAKE_COMMAND, "--install", VANTREL_BUILD_DIR, "--prefix", "/opt/vantrel"},
                                  {"DESTDIR=" + root_.string()}, root_ / "install.txt");
        ASSERT_EQ(WaitExit(install, 120s), 0) << ReadText(root_ / "install.txt");
        ASSERT_TRUE(fs::is_regular_file(Program()));
        ASSERT_TRUE(fs::is_regular_file(Folder() / "Language" / "Language.xml"));
        ASSERT_TRUE(fs::is_directory(Folder() / "resources" / "Vantrel" / "dialogs"));
        WriteText(Folder() / "Vantrel.ini", "[Config]\r\nServerBindIP=127.0.0.1\r\n");
    }

    void TearDown() override
    {
        Stop();
        std::error_code ignored;
        if (!root_.empty())
            fs::remove_all(root_, ignored);
    }

    [[nodiscard]] fs::path Folder() const { return root_ / "opt" / "vantrel"; }
    [[nodiscard]] std::string Program() const { return (Folder() / "Vantrel").string(); }
    [[nodiscard]] fs::path Database() const { return Folder() / "Data" / "Vantrel.db"; }
    [[nodiscard]] std::string Output() const { return ReadText(root_ / "service.txt"); }
    [[nodiscard]] std::string Log() const
    {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Folder() / "Log", error))
            if (entry.path().filename().string().starts_with("Log-"))
                text += ReadText(entry.path());
        return text;
    }

    // A second connection to the installed database, keyed with the folder's own settings.
    bool SetConfig(const std::wstring& key, const std::wstring& value) const
    {
        platform::OverrideExecutablePath(platform::FromUtf8(Program()));
        bool done = false;
        try {
            CppSQLite3DB db(5000);
            db.Open(platform::FromUtf8(Database().string()));
            done = db.ConfigUpdate(key, value) == 1;
        } catch (const CppSQLite3Exception& error) {
            ADD_FAILURE() << platform::ToUtf8(error.ErrorMessage());
        }
        platform::OverrideExecutablePath(L"");
        return done;
    }

    [[nodiscard]] bool Running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

    // Starts the service with a new notify socket and waits for its readiness: the messages.
    std::string Start()
    {
        Stop();
        fs::remove(root_ / "service.txt");
        fs::remove(root_ / "notify.sock");
        notify_.emplace(root_ / "notify.sock");
        pid_ = RunProgram({Program(), "-service"}, {notify_->Variable()}, root_ / "service.txt");
        return notify_->WaitFor("READY=1", 30s);
    }

    // The signal, then the exit code (nothing when it did not end within the time).
    std::optional<int> Stop(int signal = SIGTERM)
    {
        if (pid_ <= 0)
            return std::nullopt;
        ::kill(pid_, signal);
        std::optional<int> code = WaitExit(pid_, 60s);
        if (!code) {
            ::kill(pid_, SIGKILL);
            (void)WaitExit(pid_, 10s);
        }
        pid_ = 0;
        return code;
    }

    fs::path root_;
    pid_t pid_ = 0;
    std::optional<NotifySocket> notify_;
};

using InstalledService = Installed<BillingPortTest>;
// The commands that start no service need no billing port.
using InstalledProgram = Installed<::testing::Test>;

TEST_F(InstalledService, StartsFromTheProgramFolderAndTellsWhereEverythingIs)
{
    // A line that is no setting is reported once; the others still count.
    WriteText(Folder() / "Vantrel.ini", "[Config]\r\nServerBindIP=127.0.0.1\r\n\x01\x02 garbage\r\n");
    const std::string notified = Start();
    EXPECT_NE(notified.find("READY=1"), std::string::npos) << notified;
    EXPECT_NE(notified.find("STATUS=Billing on 127.0.0.1 port 2000"), std::string::npos) << notified;

    const std::string output = Output();
    const std::string folder = Folder().string();
    for (const std::string& line : std::vector<std::string>{"Vantrel 0.", "(built ", " in " + folder + ", log " + folder + "/Log/Log-", "Control port 80",
          "(this machine only)", "Database " + folder + "/Data/Vantrel.db; billing on TCP and UDP port 2000"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;

    const std::string warning = "*** WARNING *** " + folder + "/Vantrel.ini line 3 is not a setting";
    const size_t first = output.find(warning);
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << output;

    // A second copy of the same folder ends at once and names the first.
    const pid_t second = RunProgram({Program(), "-service"}, {}, root_ / "second.txt");
    EXPECT_EQ(WaitExit(second, 20s), 1);
    EXPECT_NE(ReadText(root_ / "second.txt").find("already running (pid " + std::to_string(pid_) + ")"),
              std::string::npos)
        << ReadText(root_ / "second.txt");

    // A refused login with a non-Latin account is logged, in UTF-8.
    const std::string pc = LoopbackAddress(41);
    ASSERT_TRUE(Acknowledged(Ask(pc, "updatesysteminfo hostname=PC-41")));
    const std::string account = "\xce\xa9mega-\xd0\x96";
    EXPECT_TRUE(Refused(Ask(pc, "login " + account + "|wrong")));
    EXPECT_NE(Log().find("Member login of " + account + " on PC-41 (" + pc + ") refused: "), std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("wrong"), std::string::npos);
    EXPECT_EQ(Log().find('\r'), std::string::npos);

    // Nothing of the data is readable by other users, and the key is the owner's alone.
    std::vector<fs::path> files = {Database()};
    for (const char* journal : {"-wal", "-shm", "-journal"})
        if (fs::exists(Database().string() + journal))
            files.push_back(Database().string() + journal);
    for (const auto& entry : fs::directory_iterator(Folder() / "Log"))
        files.push_back(entry.path());
    ASSERT_GE(files.size(), 2u);
    for (const fs::path& file : files) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 007, 0u) << file;
    }
    struct stat key {};
    ASSERT_EQ(::stat((Folder() / "RecordsStore.ini").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadText(Folder() / "RecordsStore.ini").find("PW-LANTERNFOXES"), std::string::npos);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(InstalledService, SighupStopsCleanlyWithTheStopBackup)
{
    ASSERT_NE(Start().find("READY=1"), std::string::npos);
    ASSERT_TRUE(SetConfig(L"AutoBackupDB", L"1"));
    const std::optional<int> code = Stop(SIGHUP);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_NE(Log().find("Stop service Vantrel (signal 1)"), std::string::npos) << Log();
    int backups = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder() / "Backup", error)) {
        backups += entry.path().filename().string().starts_with("Vantrel-") ? 1 : 0;
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 007, 0u) << entry.path();
    }
    EXPECT_EQ(backups, 1);
}

TEST_F(InstalledService, AStartThatCannotBillSaysWhyAndLeavesTheDatabaseAlone)
{
    ASSERT_NE(Start().find("READY=1"), std::string::npos);
    ASSERT_EQ(Stop(), 0);
    const std::string settings = ReadText(Folder() / "Vantrel.ini");
    const std::string keyFile = ReadText(Folder() / "RecordsStore.ini");
    const std::string database = ReadText(Database());
    ASSERT_FALSE(database.empty());
    const auto restore = [&] {
        WriteText(Folder() / "Vantrel.ini", settings);
        WriteText(Folder() / "RecordsStore.ini", keyFile);
        ::chmod((Folder() / "RecordsStore.ini").c_str(), 0600);
        fs::remove_all(Folder() / "Backup");
        fs::remove_all(Folder() / "Data");
        fs::create_directories(Folder() / "Data");
        WriteText(Database(), database);
    };
    platform::Socket holder;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string reason; // after "Billing stopped: "
        bool databaseKept;
    };
    const std::vector<Case> cases = {
        {"another program holds the port",
         [&] {
             holder = platform::ListenTcp(*platform::ParseIpv4("127.0.0.1", 2000), true, 4);
             ASSERT_TRUE(holder);
         },
         "port 2000 is in use by ", true},
        {"wrong key",
         [&] {
             WriteText(Folder() / "RecordsStore.ini", "[RecordsStore]\r\nDatabaseKey=not-the-key\r\n");
         },
         Database().string() + " cannot be opened with the DatabaseKey in " + (Folder() / "RecordsStore.ini").string() +
             "; restore the key, or a file from " + (Folder() / "Backup").string() + "/",
         true},
        {"settings file that is no settings file",
         [&] { WriteText(Folder() / "RecordsStore.ini", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)); },
         (Folder() / "RecordsStore.ini").string() + " line 1 is not a setting", true},
        {"bind address that is no address",
         [&] { WriteText(Folder() / "Vantrel.ini", "[Config]\r\nServerBindIP=banana\r\n"); },
         "ServerBindIP=banana in " + (Folder() / "Vantrel.ini").string() + " is not an IPv4 address", true},
        {"bind address of another machine",
         [&] { WriteText(Folder() / "Vantrel.ini", "[Config]\r\nServerBindIP=192.0.2.1\r\n"); },
         "ServerBindIP=192.0.2.1 in " + (Folder() / "Vantrel.ini").string() + " is not an address of this machine",
         true},
        {"empty database while a backup exists",
         [&] {
             fs::create_directories(Folder() / "Backup");
             WriteText(Folder() / "Backup" / "Vantrel-20261224180000.db", database);
             WriteText(Database(), "");
         },
         Database().string() + " is empty; it was set aside as ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        c.arrange();
        const std::string notified = Start();
        EXPECT_NE(notified.find("READY=1\nSTATUS=Billing stopped: " + c.reason), std::string::npos) << notified;
        // One line on stderr with the cause and what to do; the process stays for the console.
        EXPECT_NE(Output().find("*** ERROR *** Billing stopped: " + c.reason), std::string::npos) << Output();
        EXPECT_EQ(Output().find("[PID 0]"), std::string::npos) << Output();
        EXPECT_TRUE(Running());
        EXPECT_EQ(Stop(), 0);
        holder.reset();
        if (c.databaseKept) {
            EXPECT_EQ(ReadText(Database()), database);
        } else {
            EXPECT_FALSE(fs::exists(Database()));
            EXPECT_EQ(ReadText(Folder() / "Backup" / "Vantrel-20261224180000.db"), database);
        }
    }
}

TEST_F(InstalledService, AReadOnlyProgramFolderIsReportedAndChangesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only mount needs root";
    ASSERT_NE(Start().find("READY=1"), std::string::npos);
    ASSERT_EQ(Stop(), 0);
    const std::string database = ReadText(Database());
    // In a mount namespace of the test's own, the program folder mounted read-only on itself.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(Folder().c_str(), Folder().c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, Folder().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const std::string notified = Start();
    const std::string reason = "Billing stopped: " + (Folder() / "Data").string() + " is not writable (";
    EXPECT_NE(notified.find("STATUS=" + reason), std::string::npos) << notified;
    EXPECT_NE(Output().find("*** ERROR *** " + reason), std::string::npos) << Output();
    EXPECT_TRUE(Running());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(::umount2(Folder().c_str(), MNT_DETACH), 0);
    EXPECT_EQ(ReadText(Database()), database);
}

TEST_F(InstalledProgram, CommandLineOptionsAnswerOnTheTerminal)
{
    struct Case {
        const char* option;
        int exitCode;
        const char* text; // once in the output
    };
    // The service does not run: the service commands say so once, with what to do.
    const Case cases[] = {
        {"--version", 0, "Vantrel 0.1.0 (built "},
        {"--help", 0, "-uninstall: uninstall program"},
        {"-h", 0, "-stop: stop service"},
        {"-bogus", 2, "Unknown option \"-bogus\"; \"Vantrel /?\" lists the options."},
        {"-stop", 1, "The Vantrel service does not run; start it with"},
        {"-start", 1, "The Vantrel service does not run; start it with"},
    };
    std::vector<pid_t> commands;
    for (const Case& c : cases)
        commands.push_back(RunProgram({Program(), c.option}, {}, root_ / (std::string("out") + c.option)));
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(cases[i].option);
        EXPECT_EQ(WaitExit(commands[i], 60s), cases[i].exitCode);
        const std::string output = ReadText(root_ / (std::string("out") + cases[i].option));
        const size_t first = output.find(cases[i].text);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(cases[i].text, first + 1), std::string::npos) << output;
        EXPECT_LE(std::count(output.begin(), output.end(), '\n'), 5) << output; // the usage has five lines
    }
    // No flood of log lines for the commands that found no service.
    const std::string log = Log();
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 200) << log;
}

// A local user of its own, created for the test and removed with it.
class LocalUser {
public:
    LocalUser() : name_("vtest" + std::to_string(::getpid()))
    {
        const pid_t add = RunProgram({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name_},
                                     {}, "/dev/null");
        if (WaitExit(add, 60s) != 0)
            return;
        if (const passwd* entry = ::getpwnam(name_.c_str())) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
        }
    }
    ~LocalUser()
    {
        if (uid_ != 0)
            (void)WaitExit(RunProgram({"/usr/sbin/userdel", name_}, {}, "/dev/null"), 60s);
    }
    LocalUser(const LocalUser&) = delete;
    LocalUser& operator=(const LocalUser&) = delete;

    [[nodiscard]] bool Made() const { return uid_ != 0; }

    // The errno of opening the file for reading as this user; 0 when it opened.
    [[nodiscard]] int OpenError(const fs::path& file) const
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)
                ::_exit(254);
            const int fd = ::open(file.c_str(), O_RDONLY);
            ::_exit(fd >= 0 ? 0 : errno);
        }
        return WaitExit(pid, 30s).value_or(255);
    }

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

TEST_F(InstalledService, AnotherLocalUserCanReadNeitherTheDatabaseNorTheLogs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creating a local user needs root";
    ASSERT_NE(Start().find("READY=1"), std::string::npos);
    ASSERT_TRUE(SetConfig(L"AutoBackupDB", L"1"));
    ASSERT_EQ(Stop(), 0);
    // Every folder on the way is open to the user, so only the files' own modes can keep it out.
    for (const fs::path& folder : {root_, root_ / "opt", Folder()})
        ::chmod(folder.c_str(), 0755);
    const LocalUser user;
    ASSERT_TRUE(user.Made());
    ASSERT_EQ(user.OpenError(Folder() / "Language" / "Language.xml"), 0);
    std::vector<fs::path> secrets = {Database(), Folder() / "RecordsStore.ini"};
    for (const char* folder : {"Log", "Backup"})
        for (const auto& entry : fs::directory_iterator(Folder() / folder))
            secrets.push_back(entry.path());
    ASSERT_GE(secrets.size(), 4u);
    for (const fs::path& file : secrets)
        EXPECT_EQ(user.OpenError(file), EACCES) << file;
}

} // namespace
