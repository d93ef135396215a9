/*
 * Runs other programs as child processes and collects their exit codes or output. StartProgram,
 * RunForOutput and RunPiped share Spawn, which checks the arguments, adds the closing file actions
 * after those of its caller and calls posix_spawn or posix_spawnp. StartProgramAsUser forks
 * instead, because the child has to change its user before it executes the program, and learns of
 * a failure through a pipe. Once started, a child is reaped by a wait in the calling function or
 * by a detached thread. SplitCommandLine is separate and turns a Windows style command line into
 * arguments.
 */
#include "platform/Process.h"

#include "platform/BoundedRead.h"
#include "platform/CancelMark.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"
#include "platform/TextPieces.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr size_t kMaxEnvironmentBytes = 1024 * 1024;
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// Narrow copies of the arguments and the NULL-terminated pointer array execve wants.
class ArgumentVector {
public:
    // The pointers are taken only after all texts are in place, as a growing vector could move the
    // strings and leave earlier pointers dangling.
    explicit ArgumentVector(const std::vector<std::string>& texts) : texts_(texts)
    {
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    // A copy would hold pointers into the strings of the object it was copied from.
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;
    char* const* get() const { return pointers_.data(); }
    const char* first() const { return pointers_[0]; }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

std::vector<std::string> ToUtf8All(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const std::wstring& text : texts)
        result.push_back(ToUtf8(text));
    return result;
}

// An argument with a NUL byte cannot reach the program intact: such a start is refused.
bool ValidArguments(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return false;
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos)
            return false;
    }
    return true;
}

// A program ended by a signal gets 128 plus the signal number, as in a shell: SIGKILL (9) gives
// 137. A status that is neither an exit nor a signal gives -1.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Blocks until the child ends and reaps it. An interrupted wait is repeated; any other error, such
// as a child already reaped, gives -1.
int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitCodeOf(status);
}

// Someone must wait for a child or it remains a zombie, so a detached thread does it while the
// caller goes on. The exit code is dropped.
void ReapInBackground(pid_t pid)
{
    try {
        std::thread([pid] { WaitForExit(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program runs all the same and stays a zombie once it ends.
    }
}

// Spawn attributes shared by every start: an empty signal mask and default handling of every
// signal the caller may ignore (a service ignores SIGPIPE and blocks its stop signals).
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&attributes_);
        sigset_t mask;
        sigemptyset(&mask);
        ::posix_spawnattr_setsigmask(&attributes_, &mask);
        sigset_t defaults;
        sigfillset(&defaults);
        // The action of these two signals cannot be changed, so they are left out of the set.
        sigdelset(&defaults, SIGKILL);
        sigdelset(&defaults, SIGSTOP);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    // The program leads a process group of its own, so that it can be ended with its children.
    void SetOwnProcessGroup()
    {
        ::posix_spawnattr_setpgroup(&attributes_, 0);
        ::posix_spawnattr_setflags(&attributes_,
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Owns the list of descriptor and folder changes made in the child before the program is executed.
// They run in the order they were added, which Spawn relies on.
class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The number and the path below belong together: the child executes whatever file is open as this
// descriptor.
constexpr int kProgramDescriptor = 3;
constexpr const char* kProgramDescriptorPath = "/proc/self/fd/3";

// Spawns with the caller's environment; the file actions end by closing every descriptor
// above standard error (above the program's descriptor when one is run).
std::optional<pid_t> Spawn(const std::vector<std::wstring>& arguments, const std::wstring& workingFolder,
                           FileActions& actions, int programFd = -1, bool ownProcessGroup = false)
{
    const std::vector<std::string> narrow = ToUtf8All(arguments);
    if (!ValidArguments(narrow)) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    const std::string folder = ToUtf8(workingFolder);
    if (folder.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return std::nullopt;
    }
    // The change of folder takes place in the child only. An empty folder keeps the caller's.
    if (!folder.empty() && ::posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str()) != 0)
        return std::nullopt;
    // dup2 onto itself would keep the close-on-exec flag: such a descriptor moves first.
    UniqueFd moved;
    if (programFd == kProgramDescriptor) {
        // The copy gets the lowest free number from 4 up, so the dup2 below has two different
        // descriptors and clears close-on-exec on its target. The moved copy stays open until the
        // spawn call has returned.
        moved = UniqueFd(::fcntl(programFd, F_DUPFD_CLOEXEC, kProgramDescriptor + 1));
        if (!moved.valid()) {
            SetLastErrorFromErrno();
            return std::nullopt;
        }
        programFd = moved.get();
    }
    if (programFd >= 0 && ::posix_spawn_file_actions_adddup2(actions.get(), programFd, kProgramDescriptor) != 0)
        return std::nullopt;
    // Closing comes last because the dup2 actions still need their sources, which may lie above
    // the limit. With a program descriptor closing starts at 4, so that descriptor 3 survives;
    // otherwise it starts at 3.
    const int firstClosed = programFd >= 0 ? kProgramDescriptor + 1 : 3;
    if (::posix_spawn_file_actions_addclosefrom_np(actions.get(), firstClosed) != 0)
        return std::nullopt;
    const ArgumentVector argv(narrow);
    SpawnAttributes attributes;
    if (ownProcessGroup)
        attributes.SetOwnProcessGroup();
    pid_t pid = 0;
    // With a descriptor, the file comes from descriptor 3 and the first argument is only the name
    // the program sees. Without one, posix_spawnp takes the first argument as the program and
    // searches PATH if it has no slash.
    const int error = programFd >= 0
                          ? ::posix_spawn(&pid, kProgramDescriptorPath, actions.get(), attributes.get(), argv.get(),
                                          environ)
                          : ::posix_spawnp(&pid, argv.first(), actions.get(), attributes.get(), argv.get(), environ);
    // The posix_spawn functions return the error number instead of setting errno.
    if (error != 0) {
        SetLastError(static_cast<uint32_t>(error));
        return std::nullopt;
    }
    return pid;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// How long a process group may take to end after SIGTERM before SIGKILL follows.
constexpr std::chrono::seconds kEndGrace{2};
// How long RunPiped reads on after the program's exit, when a child of it may still hold the
// output open. Each chunk that arrives starts the time anew.
constexpr std::chrono::seconds kOutputAfterExit{1};

// Never negative, because poll takes a negative time as waiting without limit. Fractions are cut
// off: 0.9 ms left gives 0.
std::chrono::milliseconds Until(std::chrono::steady_clock::time_point end)
{
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      end - std::chrono::steady_clock::now()));
}

// True as soon as poll reports anything for the descriptor, a hang-up or error included; false on
// timeout or when poll itself fails.
bool WaitReadable(int fd, std::chrono::milliseconds time)
{
    pollfd entry{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(time.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Ends the program's process group (never pids below 2), then waits for the program.
int EndProcessGroup(pid_t pid, int processFd)
{
    // A pid of 1 would turn into kill(-1), which addresses every process the caller may signal,
    // and 0 would address the caller's own group.
    if (pid > 1) {
        ::kill(-pid, SIGTERM);
        // Without a process descriptor the end cannot be waited for here, so SIGKILL follows
        // SIGTERM at once.
        if (processFd < 0 || !WaitReadable(processFd, kEndGrace))
            ::kill(-pid, SIGKILL);
    }
    // Reaping comes after the signals: until then the pid cannot be given to another process, so
    // the group signalled is still the program's.
    WaitForExit(pid);
    // The fixed code RunPiped reports for a program it had to stop.
    return 1;
}

// The block has the form of /proc/PID/environ, entries separated by NUL bytes. Asked for PATH, the
// entry PATH=/bin gives /bin, while PATHEXT=x does not match since the character after the name is
// not an equals sign. An entry with nothing after the sign gives an empty value, which differs
// from no value.
std::optional<std::string> EnvironmentValue(std::string_view block, std::string_view name)
{
    std::optional<std::string> value;
    ForEachPiece(block, '\0', [&](std::string_view entry) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            value = entry.substr(name.size() + 1);
        return !value;
    });
    return value;
}

// The program file for execve: a path as given, a bare name looked up in the PATH given.
std::optional<std::string> ResolveProgram(const std::string& program, std::string_view searchPath)
{
    // A path is not checked here; execve reports it if it cannot be run. A relative one is looked
    // up from the folder the child has changed to.
    if (program.find('/') != std::string::npos)
        return program;
    std::optional<std::string> found;
    ForEachPiece(searchPath, ':', [&](std::string_view folder) {
        // An empty entry in PATH stands for the current folder. The folder /usr/bin and the
        // program ls give /usr/bin/ls.
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            found = candidate;
        return !found;
    });
    return found;
}

// What the forked child needs to know about the user. It is looked up before the fork because the
// account functions are not async-signal-safe.
struct UserAccount {
    std::string name;
    std::string home;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

std::optional<UserAccount> LookUpUser(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // An unknown user is no error for getpwuid_r: it returns 0 and leaves found null. Both cases
    // are reported as ENOENT.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        SetLastError(ENOENT);
        return std::nullopt;
    }
    // The strings in the entry point into the local buffer, so they are copied before it goes
    // away.
    UserAccount account{found->pw_name, found->pw_dir ? found->pw_dir : "/", found->pw_gid, {}};
    int count = 64;
    for (int attempt = 0; attempt < 4; ++attempt) {
        account.groups.resize(static_cast<size_t>(count));
        int wanted = count;
        // When the array is too small, getgrouplist returns -1 and puts the number needed into
        // wanted. With 100 groups the first try with 64 fails, the second has room for max(100,
        // 256) = 256 and succeeds, and the list is cut to 100.
        if (::getgrouplist(account.name.c_str(), account.gid, account.groups.data(), &wanted) >= 0) {
            account.groups.resize(static_cast<size_t>(wanted));
            return account;
        }
        count = std::max(wanted, count * 4);
    }
    // After four failed tries the user's primary group alone is used.
    account.groups.assign(1, account.gid);
    return account;
}

// In the forked child only async-signal-safe calls: everything else was prepared before fork.
[[noreturn]] void BecomeUserAndExec(const UserAccount& account, uid_t uid, bool switchUser, const char* program,
                                    char* const* argv, char* const* envp, int errorPipe)
{
    // The order matters: setgroups and setgid need the privilege that setuid gives up, so the user
    // changes last. If a step fails, the child reports errno and exits rather than run the program
    // with the wrong identity.
    if (switchUser && (::setgroups(account.groups.size(), account.groups.data()) != 0 ||
                       ::setgid(account.gid) != 0 || ::setuid(uid) != 0)) {
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(errorPipe, &error, sizeof error);
        ::_exit(127);
    }
    // Done after the switch, so the user's own rights decide whether the home folder can be
    // entered.
    if (::chdir(account.home.c_str()) != 0 && ::chdir("/") != 0) {
        // Stay where we are: the folder does not decide whether the program may run.
    }
    ::setsid();
    // A blocked signal stays blocked across execve, so the mask is emptied for the new program.
    sigset_t mask;
    sigemptyset(&mask);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    // Execve resets caught signals by itself but keeps ignored ones ignored, hence the explicit
    // default for each. Numbers that sigaction refuses are passed over.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &action, nullptr);
    }
    // Everything above standard error goes, except the pipe that reports a failed exec.
    if (errorPipe > 3)
        ::close_range(3, static_cast<unsigned>(errorPipe - 1), 0);
    ::close_range(static_cast<unsigned>(errorPipe + 1), ~0U, 0);
    ::execve(program, argv, envp);
    // Reached only when execve failed, since on success it does not return.
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

} // namespace

StartResult StartProgram(const std::vector<std::wstring>& arguments, const StartOptions& options)
{
    StartResult result;
    FileActions actions;
    const std::optional<pid_t> pid = Spawn(arguments, options.workingFolder, actions, options.programFd);
    if (!pid)
        return result;
    result.started = true;
    result.pid = *pid;
    // Only a waiting start fills in the exit code. Otherwise the caller gets the pid and a
    // background thread does the reaping.
    if (options.wait)
        result.exitCode = WaitForExit(*pid);
    else
        ReapInBackground(*pid);
    return result;
}

// The program reads from /dev/null, its standard output goes into a pipe and its standard error is
// the caller's. The result is the output of a program that ended with code 0 before the deadline;
// in all other cases it is nothing. One deadline covers both the reading and the wait for the
// exit.
std::optional<std::string> RunForOutput(const std::vector<std::wstring>& arguments, std::chrono::milliseconds timeout,
                                        size_t maxBytes)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        return std::nullopt;
    }
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1);
    const std::optional<pid_t> pid = Spawn(arguments, L"", actions);
    // Our copy of the write end must go, or the read below would never see the end of the output.
    writeEnd.reset();
    if (!pid)
        return std::nullopt;

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        std::array<char, 4096> chunk;
        const ssize_t got = ::read(readEnd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Only a read of 0 bytes means that the output was closed. The other ways out of the
            // loop leave ended false, and the program is killed below.
            ended = got == 0;
            break;
        }
        // Output beyond maxBytes is read and dropped, so that the program does not block on a full
        // pipe. With a limit of 10, 8 bytes held and 5 read, 2 are appended.
        output.append(chunk.data(), std::min(static_cast<size_t>(got), maxBytes - std::min(maxBytes, output.size())));
    }
    if (!ended) {
        ::kill(*pid, SIGKILL);
        WaitForExit(*pid);
        SetLastError(ETIMEDOUT);
        return std::nullopt;
    }
    // Standard output closed: the program ends now, or it closed its output and is killed.
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(*pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (waited != *pid) {
        ::kill(*pid, SIGKILL);
        WaitForExit(*pid);
        SetLastError(ETIMEDOUT);
        return std::nullopt;
    }
    // A failing program gives no output, and the last error is not set for it.
    if (ExitCodeOf(status) != 0)
        return std::nullopt;
    return output;
}

// One loop sends the input, reads the output and watches for exit, cancellation and timeout.
// Sending all the input first could deadlock with a program that waits for its full output pipe to
// be emptied. Standard output and standard error share one pipe, so they arrive mixed.
PipedRunResult RunPiped(const std::vector<std::wstring>& arguments, const PipedRunOptions& options)
{
    PipedRunResult result;
    // Already cancelled: nothing is started, and the exit code is the same 1 that a stopped
    // program gets.
    if (options.cancel && options.cancel->IsSet()) {
        result.end = PipedRunResult::End::Cancelled;
        result.exitCode = 1;
        return result;
    }
    int outputEnds[2];
    if (::pipe2(outputEnds, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        result.pipeFailed = 1;
        return result;
    }
    UniqueFd output(outputEnds[0]);
    UniqueFd childOutput(outputEnds[1]);
    // A socket for the input, so that a program that closed it costs a send error, not SIGPIPE.
    int inputEnds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputEnds) != 0) {
        SetLastErrorFromErrno();
        // Tells the caller which channel could not be made: 1 is the output pipe, 2 the input
        // socket.
        result.pipeFailed = 2;
        return result;
    }
    UniqueFd input(inputEnds[1]);
    UniqueFd childInput(inputEnds[0]);
    FileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), childInput.get(), 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), childOutput.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), childOutput.get(), 2);
    const std::optional<pid_t> pid = Spawn(arguments, options.workingFolder, actions, -1, true);
    // The child has its own copies now. Keeping ours would hide the end of the output and the
    // program's closing of its input.
    childOutput.reset();
    childInput.reset();
    if (!pid)
        return result;
    // A process descriptor becomes readable when the process ends, so poll wakes up for it. If the
    // call fails, the loop checks for the exit at short intervals instead.
    const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    ::fcntl(output.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(input.get(), F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // With no input to send, closing at once lets the program see the end of its input.
    if (options.input.empty())
        input.reset();

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    auto outputDeadline = deadline;
    bool exited = false;
    enum class Stop { None, Cancel, Time } stop = Stop::None;
    // Goes on until the output is closed and the program has exited; either may happen first.
    while (output.valid() || !exited) {
        if (options.cancel && options.cancel->IsSet()) {
            stop = Stop::Cancel;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!exited && now >= deadline) {
            stop = Stop::Time;
            break;
        }
        // Something else still holds the output open but has been quiet for the grace time. The
        // run counts as exited with what was read.
        if (exited && now >= outputDeadline)
            break;
        std::array<pollfd, 4> entries{};
        size_t count = 0;
        // Descriptors of -1 are left out, so entries holds just the open ones, four at most.
        const auto watch = [&](int fd, short events) {
            if (fd >= 0)
                entries[count++] = pollfd{fd, events, 0};
        };
        watch(output.get(), POLLIN);
        watch(input.get(), POLLOUT);
        watch(options.cancel ? options.cancel->fd() : -1, POLLIN);
        watch(exited ? -1 : process.get(), POLLIN);
        // The wait is capped at 60000 ms, or at 50 ms while the program runs without a process
        // descriptor to announce its exit. With ten minutes left, 600000 becomes 60000, and the
        // loop simply turns again.
        const int waitMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(
            Until(exited ? outputDeadline : deadline).count(), process.valid() || exited ? 60000 : 50));
        // The poll only ends the wait; its events are not examined. Each turn tries reading,
        // sending and reaping without blocking, which also suits a poll that was interrupted.
        if (::poll(entries.data(), count, waitMs) < 0 && errno != EINTR)
            break;
        if (output.valid()) {
            std::array<char, 40960> chunk;
            const ssize_t got = ::read(output.get(), chunk.data(), chunk.size());
            if (got == 0) {
                output.reset();
            } else if (got > 0) {
                // Room left under maxOutput, 0 once it is reached. The surplus is still read, so
                // that the program can go on writing.
                const size_t room = options.maxOutput - std::min(options.maxOutput, result.output.size());
                result.output.append(chunk.data(), std::min(room, static_cast<size_t>(got)));
                if (exited)
                    outputDeadline = std::chrono::steady_clock::now() + kOutputAfterExit;
            }
        }
        if (input.valid()) {
            // A socket may take only part of the data, so written marks where the next send
            // continues. MSG_NOSIGNAL turns the SIGPIPE of a closed peer into an error.
            const ssize_t sent = ::send(input.get(), options.input.data() + written,
                                        options.input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                written += static_cast<size_t>(sent);
            // Closing tells the program that its input has ended. It happens when everything is
            // sent or on a lasting error; a full socket buffer (EAGAIN) is tried again next turn.
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size())
                input.reset();
        }
        if (!exited) {
            int status = 0;
            // With WNOHANG the call returns 0 while the program runs. Success reaps it, so from
            // here on its pid must not be signalled.
            if (::waitpid(*pid, &status, WNOHANG) == *pid) {
                exited = true;
                result.exitCode = ExitCodeOf(status);
                outputDeadline = std::chrono::steady_clock::now() + kOutputAfterExit;
                input.reset();
            }
        }
    }
    if (stop != Stop::None) {
        result.end = stop == Stop::Cancel ? PipedRunResult::End::Cancelled : PipedRunResult::End::TimedOut;
        // A cancellation can come after the exit, while leftover output is being read. The program
        // is then already reaped, so its own exit code stays and no signal is sent.
        result.exitCode = exited ? result.exitCode : EndProcessGroup(*pid, process.get());
        return result;
    }
    result.end = PipedRunResult::End::Exited;
    return result;
}

// Follows the Windows conventions: the first word has rules of its own, and in the others
// backslashes are special only before a quote. A blank or empty line gives no arguments.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line)
{
    std::vector<std::wstring> arguments;
    size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size())
        return arguments;

    // The program: quotes group, backslashes are path separators.
    std::wstring program;
    if (line[pos] == L'"') {
        // Without a closing quote the program extends to the end of the line.
        const size_t close = line.find(L'"', pos + 1);
        const size_t end = close == std::wstring_view::npos ? line.size() : close;
        program = line.substr(pos + 1, end - pos - 1);
        pos = close == std::wstring_view::npos ? line.size() : close + 1;
    } else {
        while (pos < line.size() && !IsBlank(line[pos]))
            program += line[pos++];
    }
    arguments.push_back(std::move(program));

    for (;;) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        std::wstring argument;
        bool quoted = false;
        while (pos < line.size() && (quoted || !IsBlank(line[pos]))) {
            if (line[pos] == L'\\') {
                size_t count = 0;
                while (pos < line.size() && line[pos] == L'\\') {
                    ++count;
                    ++pos;
                }
                if (pos < line.size() && line[pos] == L'"') {
                    // Before a quote each pair of backslashes stands for one. Three and a quote
                    // give one backslash and a literal quote; two and a quote give one backslash,
                    // and the quote is left for the next turn, where it opens or closes quoting.
                    argument.append(count / 2, L'\\');
                    if (count % 2 == 1) {
                        argument += L'"';
                        ++pos;
                    }
                } else {
                    // Not followed by a quote, backslashes stand for themselves, as in a path.
                    argument.append(count, L'\\');
                }
            } else if (line[pos] == L'"') {
                // Inside quotes a doubled quote is one literal quote and the quoting goes on:
                // "a""b" gives a"b.
                if (quoted && pos + 1 < line.size() && line[pos + 1] == L'"') {
                    argument += L'"';
                    pos += 2;
                } else {
                    quoted = !quoted;
                    ++pos;
                }
            } else {
                argument += line[pos++];
            }
        }
        // Added even when empty, so that "" yields an empty argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Passes on only the variables listed here. The session leader's value comes first, even an empty
// one, then the fallback; DISPLAY and XAUTHORITY have none and are left out. For uid 1000 the
// fallbacks include /run/user/1000 and unix:path=/run/user/1000/bus.
std::vector<std::string> SessionEnvironment(std::string_view leaderEnvironment, uid_t uid, const std::string& userName,
                                            const std::string& home)
{
    const std::string runtime = "/run/user/" + std::to_string(uid);
    struct Entry {
        const char* name;
        std::string fallback;
    };
    const Entry entries[] = {{"DISPLAY", ""},
                             {"XAUTHORITY", ""},
                             {"XDG_RUNTIME_DIR", runtime},
                             {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus"},
                             {"HOME", home},
                             {"USER", userName},
                             {"PATH", kDefaultPath}};
    std::vector<std::string> environment;
    for (const Entry& entry : entries) {
        const std::optional<std::string> value = EnvironmentValue(leaderEnvironment, entry.name);
        if (value)
            environment.push_back(std::string(entry.name) + "=" + *value);
        else if (!entry.fallback.empty())
            environment.push_back(std::string(entry.name) + "=" + entry.fallback);
    }
    return environment;
}

// Account, environment, program file and pointer arrays are all prepared before the fork, where
// allocating is still allowed. Success means that the program was really executed, not merely that
// the fork worked; its exit code is not collected.
StartResult StartProgramAsUser(const std::vector<std::wstring>& arguments, uid_t uid, pid_t sessionLeader)
{
    StartResult result;
    const std::vector<std::string> narrow = ToUtf8All(arguments);
    if (!ValidArguments(narrow) || sessionLeader <= 0) {
        SetLastError(EINVAL);
        return result;
    }
    const std::optional<UserAccount> account = LookUpUser(uid);
    if (!account)
        return result;
    // An environment that cannot be read counts as empty, which leaves the fallbacks and the
    // default PATH.
    const std::string leaderEnvironment =
        ReadFileBounded("/proc/" + std::to_string(sessionLeader) + "/environ", kMaxEnvironmentBytes).value_or("");
    const std::vector<std::string> environment = SessionEnvironment(leaderEnvironment, uid, account->name, account->home);
    const std::optional<std::string> program =
        ResolveProgram(narrow[0], EnvironmentValue(leaderEnvironment, "PATH").value_or(kDefaultPath));
    if (!program) {
        SetLastError(ENOENT);
        return result;
    }
    const ArgumentVector argv(narrow);
    const ArgumentVector envp(environment);
    // Root switches to the user; anyone else can only start programs as themselves.
    const bool switchUser = ::geteuid() == 0 || uid != ::geteuid();

    int pipeEnds[2];
    // Close-on-exec makes the pipe report success: a successful execve closes the child's write
    // end without a word.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        return result;
    }
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        SetLastErrorFromErrno();
        return result;
    }
    if (pid == 0)
        BecomeUserAndExec(*account, uid, switchUser, program->c_str(), argv.get(), envp.get(), writeEnd.get());
    // With our own write end still open, the read below would wait forever after a successful
    // start.
    writeEnd.reset();

    // The pipe closes on a successful exec; a failed one sends its errno first.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(readEnd.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    // A whole error number means that the child failed before running the program and is exiting,
    // so it is reaped here at once.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        WaitForExit(pid);
        SetLastError(static_cast<uint32_t>(childError));
        return result;
    }
    result.started = true;
    result.pid = pid;
    ReapInBackground(pid);
    return result;
}

} // namespace platform
