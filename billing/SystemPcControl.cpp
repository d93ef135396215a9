/*
 * Carries out commands on this PC by passing them to the platform's power, session, drive and
 * process functions and to a remote-view server. Most calls finish on the caller's thread; a
 * delayed reboot instead waits on a timer thread that shares a mutex, a condition variable and a
 * cancel flag with the code that stops it. The remote-view server is either handed in or built at
 * first use. Failures of the reboot timer, the notice, the drives and the process kills are only
 * logged.
 */
#include "billing/SystemPcControl.h"

#include <pwd.h>
#include <unistd.h>

#include <csignal>

#include "billing/RemoteViewServer.h"
#include "billing/RequestArguments.h"
#include "billing/VncServerOptions.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "platform/Drives.h"
#include "platform/Format.h"
#include "platform/InteractiveUser.h"
#include "platform/PowerActions.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

namespace {

std::wstring CleanListText(std::wstring_view text)
{
    // The separators of the list are printable, so they need a pass of their own after the control
    // characters: "a;b|c" becomes "a b c".
    std::wstring clean = ReplaceControlCharacters(text);
    for (wchar_t& c : clean) {
        if (c == L';' || c == L'|' || c == 0x7f) {
            c = L' ';
        }
    }
    return clean;
}

std::wstring AccountName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    // A missing entry is reported as success with a null result, so both are checked. The name
    // points into the local buffer and is converted before that goes away.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return {};
    }
    return platform::FromUtf8(found->pw_name);
}

// The pop-up shows in the desktop session: a program running as root starts it as the
// session's user.
void ShowNotice(const std::wstring& text)
{
    const std::vector<std::wstring> arguments{platform::ExecutablePath(), L"-notification", text};
    // Without root, or with no session of an ordinary user, the program is started directly under
    // the current account.
    const auto session = ::geteuid() == 0 ? platform::InteractiveSessionSource().get()->ActiveSession()
                                          : std::nullopt;
    const bool started = session && session->uid != 0
                             ? platform::StartProgramAsUser(arguments, session->uid, session->leader).started
                             : platform::StartProgram(arguments).started;
    if (!started) {
        WriteLog(L"The notification cannot be shown: %s", text);
    }
}

} // namespace

std::wstring FormatProcessList(const std::vector<ProcessListEntry>& processes)
{
    std::wstring list;
    for (const ProcessListEntry& process : processes) {
        list += std::to_wstring(process.pid) + L";" + CleanListText(process.name);
        // Process 12 named "a;b" gives "12;a b;guest|" with the user "guest" and "12;a b|" without
        // one.
        if (!process.user.empty()) {
            list += L";" + CleanListText(process.user);
        }
        list += L"|";
    }
    return list;
}

SystemPcControl::SystemPcControl(Parts parts) : parts_(std::move(parts)) {}

SystemPcControl::~SystemPcControl()
{
    // Destroying a thread that is still joinable ends the program, and the timer uses this
    // object's members, so it is stopped and joined first.
    CancelDelayedReboot();
}

bool SystemPcControl::Reboot()
{
    return platform::CurrentPowerActions().get()->Reboot();
}

bool SystemPcControl::Shutdown()
{
    return platform::CurrentPowerActions().get()->PowerOff();
}

bool SystemPcControl::Sleep()
{
    return platform::CurrentPowerActions().get()->Suspend();
}

bool SystemPcControl::LogOff()
{
    const auto session = platform::InteractiveSessionSource().get()->ActiveSession();
    // With no active session there is nothing to end, and the result is false.
    return session && platform::CurrentPowerActions().get()->TerminateSession(session->id);
}

void SystemPcControl::DelayedReboot(int seconds)
{
    const std::wstring notice = platform::Format(
        Translate(L"Write back data is over quota, system will reboot in %d seconds.").c_str(), seconds);
    if (parts_.notifier) {
        parts_.notifier(notice);
    } else {
        ShowNotice(notice);
    }
    // The old timer must be joined before the flag is reset below; otherwise it could miss its
    // cancellation and still reboot.
    CancelDelayedReboot();
    if (seconds <= 0) {
        if (!Reboot()) {
            WriteLog(L"The delayed reboot was not carried out.");
        }
        return;
    }
    const std::lock_guard lock(rebootMutex_);
    cancelReboot_ = false;
    rebootTimer_ = std::thread([this, seconds] {
        std::unique_lock wait(rebootMutex_);
        // Returns true when cancelled and false when the time is up. The predicate also covers
        // spurious wake-ups and a cancellation made before the wait began.
        if (rebootCancelled_.wait_for(wait, std::chrono::seconds(seconds),
                                      [this] { return cancelReboot_; })) {
            return;
        }
        // Released first, so that the reboot call does not hold the mutex.
        wait.unlock();
        if (!Reboot()) {
            WriteLog(L"The delayed reboot was not carried out.");
        }
    });
}

void SystemPcControl::CancelDelayedReboot()
{
    std::thread timer;
    {
        const std::lock_guard lock(rebootMutex_);
        cancelReboot_ = true;
        // Moved out under the lock but joined outside it: the timer needs the mutex to leave its
        // wait, so joining while holding it would deadlock.
        timer = std::move(rebootTimer_);
    }
    rebootCancelled_.notify_all();
    if (timer.joinable()) {
        timer.join();
    }
}

RemoteViewServer& SystemPcControl::RemoteView()
{
    if (parts_.remoteView) {
        return *parts_.remoteView;
    }
    // Serialises the first use, so that two callers cannot both build the server. The store comes
    // first because the options and the server refer to it.
    const std::lock_guard lock(partsMutex_);
    if (!ownRemoteView_) {
        vncStore_ = std::make_unique<IniVncSettingsStore>(GetLocalSettingsFile());
        vncOptions_ = std::make_unique<VncServerOptions>(*vncStore_);
        vncProgram_ = std::make_unique<SystemVncProgramControl>();
        ownRemoteView_ =
            std::make_unique<VncRemoteViewServer>(*vncStore_, *vncOptions_, *vncProgram_, parts_.wait);
    }
    return *ownRemoteView_;
}

int SystemPcControl::StartRemoteView(bool viewOnly)
{
    return RemoteView().Start(viewOnly);
}

void SystemPcControl::StopRemoteView()
{
    // Goes through the same lookup as starting, so it builds the server if none exists yet.
    RemoteView().Stop();
}

void SystemPcControl::HideDrives(bool hide)
{
    // An empty list hides nothing, which is how the drives are shown again.
    const std::vector<platform::DriveInfo> drives =
        hide ? platform::GameDrives(platform::CurrentDriveProvider().get()->Drives())
             : std::vector<platform::DriveInfo>();
    if (!platform::CurrentDriveVisibility().get()->HideOnly(drives)) {
        WriteLog(L"The game drives were not %s.", hide ? L"hidden" : L"shown");
    }
}

std::wstring SystemPcControl::ProcessList()
{
    std::vector<ProcessListEntry> processes;
    for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
        if (!platform::IsKernelThread(entry.pid)) {
            processes.push_back({entry.pid, entry.name, AccountName(entry.owner)});
        }
    }
    return FormatProcessList(processes);
}

void SystemPcControl::EndProcesses(const std::vector<int>& processIds)
{
    for (const int pid : processIds) {
        // A failure is logged and the remaining processes are still tried.
        if (!platform::EndProcess(pid, SIGKILL)) {
            WriteLog(L"Process %d was not ended.", pid);
        }
    }
}

void SystemPcControl::RunAfterCheckoutAction(int action)
{
    // Calling an empty std::function would throw.
    if (parts_.afterCheckout) {
        parts_.afterCheckout(action);
    }
}
