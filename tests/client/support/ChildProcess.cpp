/*
 * Spawns a program with its standard output on a pipe, then serves that output as lines and the
 * program's end as a wait status. Bytes read past a line stay in pending_ for the next ReadLine.
 * Wait is the one place that reaps the child, and it keeps the status in status_, which Running
 * and the destructor rely on.
 */
#include "client/support/ChildProcess.h"

#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, int inheritedFd)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output lacks the close-on-exec flag, so it survives the exec while
    // both original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (inheritedFd >= 0) {
        ::fcntl(inheritedFd, F_SETFD, 0);
    }
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry; ++entry) {
        variables.emplace_back(*entry); // the first of a name wins
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // These pointers refer into the strings of variables, which must not grow from here until the
    // spawn.
    std::vector<char*> envp;
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (inheritedFd >= 0) {
        ::fcntl(inheritedFd, F_SETFD, FD_CLOEXEC);
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; otherwise reads would never meet the end of the
    // output.
    output_ = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    // A child already reaped is not signalled, since its pid may belong to another process.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        (void)Wait();
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout)
{
    // One deadline covers all reads of a call, however many pieces the line arrives in.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const size_t newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd entry{output_, POLLIN, 0};
        // A negative timeout would make poll wait forever, so it is ruled out first.
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[256];
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<size_t>(count));
    }
}

bool ChildProcess::Running()
{
    return pid_ > 0 && !Wait(std::chrono::milliseconds(0));
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && !status_) {
        int status = 0;
        // Checked before the clock, so even a zero timeout looks once. The stored value is the raw
        // status, to be read with WIFEXITED and WEXITSTATUS.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}
