#pragma once
// Shutting down, restarting and suspending the machine and ending a desktop session.
// Tests replace the process-wide instance with RecordingPowerActions: nothing in a test may
// touch the real machine.
#include <mutex>
#include <string>
#include <vector>

#include "platform/CurrentInstance.h"

namespace platform {

enum class PowerAction { PowerOff, Reboot, Suspend, TerminateSession };

class PowerActions {
public:
    virtual ~PowerActions() = default;
    // Each is true when the system accepted the request.
    virtual bool PowerOff() = 0;
    virtual bool Reboot() = 0;
    virtual bool Suspend() = 0;
    virtual bool TerminateSession(const std::string& sessionId) = 0;
};

// systemctl and loginctl, started with argument vectors. Power off and reboot do not wait for
// the session's programs to agree (-i), as a forced shutdown must.
class SystemPowerActions final : public PowerActions {
public:
    bool PowerOff() override;
    bool Reboot() override;
    bool Suspend() override;
    bool TerminateSession(const std::string& sessionId) override;
};

class RecordingPowerActions final : public PowerActions {
public:
    struct Call {
        PowerAction action;
        std::string sessionId; // TerminateSession only
        bool operator==(const Call&) const = default;
    };

    explicit RecordingPowerActions(bool result = true) : result_(result) {}
    bool PowerOff() override { return Record({PowerAction::PowerOff, {}}); }
    bool Reboot() override { return Record({PowerAction::Reboot, {}}); }
    bool Suspend() override { return Record({PowerAction::Suspend, {}}); }
    bool TerminateSession(const std::string& sessionId) override
    {
        return Record({PowerAction::TerminateSession, sessionId});
    }
    std::vector<Call> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    bool Record(Call call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return result_;
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    bool result_;
};

// SystemPowerActions unless replaced.
CurrentInstance<PowerActions>& CurrentPowerActions();

} // namespace platform
