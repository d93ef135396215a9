/*
 * Picks processes out of one snapshot of the desktop's windows, asks their windows to close, and
 * kills what still runs at a shared deadline. A process has to pass the window test, the owner
 * test and the own-executable test before a handle to it is opened. From then on the handles, not
 * the pids, decide who is waited for and killed.
 */
#include "client/CloseUserPrograms.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <unistd.h>

#include "framework/ControlPeer.h"
#include "framework/Log.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessList.h"
#include "platform/x11/DesktopWindows.h"

namespace {

bool IsProgramOfUser(pid_t pid, uid_t user)
{
    const std::optional<platform::ProcessEntry> process = platform::ReadProcess(pid);
    // When no entry can be read for the pid the answer is false, so that program is left alone.
    return process && process->owner == user;
}

} // namespace

std::vector<pid_t> CloseUserPrograms(platform::DesktopWindows& windows, uid_t user,
                                     const std::vector<pid_t>& spared, std::chrono::milliseconds wait)
{
    const std::vector<platform::DesktopWindow> all = windows.List();
    std::set<pid_t> untouchable(spared.begin(), spared.end());
    untouchable.insert(::getpid());
    untouchable.insert(windows.WindowManagerProcess());
    for (const platform::DesktopWindow& window : all) {
        // The exemption goes by process: one desktop-part window spares the same process's normal
        // windows too.
        if (window.kind == platform::WindowKind::DesktopPart) {
            untouchable.insert(window.pid);
        }
    }
    std::set<pid_t> chosen;
    for (const platform::DesktopWindow& window : all) {
        if (window.pid > 1 && window.shown && !window.owned && window.kind == platform::WindowKind::Normal &&
            !untouchable.contains(window.pid)) {
            chosen.insert(window.pid);
        }
    }
    // Held before the close requests, so the kill reaches the same process even when its pid
    // is reused meanwhile.
    std::map<pid_t, platform::ProcessHandle> targets;
    for (const pid_t pid : chosen) {
        if (!IsProgramOfUser(pid, user) || RunsOwnExecutable(pid)) {
            continue;
        }
        if (auto handle = platform::ProcessHandle::Open(pid)) {
            targets.emplace(pid, std::move(*handle));
        }
    }
    for (const platform::DesktopWindow& window : all) {
        // Only the pid is tested here, so hidden and owned windows of a chosen program are asked
        // as well.
        if (targets.contains(window.pid)) {
            (void)windows.RequestClose(window.id);
        }
    }
    // One wait for all of them: the requests went out together.
    const auto end = std::chrono::steady_clock::now() + wait;
    std::vector<pid_t> ended;
    for (const auto& [pid, handle] : targets) {
        // With a wait of 500 ms, a first program that takes 300 ms leaves 200 ms for the next;
        // past the deadline the value is 0 and the call only tests whether the process has ended.
        const auto left = std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(0));
        if (handle.WaitForEnd(left)) {
            ended.push_back(pid);
        } else if (handle.Kill()) {
            WriteLog(L"Program %d did not close and was ended.", pid);
            ended.push_back(pid);
        } else {
            WriteLog(L"Program %d could not be ended.", pid);
        }
    }
    return ended;
}
