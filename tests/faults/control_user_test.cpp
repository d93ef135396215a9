// A local user outside the program's group runs the program's own binary with "-stop" and
// "-start" on a PC where no client program runs: the service refuses both and goes on serving.
// The user is created for the test and removed after it, so the test runs as root only.
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faults/support/BillingClient.h"
#include "faults/support/ServiceProcess.h"

namespace {

using namespace std::chrono_literals;

// Runs the program with its arguments and waits for its exit code (none when it did not start).
std::optional<int> RunTool(const std::vector<std::string>& arguments)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

// A system user without a home and outside every group of the program, gone with the object.
class LocalUser {
public:
    LocalUser() : name_("vtprobe" + std::to_string(::getpid()))
    {
        if (RunTool({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name_}) != 0)
            return;
        if (const passwd* entry = ::getpwnam(name_.c_str())) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
        }
    }
    ~LocalUser()
    {
        if (uid_)
            (void)RunTool({"userdel", name_});
    }
    LocalUser(const LocalUser&) = delete;
    LocalUser& operator=(const LocalUser&) = delete;

    [[nodiscard]] bool Made() const { return uid_.has_value(); }

    // The program with the option as this user, on a PC where no client program runs: in a
    // process namespace with a /proc of its own. The client program that another test runs as
    // root would otherwise stop it at once, since this user cannot see from which folder that
    // client runs. Its exit code (128 + a signal's number), none when it has not ended within
    // the time (it is killed then).
    [[nodiscard]] std::optional<int> Run(const std::string& program, const char* option) const
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            (void)::setpgid(0, 0);
            (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(kNoOwnProcesses);
            // The first child is process 1 of the namespace.
            const pid_t first = ::fork();
            if (first == 0) {
                if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                    ::_exit(kNoOwnProcesses);
                if (::setgroups(0, nullptr) != 0 || ::setgid(*gid_) != 0 || ::setuid(*uid_) != 0)
                    ::_exit(kNoUserSwitch);
                ::execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
                ::_exit(kNoProgram);
            }
            int status = 0;
            if (first < 0 || ::waitpid(first, &status, 0) != first)
                ::_exit(kNoOwnProcesses);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        if (pid < 0)
            return std::nullopt;
        (void)::setpgid(pid, pid);
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(20ms);
        }
        // The group holds the namespace's first process too: its end ends the namespace.
        ::kill(-pid, SIGKILL);
        (void)::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }

private:
    // The exit codes of a run that could not be set up.
    static constexpr int kNoOwnProcesses = 125;
    static constexpr int kNoUserSwitch = 126;
    static constexpr int kNoProgram = 127;

    std::string name_;
    std::optional<uid_t> uid_;
    std::optional<gid_t> gid_;
};

using ControlUser = BillingPortTest;

TEST_F(ControlUser, AUserOutsideTheProgramsGroupCannotStopOrStartTheService)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creating a local user needs root";
    const LocalUser user;
    ASSERT_TRUE(user.Made());
    LoopbackService run;
    ASSERT_TRUE(run.service.Start());
    // The user may run the program's copy, as any local user may run the installed one.
    ASSERT_EQ(::chmod(run.folder.Path().c_str(), 0755), 0);

    for (const char* option : {"-stop", "-start"}) {
        const std::optional<int> exitCode = user.Run(run.folder.Program(), option);
        ASSERT_TRUE(exitCode.has_value()) << option;
        EXPECT_EQ(*exitCode, 1)
            << option << " (0: carried out for the user; 125 to 127: the user's run was not set up)";
        EXPECT_TRUE(run.service.Running()) << option;
        EXPECT_EQ(Ask(LoopbackAddress(2), "checkconnect ").text, "+OK \r\n") << option;
    }
    const std::string log = run.folder.Log();
    EXPECT_NE(log.find("may not control the service"), std::string::npos);
    EXPECT_EQ(log.find("Receive CMD_SERVICES_STOP"), std::string::npos);
    EXPECT_EQ(run.service.Stop(), 0);
}

} // namespace
