#pragma once
// The built server program run by a test as its child: a temporary program folder holding a
// copy of it, its start and its exit, and the lock that keeps the tests of every build folder of
// the machine from running two billing services on the fixed billing port at once.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

// A temporary folder under the parent holding a copy of the program under its own file name;
// removed with everything in it when the object goes.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& program, const std::string& parent = "/tmp");
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return folder_; }
    [[nodiscard]] std::string Program() const { return program_; }
    // Every log file of the folder's Log folder, one after the other.
    [[nodiscard]] std::string Log() const;
    // Writes a file of the folder (created or replaced) with the mode.
    void WriteFile(const std::string& name, const std::string& content, unsigned mode = 0644) const;

private:
    std::string folder_;
    std::string program_;
};

// Starts the program with the one option; the child is killed when the test process ends, so a
// test that dies leaves no program behind. Call it from the test's own thread: the kill follows
// the end of the thread that started the child.
[[nodiscard]] pid_t Spawn(const std::string& program, const char* option);

// The exit code (128 + the signal for a killed process), or nothing when the process has not
// ended within the time.
[[nodiscard]] std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit);

// The control port (8001-8020) the process listens on, waiting up to the time; 0 when none.
[[nodiscard]] int ControlPort(pid_t pid, std::chrono::milliseconds limit);

// The machine-wide lock of the billing port, held for the object's life; waits up to the limit.
class BillingPortLock {
public:
    explicit BillingPortLock(std::chrono::seconds limit = std::chrono::seconds(150));

    [[nodiscard]] bool Held() const { return file_.valid(); }

private:
    platform::UniqueFd file_;
};
