#pragma once
// "<program> -service" of a program folder run as a child of the test on loopback: the billing
// listener bound to 127.0.0.1, started and stopped by signals, killed if it still runs when the
// object goes.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "framework/support/ServiceProgram.h"

// Tests that run the program in service mode: they hold the billing port lock and skip when a
// process outside the tests holds the port.
class BillingPortTest : public ::testing::Test {
protected:
    void SetUp() override;

private:
    BillingPortLock portLock_;
};

class ServiceProcess {
public:
    explicit ServiceProcess(const ProgramFolder& folder) : folder_(folder) {}
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the program and waits until it listens on the billing port; false, with the
    // child killed, when it does not within the time.
    [[nodiscard]] bool Start(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The process still runs (it has not exited nor been killed).
    [[nodiscard]] bool Running();
    // SIGKILL, then the child is reaped.
    void Kill();
    // SIGTERM and the exit code; nothing, with the child killed, when it has not ended in time.
    [[nodiscard]] std::optional<int> Stop(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    const ProgramFolder& folder_;
    pid_t pid_ = 0;
};

// A program folder (under the parent) with the program (the built one unless named), its
// billing listener set to 127.0.0.1 alone, and the service process of the folder, not started yet.
struct LoopbackService {
    explicit LoopbackService(const std::string& parent = "/tmp", const std::string& program = VANTREL_EXE);

    ProgramFolder folder;
    ServiceProcess service{folder};
};
