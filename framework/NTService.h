#pragma once
// The program's system service: a systemd unit named after the program that runs this
// executable with "-service" (platform/ServiceManager.h). In that mode the program runs in the
// foreground, and SIGTERM or SIGINT is the stop control.
#include <chrono>
#include <string>

#include "platform/ServiceManager.h"

// Asks the service manager to start the service and waits while it is starting (every
// pollInterval, at most maxPolls times). True when it then runs; false when it is not installed.
bool StartNtService(const std::wstring& name, std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
                    int maxPolls = 60);

class CNTService {
public:
    explicit CNTService(std::wstring name);
    virtual ~CNTService() = default;

    // Blocks SIGTERM and SIGINT, starts the worker pool and the control channel, waits for one
    // of the signals, then stops: StopServices, the control channel. 1 when it stopped after a
    // signal, -1 when the wait could not be set up.
    int RunService();
    // Replaces an installed service of the name (stop, wait, remove) with one for this
    // executable. False when the executable may not run as a service or the manager failed.
    bool Install();
    bool InstallAndStart();
    // Stops and removes the service; true also when none was installed.
    bool Uninstall();

    [[nodiscard]] const std::wstring& Name() const { return serviceName_; }

private:
    // Waits (bounded) while the service is stopping.
    void WaitWhileStopping(platform::ServiceManager& manager) const;

    std::wstring serviceName_;
    std::wstring displayName_;
};

extern CNTService g_ntService;

// A service runs as root: its executable and the folders above it must be owned by root and
// writable by nobody else, or any user could put their own program in its place. The reason
// when it is not so.
[[nodiscard]] bool IsSafeServiceExecutable(const std::wstring& path, std::wstring* reason = nullptr);
