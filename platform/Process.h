#pragma once
// Starting programs. A program is always started with an argument vector, never through a
// shell, and the child keeps only standard input, output and error of the caller's
// descriptors: sockets and files of a service never leak into the programs it starts.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform {

class CancelMark;

struct StartOptions {
    std::wstring workingFolder; // empty: the caller's
    bool wait = false;          // return only when the program has ended
    // An open file to run in place of the file arguments[0] names (which then only names the
    // program to it): the child gets it as descriptor 3 and executes that, so the file run is
    // the one the caller holds, whatever happens to any path meanwhile.
    int programFd = -1;
};

struct StartResult {
    bool started = false;
    pid_t pid = 0;
    // With wait: the exit code, or 128 + the number of the signal that ended the program.
    int exitCode = -1;
};

// arguments[0] names the program: a path, or a name looked up in PATH. A program that is not
// waited for is reaped in the background, so no zombie stays behind.
[[nodiscard]] StartResult StartProgram(const std::vector<std::wstring>& arguments, const StartOptions& options = {});

// Runs the program to its end and gives what it wrote on standard output (at most maxBytes;
// the rest is read and dropped). Nothing when it could not start, did not end within the
// time-out (it is then killed) or ended with another exit code than 0.
[[nodiscard]] std::optional<std::string> RunForOutput(const std::vector<std::wstring>& arguments,
                                                      std::chrono::milliseconds timeout,
                                                      size_t maxBytes = 64 * 1024);

struct PipedRunOptions {
    std::string input; // written to standard input, which is closed afterwards
    std::chrono::milliseconds timeout{30000};
    size_t maxOutput = 64 * 1024; // more is read and dropped
    std::wstring workingFolder;   // empty: the caller's
    const CancelMark* cancel = nullptr;
};

struct PipedRunResult {
    enum class End { NotStarted, Exited, Cancelled, TimedOut };
    End end = End::NotStarted;
    // Exited: the exit code, or 128 + the signal that ended the program; 1 when it was ended.
    int exitCode = -1;
    // Standard output and standard error as they came, at most maxOutput bytes.
    std::string output;
    // NotStarted: 1 when the output pipe, 2 when the input pipe could not be made.
    int pipeFailed = 0;
    [[nodiscard]] bool Succeeded() const { return end == End::Exited && exitCode == 0; }
};

// Runs the program in a process group of its own with standard output and error on one pipe
// and the input on its standard input. A cancel mark set before or during the run, or the end
// of the time-out, ends the group: SIGTERM, then SIGKILL after 2 seconds. Output that arrives
// within a second after the program ended (from programs it started) is still collected.
[[nodiscard]] PipedRunResult RunPiped(const std::vector<std::wstring>& arguments,
                                      const PipedRunOptions& options);

// The arguments of a command text by the Windows rules: blanks and tabs separate, double
// quotes group, 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote, other backslashes are literal, "" inside a
// group is a literal quote. The first argument (the program) ends at its closing quote or
// at the first blank, without backslash rules.
[[nodiscard]] std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Starts the program as the given user in the working folder of that user's home, with the
// environment of that user's desktop session taken from the session leader's process (see
// SessionEnvironment). Only a root process can start programs as another user.
[[nodiscard]] StartResult StartProgramAsUser(const std::vector<std::wstring>& arguments, uid_t uid,
                                             pid_t sessionLeader);

// The environment for a program in a user's desktop session: DISPLAY, XAUTHORITY,
// XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, HOME, USER and PATH from the leader's environment
// block (NUL-separated "NAME=value" entries). Missing ones are filled where the system fixes
// them: HOME and USER from the account, XDG_RUNTIME_DIR "/run/user/<uid>", the session bus in
// it, a standard PATH.
[[nodiscard]] std::vector<std::string> SessionEnvironment(std::string_view leaderEnvironment, uid_t uid,
                                                          const std::string& userName, const std::string& home);

} // namespace platform
