#pragma once
// The user at the machine: the active graphical session of seat0, as logind tracks it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/CurrentInstance.h"

namespace platform {

struct InteractiveSession {
    std::string id; // logind's session id
    uid_t uid = 0;
    std::wstring userName;
    pid_t leader = 0;    // the session's leader process, whose environment is the session's
    std::string display; // its X display as logind knows it (empty: none known)
};

class SessionSource {
public:
    virtual ~SessionSource() = default;
    // Nothing when no user session is active on seat0 (also while the login screen shows).
    virtual std::optional<InteractiveSession> ActiveSession() = 0;
    // The user's graphical session the process runs in, shown or not; nothing when it runs in
    // none (a system service, a text console, a process the session manager did not start).
    virtual std::optional<InteractiveSession> SessionOfProcess(pid_t pid) = 0;
};

// Runs a program and gives its standard output, nothing on failure (RunForOutput by default).
using CommandRunner = std::function<std::optional<std::string>(const std::vector<std::wstring>&)>;

// A process's control groups as /proc/<pid>/cgroup lists them, nothing when unreadable.
using CgroupReader = std::function<std::optional<std::string>(pid_t)>;

// Asks loginctl: the active session of seat0, accepted when it is a user's (not a greeter's)
// graphical session with a leader. A process's session is the one whose scope holds it.
class LogindSessions final : public SessionSource {
public:
    explicit LogindSessions(CommandRunner run = {}, CgroupReader readCgroup = {});
    std::optional<InteractiveSession> ActiveSession() override;
    std::optional<InteractiveSession> SessionOfProcess(pid_t pid) override;

private:
    std::optional<InteractiveSession> UserGraphicalSession(const std::string& id, bool mustBeActive);

    CommandRunner run_;
    CgroupReader readCgroup_;
};

class FixedSession final : public SessionSource {
public:
    explicit FixedSession(std::optional<InteractiveSession> session) : session_(std::move(session)) {}
    std::optional<InteractiveSession> ActiveSession() override { return session_; }
    std::optional<InteractiveSession> SessionOfProcess(pid_t) override { return session_; }

private:
    std::optional<InteractiveSession> session_;
};

// A logind session id is a short alphanumeric name; anything else is refused before it
// reaches a command.
[[nodiscard]] bool IsValidSessionId(const std::string& id);

// LogindSessions unless replaced.
CurrentInstance<SessionSource>& InteractiveSessionSource();

} // namespace platform
