#pragma once
// The system's service manager: a program's service is a systemd unit named after the program
// that runs the program's executable with "-service". Tests replace the process-wide instance
// with RecordingServiceManager: no test may install, start or stop a real unit.
#include <mutex>
#include <string>
#include <vector>

#include "platform/CurrentInstance.h"

namespace platform {

enum class ServiceState { NotInstalled, Stopped, StartPending, Running, StopPending };

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Whether the manager runs on this machine; without it nothing is installed or started.
    [[nodiscard]] virtual bool Available() = 0;
    // Writes the unit that starts the executable with "-service" and enables it.
    virtual bool Install(const std::wstring& name, const std::wstring& executable) = 0;
    // Stops, disables and removes the unit; true also when there was none.
    virtual bool Uninstall(const std::wstring& name) = 0;
    // Ask for the start or the stop; they return without waiting for it.
    virtual bool Start(const std::wstring& name) = 0;
    virtual bool Stop(const std::wstring& name) = 0;
    [[nodiscard]] virtual ServiceState QueryState(const std::wstring& name) = 0;
};

// The text of the unit for the executable. The path is quoted with systemd's rules, so blanks,
// quotes and backslashes in it stay one argument; "%" is written as "%%" (no specifier). The
// unit tells its readiness (Type=notify) and is hardened without hiding the program folder.
[[nodiscard]] std::string UnitFileText(const std::wstring& name, const std::wstring& executable);
// Unit names are made of letters, digits and ":-_.\"; anything else (a "/", a blank) is refused.
[[nodiscard]] bool IsValidUnitName(const std::wstring& name);

// systemctl, started with argument vectors; the unit files in the given folder.
class SystemdServiceManager final : public ServiceManager {
public:
    explicit SystemdServiceManager(std::string unitFolder = "/etc/systemd/system");
    // systemd is the running init (it made /run/systemd/system).
    bool Available() override;
    bool Install(const std::wstring& name, const std::wstring& executable) override;
    bool Uninstall(const std::wstring& name) override;
    bool Start(const std::wstring& name) override;
    bool Stop(const std::wstring& name) override;
    ServiceState QueryState(const std::wstring& name) override;

private:
    std::string UnitPath(const std::wstring& name) const;
    std::string unitFolder_;
};

// Records every call and plays a unit's life: an asked start passes through startPendingQueries
// StartPending answers before Running (or, with failStart, back to Stopped).
class RecordingServiceManager final : public ServiceManager {
public:
    struct Options {
        int startPendingQueries = 0;
        bool failStart = false;
        bool available = true;
    };
    explicit RecordingServiceManager(Options options) : options_(options) {}
    RecordingServiceManager() : RecordingServiceManager(Options{}) {}

    bool Available() override { return options_.available; }
    bool Install(const std::wstring& name, const std::wstring& executable) override;
    bool Uninstall(const std::wstring& name) override;
    bool Start(const std::wstring& name) override;
    bool Stop(const std::wstring& name) override;
    ServiceState QueryState(const std::wstring& name) override;

    // "install Vantrel /opt/x/Vantrel", "start Vantrel", "query Vantrel", ...
    std::vector<std::wstring> Calls() const;
    // The unit text the last Install wrote; empty when none is installed.
    std::string UnitText() const;
    void SetState(ServiceState state);

private:
    void Record(std::wstring call);

    mutable std::mutex mutex_;
    Options options_;
    std::vector<std::wstring> calls_;
    std::string unitText_;
    ServiceState state_ = ServiceState::NotInstalled;
    int pendingLeft_ = 0;
};

// SystemdServiceManager over /etc/systemd/system unless replaced.
CurrentInstance<ServiceManager>& CurrentServiceManager();

} // namespace platform
