#pragma once
// The service part's watch over the desktop parts that show the PC's lock screen. A desktop part
// runs as the member's own user, who can end it; when it goes away without one of its clean ends
// (its own end, the end of its desktop session, an update), nothing locks the PC any more, and
// the guard hands the loss to the program, which checks the member out and ends that desktop
// session, so that the next desktop part starts locked.
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/InteractiveUser.h"
#include "platform/ProcessHandle.h"
#include "platform/UniqueFd.h"

struct LostDesktopPart {
    pid_t pid = 0;
    // The desktop session it showed in; nothing when none is known.
    std::optional<platform::InteractiveSession> session;
};

class DesktopPartGuard {
public:
    // Called on the guard's own thread, once for each protected desktop part that is lost.
    explicit DesktopPartGuard(std::function<void(const LostDesktopPart&)> onLost);
    ~DesktopPartGuard();
    DesktopPartGuard(const DesktopPartGuard&) = delete;
    DesktopPartGuard& operator=(const DesktopPartGuard&) = delete;

    // The desktop part with the process id, showing on the X display, is protected from now on
    // (each desktop part of the PC's desktop sessions on its own). False, and logged once, when
    // the process is not a running process of this program; false while an update runs.
    bool Protect(pid_t pid, const std::string& display);
    // The desktop part ends cleanly: its end changes nothing.
    void Release(pid_t pid);
    // While the update's setup runs, which replaces the program and may end the desktop part,
    // no desktop part is protected.
    void SetUpdateRunning(bool running);

private:
    struct Protected {
        platform::ProcessHandle process;
        std::optional<platform::InteractiveSession> session;
    };

    // True while the process is protected and runs (the mutex held).
    bool Held(pid_t pid) const;
    void Watch();
    void Wake() const;

    std::function<void(const LostDesktopPart&)> onLost_;
    platform::UniqueFd wake_;
    std::mutex mutex_; // protected_, refused_, updateRunning_, stopping_
    std::vector<Protected> protected_;
    pid_t refused_ = 0; // the last process refused, logged once
    bool updateRunning_ = false;
    bool stopping_ = false;
    std::thread watcher_;
};
