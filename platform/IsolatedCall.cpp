/*
 * Forks and execs a program, collects its standard output through a pipe and reaps it before
 * returning. A second pipe, closed by a successful exec, tells a program that runs from one that
 * could not be started. The read loop and the wait for the exit share one deadline. A run that
 * ends any other way than by the program's own exit is killed if need be, and its output is
 * dropped.
 */
#include "platform/IsolatedCall.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace platform {
namespace {

// A signal handled in the caller can interrupt waitpid, so EINTR starts it again; giving up there
// would leave the child a zombie.
int WaitForChild(pid_t pid, int& status)
{
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// The descriptor as the child's standard one; dup2 onto itself would keep its close-on-exec flag.
int PlaceAs(int fd, int standard)
{
    return fd == standard ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, standard);
}

// In the forked child only async-signal-safe calls until the program runs: a failed start is
// told through the status pipe, which the exec closes.
[[noreturn]] void ExecChild(char* const* argv, int input, int output, int status)
{
    // The signal mask survives an exec, so signals blocked in the calling thread would stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored SIGPIPE would stay ignored in the program.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    // The descriptors from 3 up are marked close-on-exec rather than closed, because the status
    // pipe must stay writable in case execv fails.
    if (PlaceAs(input, STDIN_FILENO) >= 0 && PlaceAs(output, STDOUT_FILENO) >= 0) {
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv);
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(status, &error, sizeof error);
    ::_exit(127);
}

// True when the child reached its program; the status pipe closes with the exec.
bool ProgramStarted(int status)
{
    // An exec that worked closes the last write end with nothing written, so read gives 0. A
    // failed start delivers the errno value, so got is sizeof(int) and the answer is false.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(status, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

} // namespace

IsolatedResult RunIsolated(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                           size_t maxBytes)
{
    IsolatedResult result;
    if (arguments.empty() || !arguments[0].starts_with('/'))
        return result;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer. The pointers borrow from the
    // caller's strings, which outlive the fork.
    argv.push_back(nullptr);
    int ends[2];
    int statusEnds[2];
    const UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!input.valid() || ::pipe2(ends, O_CLOEXEC) != 0)
        return result;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    if (::pipe2(statusEnds, O_CLOEXEC) != 0)
        return result;
    UniqueFd statusRead(statusEnds[0]);
    UniqueFd statusWrite(statusEnds[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0)
        ExecChild(argv.data(), input.get(), writeEnd.get(), statusWrite.get());
    // The parent's write ends must be closed before reading: while one is open, neither pipe
    // reports its end, and ProgramStarted would block.
    writeEnd.reset();
    statusWrite.reset();
    if (!ProgramStarted(statusRead.get())) {
        int status = 0;
        (void)WaitForChild(pid, status);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    result.end = IsolatedResult::End::Exited;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked before each poll, so a program that keeps writing small pieces cannot stretch
        // its time.
        if (left.count() <= 0) {
            result.end = IsolatedResult::End::TimedOut;
            break;
        }
        pollfd entry{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            result.end = IsolatedResult::End::Crashed;
            break;
        }
        if (ready == 0)
            continue;
        std::array<char, 65536> chunk;
        const ssize_t got = ::read(readEnd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Checked before appending, so output never grows past the limit. With maxBytes 100000 and
        // two chunks of 65536, the first is kept and the second would make 131072: TooLarge.
        // Exactly maxBytes is still accepted.
        if (result.output.size() + static_cast<size_t>(got) > maxBytes) {
            result.end = IsolatedResult::End::TooLarge;
            break;
        }
        result.output.append(chunk.data(), static_cast<size_t>(got));
    }
    // Its output closed: the program ends now, or is ended at the deadline.
    if (result.end == IsolatedResult::End::Exited) {
        // A pidfd turns readable when its process ends, which gives the wait a time limit that
        // waitpid lacks.
        const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        const auto left = std::max<std::chrono::milliseconds::rep>(
            0,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        pollfd entry{process.get(), POLLIN, 0};
        int ready = 0;
        do {
            ready = process.valid() ? ::poll(&entry, 1, static_cast<int>(left)) : 1;
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            result.end = IsolatedResult::End::TimedOut;
    }
    // Kill before the wait, or the wait could last as long as the program does. The child is not
    // reaped yet, so its pid cannot have passed to another process.
    if (result.end != IsolatedResult::End::Exited)
        ::kill(pid, SIGKILL);
    int status = 0;
    if (WaitForChild(pid, status) != pid) {
        result.end = IsolatedResult::End::Crashed;
    } else if (result.end == IsolatedResult::End::Exited) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else
            result.end = IsolatedResult::End::Crashed;
    }
    if (result.end != IsolatedResult::End::Exited)
        result.output.clear();
    return result;
}

} // namespace platform
