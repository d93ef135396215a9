#pragma once
// Closing the programs a member left open: every program of the session user that has a
// shown, unowned, normal window is asked to close its windows and, when it has not ended after
// the wait, is killed. This program, the window manager, the session's own programs (the
// session leader, the desktop and its docks) and other users' programs are never touched.
#include <chrono>
#include <vector>

#include <sys/types.h>

namespace platform {
class DesktopWindows;
}

inline constexpr std::chrono::milliseconds kCloseProgramsWait{500};

// The processes that ended or were killed.
std::vector<pid_t> CloseUserPrograms(platform::DesktopWindows& windows, uid_t user,
                                     const std::vector<pid_t>& spared,
                                     std::chrono::milliseconds wait = kCloseProgramsWait);
