#pragma once
// Work that may crash or hang (a library reading a damaged file) run in a forked copy of this
// process: the child writes its result to a pipe and ends; the caller gets the bytes and how
// the child ended, and a crash, a hang or a flood in the child costs the caller nothing.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

struct IsolatedResult {
    enum class End { Exited, Crashed, TimedOut, TooLarge, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1; // Exited: the work's return value
    std::string output;
};

// The work runs in the child with the pipe's write end and returns the child's exit code. It
// sees only the calling thread, so it must not wait for locks other threads may hold; the
// child never returns into the caller's code and runs no exit handlers.
[[nodiscard]] IsolatedResult RunIsolated(const std::function<int(int outputFd)>& work,
                                         std::chrono::milliseconds timeout, size_t maxBytes);

// Writes all bytes to the descriptor, going on after interruptions.
[[nodiscard]] bool WriteAll(int fd, const void* data, size_t size);

} // namespace platform
