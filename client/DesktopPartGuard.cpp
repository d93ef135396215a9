/*
 * Keeps a process handle for each protected desktop part and lets one thread sleep in poll until a
 * handle reports an end or the wake descriptor is written. Protect, Release, SetUpdateRunning and
 * the destructor change the shared state under the mutex, then wake the thread so that it builds
 * its poll list anew. A part whose process has ended while still in the list is lost and goes to
 * the callback; one taken out beforehand ends unnoticed. A clean end must therefore call Release
 * before the process exits.
 */
#include "client/DesktopPartGuard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "framework/ControlPeer.h"
#include "framework/Log.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"

namespace {

using namespace std::chrono_literals;

// ":0.0" and ":0" name one display: the screen number after the display's does not count.
std::string_view WithoutScreen(std::string_view display)
{
    // The search for the dot starts at the last colon, so dots in a host name do not count:
    // "a.b:1.0" becomes "a.b:1". Text without a colon or without a later dot is returned whole.
    const size_t colon = display.rfind(':');
    const size_t dot = display.find('.', colon == std::string_view::npos ? 0 : colon);
    return colon == std::string_view::npos || dot == std::string_view::npos ? display
                                                                            : display.substr(0, dot);
}

std::wstring SessionText(const std::optional<platform::InteractiveSession>& session)
{
    return session ? platform::FromUtf8(session->id) : std::wstring(L"none known");
}

} // namespace

DesktopPartGuard::DesktopPartGuard(std::function<void(const LostDesktopPart&)> onLost)
    : onLost_(std::move(onLost)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

// The join waits for a callback in progress, so the callback must not destroy the guard: the
// thread would be joining itself.
DesktopPartGuard::~DesktopPartGuard()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    if (watcher_.joinable())
        watcher_.join();
}

bool DesktopPartGuard::Protect(pid_t pid, const std::string& display)
{
    {
        // The mutex is released again before the process is opened and its session looked up, so
        // the watcher and other callers do not wait for that work.
        const std::lock_guard lock(mutex_);
        if (updateRunning_ || stopping_)
            return false;
        // The desktop part says so again every second: nothing to do for one held.
        if (Held(pid))
            return true;
    }
    std::optional<platform::ProcessHandle> process = platform::ProcessHandle::Open(pid);
    // The handle holds the process: the executable read after it is that process's.
    if (process && (!RunsOwnExecutable(pid) || process->WaitForEnd(0ms))) {
        platform::SetLastError(0);
        process.reset();
    }
    if (!process) {
        const std::lock_guard lock(mutex_);
        // A refused part that asks every second is logged the first time only; a different pid
        // takes its place in refused_ and is logged anew.
        if (std::exchange(refused_, pid) != pid)
            WriteLog(
                L"*** Error *** The process %ld is not a desktop part of this program: it is not protected.",
                static_cast<long>(pid));
        return false;
    }
    std::optional<platform::InteractiveSession> session =
        platform::InteractiveSessionSource().get()->SessionOfProcess(pid);
    // A session of another display is not the one the lock screen showed in.
    if (session && !session->display.empty() && WithoutScreen(session->display) != WithoutScreen(display)) {
        WriteLog(
            L"The desktop part [PID %ld] shows on %s, its session %s on %s: that session is not its own.",
            static_cast<long>(pid), platform::FromUtf8(display), platform::FromUtf8(session->id),
            platform::FromUtf8(session->display));
        session.reset();
    }
    {
        // The state is tested a second time because an update, the stop or another call for the
        // same pid may have come in while the mutex was free.
        const std::lock_guard lock(mutex_);
        if (updateRunning_ || stopping_)
            return false;
        if (Held(pid))
            return true;
        protected_.push_back(Protected{std::move(*process), session});
        // The thread starts with the first protected part, under the mutex, so two callers cannot
        // both start it.
        if (!watcher_.joinable())
            watcher_ = std::thread([this] { Watch(); });
    }
    Wake();
    WriteLog(L"The desktop part [PID %ld] is protected; its desktop session: %s.", static_cast<long>(pid),
             SessionText(session));
    return true;
}

void DesktopPartGuard::Release(pid_t pid)
{
    {
        const std::lock_guard lock(mutex_);
        // When the watcher has already taken the part out, nothing is found here and no clean end
        // is logged.
        if (std::erase_if(protected_, [pid](const Protected& part) { return part.process.pid() == pid; }) ==
            0)
            return;
    }
    Wake();
    WriteLog(L"The desktop part [PID %ld] ends cleanly.", static_cast<long>(pid));
}

void DesktopPartGuard::SetUpdateRunning(bool running)
{
    {
        const std::lock_guard lock(mutex_);
        updateRunning_ = running;
        // Emptying the list keeps parts that the setup ends from counting as lost. Those still
        // running come back through their repeated Protect requests once the update is over.
        if (running)
            protected_.clear();
    }
    Wake();
}

bool DesktopPartGuard::Held(pid_t pid) const
{
    // An ended process does not count as held, so a new desktop part that got the same pid can be
    // protected before the watcher removes the old entry.
    return std::any_of(protected_.begin(), protected_.end(), [pid](const Protected& part) {
        return part.process.pid() == pid && !part.process.WaitForEnd(0ms);
    });
}

void DesktopPartGuard::Wake() const
{
    // The eventfd adds up its writes, so several wakes before the next read cost the watcher a
    // single extra round.
    const uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void DesktopPartGuard::Watch()
{
    for (;;) {
        std::vector<pollfd> entries{{wake_.get(), POLLIN, 0}};
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            // The list is rebuilt in every round, with the wake descriptor at index 0, so changes
            // made since the last poll are picked up.
            for (const Protected& part : protected_)
                entries.push_back({part.process.PollFd(), POLLIN, 0});
        }
        // There is no timeout: without Wake, a newly added handle or the stop would go unseen
        // until some watched process ended.
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            WriteLog(L"*** Error *** The desktop part is no longer watched: %s",
                     platform::ErrorTextLine(static_cast<uint32_t>(errno)));
            return;
        }
        if (entries[0].revents != 0) {
            // Reading sets the counter back to 0; otherwise the next poll would return at once,
            // over and over.
            uint64_t count = 0;
            (void)!::read(wake_.get(), &count, sizeof count);
        }
        std::vector<LostDesktopPart> lost;
        {
            const std::lock_guard lock(mutex_);
            // A descriptor polled may have been given to a newer desktop part meanwhile: the
            // parts held now must have ended themselves.
            std::erase_if(protected_, [&](const Protected& part) {
                if (!part.process.WaitForEnd(0ms))
                    return false;
                lost.push_back({part.process.pid(), part.session});
                return true;
            });
        }
        for (const LostDesktopPart& part : lost) {
            platform::SetLastError(0);
            WriteLog(L"*** Error *** The desktop part [PID %ld] was ended without its clean end: nothing "
                     L"locks the "
                     L"PC any more.",
                     static_cast<long>(part.pid));
            // The callback runs after the mutex is released, so it may take long or call Protect
            // and Release itself. No other loss is noticed until it returns.
            onLost_(part);
        }
    }
}
