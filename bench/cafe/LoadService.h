#pragma once
// The built server program in service mode, in a program folder on tmpfs, its billing listener
// on 127.0.0.1: the process the load runs against and measures.
#include <sys/types.h>

#include <optional>
#include <string>

#include "faults/support/ServiceProcess.h"

class LoadService {
public:
    // The program of this build when empty.
    explicit LoadService(const std::string& program);

    // Starts the service and waits until it listens on the billing port.
    [[nodiscard]] bool Start();
    [[nodiscard]] pid_t Pid() const { return pid_; }
    [[nodiscard]] bool Running() { return service_.service.Running(); }
    // SIGTERM; the exit code, none when it did not end in time.
    [[nodiscard]] std::optional<int> Stop() { return service_.service.Stop(); }
    [[nodiscard]] const ProgramFolder& Folder() const { return service_.folder; }
    // The password the administrator account was created with, from the folder's own records
    // store settings.
    [[nodiscard]] std::string AdminPassword() const;

private:
    LoopbackService service_;
    pid_t pid_ = 0;
};
