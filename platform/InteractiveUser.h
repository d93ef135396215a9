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
    pid_t leader = 0; // the session's leader process, whose environment is the session's
};

class SessionSource {
public:
    virtual ~SessionSource() = default;
    // Nothing when no user session is active on seat0 (also while the login screen shows).
    virtual std::optional<InteractiveSession> ActiveSession() = 0;
};

// Runs a program and gives its standard output, nothing on failure (RunForOutput by default).
using CommandRunner = std::function<std::optional<std::string>(const std::vector<std::wstring>&)>;

// Asks loginctl: the active session of seat0, accepted when it is a user's (not a greeter's)
// graphical session with a leader.
class LogindSessions final : public SessionSource {
public:
    explicit LogindSessions(CommandRunner run = {});
    std::optional<InteractiveSession> ActiveSession() override;

private:
    CommandRunner run_;
};

class FixedSession final : public SessionSource {
public:
    explicit FixedSession(std::optional<InteractiveSession> session) : session_(std::move(session)) {}
    std::optional<InteractiveSession> ActiveSession() override { return session_; }

private:
    std::optional<InteractiveSession> session_;
};

// A logind session id is a short alphanumeric name; anything else is refused before it
// reaches a command.
[[nodiscard]] bool IsValidSessionId(const std::string& id);

// LogindSessions unless replaced.
CurrentInstance<SessionSource>& InteractiveSessionSource();

} // namespace platform
