#pragma once
// Work that may crash or hang (a library reading a damaged file) done by a program of its own:
// it writes its result to its standard output and ends; the caller gets the bytes and how the
// program ended, and a crash, a hang or a flood in it costs the caller nothing.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct IsolatedResult {
    enum class End { Exited, Crashed, TimedOut, TooLarge, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1; // Exited: the program's exit code
    std::string output;
};

// Runs the program arguments[0] (an absolute path; no search, no shell) with the arguments,
// standard input from /dev/null, standard output to the caller and standard error shared, no
// other descriptor of the caller. It is killed at the time-out or once it wrote more than
// maxBytes; the output is kept only when it exited by itself.
[[nodiscard]] IsolatedResult RunIsolated(const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds timeout, size_t maxBytes);

} // namespace platform
