/*
 * Starts and ends the processes a display test needs: an Xvfb server with an optional window
 * manager, and programs whose standard output is read through a pipe. Everything is launched by
 * Start and ended by Stop, which kills and then reaps; a process id of -1 means there is nothing
 * to end. The server has to report its display number before the window manager can start, since
 * that number goes into its DISPLAY. ProgramCopy gives a program a temporary folder of its own and
 * reads back the dumps and logs left there.
 */
#include "framework_ui/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPollStep{20};

// fork + exec with the descriptor given as the child's standard output (-1: inherited).
pid_t Start(const std::vector<std::string>& command, const std::vector<std::string>& environment, int output)
{
    // The pointers refer to the strings in command, which must stay alive until execvp has read
    // them; execvp also needs the null pointer at the end.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Runs in the child only, so the test's own environment stays unchanged. putenv keeps the
        // pointer itself, and the strings live until the exec.
        for (const std::string& assignment : environment)
            putenv(const_cast<char*>(assignment.c_str()));
        // The pipe was opened close-on-exec, but the copy made by dup2 is not, so standard output
        // survives the exec.
        if (output >= 0)
            dup2(output, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process.
        _exit(127);
    }
    return pid;
}

// Polls so that the wait can be limited; even a zero limit checks once. A program that returns 3
// gives 3, one ended by SIGKILL gives 128 + 9 = 137. No value means the time ran out or waitpid
// failed.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

void Stop(pid_t& pid)
{
    // kill() takes 0 and negative ids as process groups or as every process it may signal, so such
    // an id must not reach it.
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    (void)Reap(pid, std::chrono::seconds(10));
    pid = -1;
}

} // namespace

XServer::XServer(bool withWindowManager)
    : XServer(XServerOptions{{"1280x1024x24"}, withWindowManager ? "twm" : ""})
{
}

XServer::XServer(const XServerOptions& options)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    // Xvfb picks a free display and writes its number to the descriptor once it accepts clients.
    const int childEnd = fcntl(ready[1], F_DUPFD, 3); // without close-on-exec
    std::vector<std::string> command{"Xvfb", "-displayfd", std::to_string(childEnd), "-nolisten", "tcp"};
    for (size_t screen = 0; screen < options.screens.size(); ++screen)
        command.insert(command.end(), {"-screen", std::to_string(screen), options.screens[screen]});
    server_ = Start(command, {}, -1);
    close(childEnd);
    // With the parent's write ends closed, an Xvfb that dies early gives end of file at once
    // instead of using up the poll's time.
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    // Reads byte by byte up to the newline: "9", "9", "\n" gives display ":99". The 20 seconds
    // apply to each byte, not to the whole number.
    while (poll(&wait, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        Stop(server_);
        return;
    }
    display_ = ":" + number;
    if (!options.windowManager.empty())
        windowManager_ = Start({options.windowManager}, {"DISPLAY=" + display_}, -1);
}

XServer::~XServer()
{
    // The window manager is a client of the server, so it goes first.
    Stop(windowManager_);
    Stop(server_);
}

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ = Start(command, environment, output[1]);
    // Only the child may hold the write end, or the reader would never see the end of the output.
    close(output[1]);
    output_ = output[0];
}

ChildProgram::~ChildProgram()
{
    Stop(pid_);
    if (output_ >= 0)
        close(output_);
}

void ChildProgram::Kill()
{
    Stop(pid_);
}

std::optional<std::string> ChildProgram::ReadLine(std::chrono::milliseconds limit)
{
    return output_ < 0 ? std::nullopt : reader_.Read(output_, limit);
}

std::optional<int> ChildProgram::WaitExit(std::chrono::milliseconds limit)
{
    const std::optional<int> code = Reap(pid_, limit);
    // Once reaped, the id may be given to another process; forgetting it keeps the destructor from
    // killing that one.
    if (code)
        pid_ = -1;
    return code;
}

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code a missing folder yields an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error))
        files.push_back(entry.path());
    return files;
}

} // namespace

std::string ReadFileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramCopy::ProgramCopy(const std::string& program)
{
    // The counter tells apart several copies made by one process, the process id those of
    // different processes.
    static int copies = 0;
    const std::string name = "Desktop" + std::to_string(::getpid()) + "-" + std::to_string(++copies);
    root_ = fs::temp_directory_path() / ("vantrel-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    program_ = root_ / name;
    fs::copy_file(program, program_);
}

ProgramCopy::~ProgramCopy()
{
    std::error_code error;
    fs::remove_all(root_, error);
}

std::vector<fs::path> ProgramCopy::Dumps() const
{
    return FilesIn(DumpFolder());
}

std::string ProgramCopy::LogText(const char* prefix) const
{
    std::string text;
    for (const fs::path& file : FilesIn(root_ / "Log"))
        if (file.filename().string().starts_with(prefix))
            text += ReadFileText(file);
    return text;
}
