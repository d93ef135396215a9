#pragma once
// The end of the desktop session the program's windows run in, learnt while the watch lives:
// SIGTERM or SIGHUP from the system (the kernel's hang-up, or a process of root's: logind, the
// service manager, the display manager), or the window layer's display connection broken while
// the display server is gone too (it ended or reset); Qt ends the process right after that one.
// A signal from anyone else (the user's own programs) is logged and changes nothing, and so is a
// broken connection while the display server still serves others (this program alone was cut off).
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

class QSocketNotifier;

namespace ui {

class SessionEndWatch {
public:
    struct Hooks {
        // Runs once, on the thread that learnt of the end (the GUI thread). It uses no window,
        // since a broken display shows none.
        std::function<void()> onEnd;
        // Asked once the display connection broke: true when the display server is gone.
        std::function<bool()> displayGone;
        std::function<void(const std::wstring& line)> log;
    };

    explicit SessionEndWatch(Hooks hooks);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

private:
    class MessageHook;
    void ReadSignals();
    void DisplayBroke();
    void End();
    void Log(const std::wstring& line) const;

    Hooks hooks_;
    platform::UniqueFd signalRead_;
    platform::UniqueFd signalWrite_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::atomic<bool> ended_{false};
};

// True when a signal of this origin (siginfo_t's si_code and si_uid) ends the session.
[[nodiscard]] bool SignalEndsSession(int code, uid_t sender);

} // namespace ui
