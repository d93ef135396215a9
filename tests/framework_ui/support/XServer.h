#pragma once
// A real X server (Xvfb) for the life of the object, on a display number it picks itself, with
// an optional window manager; and the test's children that run on it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/LineReader.h"

struct XServerOptions {
    // One X screen per size ("1280x1024x24").
    std::vector<std::string> screens{"1280x1024x24"};
    // The window manager's program; none when empty.
    std::string windowManager;
};

class XServer {
public:
    explicit XServer(bool withWindowManager = false);
    explicit XServer(const XServerOptions& options);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when the server did not start.
    [[nodiscard]] const std::string& Display() const { return display_; }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
};

// A program started by the test with its own arguments and extra environment; killed and
// reaped with the object unless it ended before.
class ChildProgram {
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }
    void Kill();
    // The next line the program writes to its standard output, or nothing within the time.
    [[nodiscard]] std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
    // The exit code (128 + the signal of a killed program), or nothing within the time.
    [[nodiscard]] std::optional<int> WaitExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    LineReader reader_;
};

// A temporary folder holding a copy of the test's desktop program under a name of its own (its
// window class and instance mark), so that its dump/ and Log/ are the test's alone.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& program);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    [[nodiscard]] std::string Program() const { return program_.string(); }
    [[nodiscard]] std::filesystem::path DumpFolder() const { return root_ / "dump"; }
    [[nodiscard]] std::vector<std::filesystem::path> Dumps() const;
    // The text of the Log files whose names begin with the prefix ("Log-", "Fatal-").
    [[nodiscard]] std::string LogText(const char* prefix) const;

private:
    std::filesystem::path root_;
    std::filesystem::path program_;
};

std::string ReadFileText(const std::filesystem::path& file);
