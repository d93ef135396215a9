/*
 * Starts a program by fork and exec inside the namespaces of a place, watches it through waitpid,
 * and ends it by signalling its process group. Start records the child's pid, which Running and
 * Stop set back to zero once they are done with it, so a later signal cannot reach a reused pid.
 * RunInPlace and OutputInPlace wrap one such process for a single command and share one deadline
 * across its reading and waiting. Leaving their scope stops whatever is still running.
 */
#include "cafe/CafeProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kReapStep = 20ms;
constexpr auto kKillWait = 10s;

// The exit code (128 + the signal), or nothing when the child has not ended in time.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A program ended by SIGTERM (15) gives 143.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The look at the child comes before the clock, so a limit of zero still collects one that
        // has already ended.
        if (done < 0 || std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(kReapStep);
    }
}

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void RunChild(pid_t parent, const CafePlace& place, const CafeCommand& command, int input,
                           int output, int log, std::vector<char*>& argv)
{
    ::setpgid(0, 0);
    // A parent that died before prctl would send no signal, so its pid is compared afterwards. The
    // exit codes tell the failed step: 126 for this one, 125 for the namespaces, 124 for the
    // descriptors and 127 for exec.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(126);
    if ((place.network >= 0 && ::setns(place.network, CLONE_NEWNET) != 0) ||
        (place.hostName >= 0 && ::setns(place.hostName, CLONE_NEWUTS) != 0) ||
        (place.mounts >= 0 && ::setns(place.mounts, CLONE_NEWNS) != 0))
        ::_exit(125);
    if (command.passedFd >= 0 && ::dup2(command.passedFd, 3) != 3)
        ::_exit(124);
    // The copies made by dup2 lack close-on-exec, so they outlive exec while the originals close.
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(log, STDERR_FILENO) < 0)
        ::_exit(124);
    for (const std::string& assignment : command.environment)
        ::putenv(const_cast<char*>(assignment.c_str()));
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

CafeProcess::CafeProcess(std::string name, CafePlace place, CafeCommand command)
    : name_(std::move(name)), place_(place), command_(std::move(command))
{
}

// With no time to wait, a program still running gets SIGTERM and then SIGKILL almost at once.
CafeProcess::~CafeProcess()
{
    (void)Stop(0ms);
}

bool CafeProcess::Start()
{
    if (pid_ != 0 || command_.arguments.empty())
        return false;
    const platform::UniqueFd log(::open(command_.logFile.empty() ? "/dev/null" : command_.logFile.c_str(),
                                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (!log.valid())
        return false;
    // Close-on-exec keeps the test's pipe ends out of the started program; holding its own input's
    // write end, it would never see that input end.
    if (command_.piped && (::pipe2(inputPipe, O_CLOEXEC) != 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0))
        return false;
    // The child's ends close in the test when Start returns, so reading meets the end of output
    // once the program's side is closed.
    platform::UniqueFd childInput(command_.piped ? inputPipe[0] : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    platform::UniqueFd childOutput(command_.piped ? outputPipe[1] : ::dup(log.get()));
    if (command_.piped) {
        input_ = platform::UniqueFd(inputPipe[1]);
        output_ = platform::UniqueFd(outputPipe[0]);
    }
    // Built before the fork because allocating memory is not async-signal-safe. The pointers lead
    // into command_, which outlives the call.
    std::vector<char*> argv;
    for (std::string& word : command_.arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        RunChild(parent, place_, command_, childInput.get(), childOutput.get(), log.get(), argv);
    // Set here too, so that a stop right after the start reaches the whole group.
    ::setpgid(pid, pid);
    pid_ = pid;
    return true;
}

bool CafeProcess::Running()
{
    if (pid_ == 0)
        return false;
    int status = 0;
    // This collects the child, so the code is kept here for ExitCode and a later Stop.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::kill(-pid_, SIGKILL);
        pid_ = 0;
        return false;
    }
    return true;
}

std::optional<int> CafeProcess::Stop(std::chrono::milliseconds limit)
{
    if (pid_ == 0)
        return exitCode_;
    // A piped program sees the end of its input before the signal comes.
    input_.reset();
    ::kill(-pid_, SIGTERM);
    std::optional<int> code = Reap(pid_, limit);
    // Whatever else the program left in its group goes with it.
    ::kill(-pid_, SIGKILL);
    // The code of a killed program is dropped, so the caller can tell a forced end from an orderly
    // one.
    if (!code) {
        (void)Reap(pid_, kKillWait);
    }
    pid_ = 0;
    output_.reset();
    exitCode_ = code;
    return code;
}

bool CafeProcess::WriteLine(const std::string& line)
{
    const std::string bytes = line + "\n";
    size_t written = 0;
    // A pipe may take part of the bytes, so the rest is offered again. Without a pipe nothing is
    // written and the result is false.
    while (input_.valid() && written < bytes.size()) {
        const ssize_t count = ::write(input_.get(), bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return false;
        written += static_cast<size_t>(count);
    }
    return written == bytes.size();
}

std::optional<std::string> CafeProcess::ReadLine(std::chrono::milliseconds limit)
{
    return output_.valid() ? reader_.Read(output_.get(), limit) : std::nullopt;
}

namespace {

// Waits for the started process's end; its exit code, or nothing when it did not end in time.
std::optional<int> WaitEnd(CafeProcess& process, std::chrono::steady_clock::time_point end)
{
    while (process.Running()) {
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(kReapStep);
    }
    return process.ExitCode();
}

std::chrono::milliseconds Left(std::chrono::steady_clock::time_point end)
{
    // Past the deadline this gives zero instead of a negative wait.
    return std::max(
        0ms, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
}

} // namespace

std::optional<int> RunInPlace(const CafePlace& place, CafeCommand command, std::chrono::milliseconds limit)
{
    CafeProcess process(command.arguments.empty() ? "" : command.arguments.front(), place,
                        std::move(command));
    const auto end = std::chrono::steady_clock::now() + limit;
    return process.Start() ? WaitEnd(process, end) : std::nullopt;
}

std::optional<std::vector<std::string>> OutputInPlace(const CafePlace& place, CafeCommand command,
                                                      std::chrono::milliseconds limit)
{
    command.piped = true;
    CafeProcess process(command.arguments.empty() ? "" : command.arguments.front(), place,
                        std::move(command));
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!process.Start())
        return std::nullopt;
    std::vector<std::string> lines;
    // Output is drained before the end is awaited; a program blocked on a full pipe would never
    // exit.
    while (const std::optional<std::string> line = process.ReadLine(Left(end)))
        lines.push_back(*line);
    // An empty result also differs from 0, so a timeout and a failing exit code both discard the
    // lines.
    if (WaitEnd(process, end) != 0)
        return std::nullopt;
    return lines;
}
