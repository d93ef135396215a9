/*
 * Installs, removes, starts and runs the program as a system service. Install, Uninstall and
 * StartNtService act through the current service manager and read its state again after a request
 * instead of relying on the request's result. RunService is the service itself: it takes a pid
 * file, blocks its signals, opens a descriptor for them, starts the worker pool and the control
 * channel, and then waits until a stop signal arrives. That order matters, because threads take
 * over the signal mask of the thread that creates them. Install first asks
 * IsSafeServiceExecutable, which checks the executable and the folders above it.
 */
#include "framework/NTService.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/FolderModes.h"
#include "framework/Log.h"
#include "framework/ServiceControl.h"
#include "framework/Version.h"
#include "framework/WorkerPool.h"
#include "platform/InstanceLock.h"
#include "platform/PidFile.h"
#include "platform/ProgramPath.h"
#include "platform/ServiceNotify.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

CNTService g_ntService(GetExeBaseName());

namespace {

using platform::ServiceState;

// One poll a second and at most 60 polls bound the wait for a stopping service to about a minute.
constexpr std::chrono::seconds kStopPollInterval{1};
constexpr int kMaxStopPolls = 60;

// "/opt/app" gives "/opt", and "/opt" gives "/" because its only slash is at 0. "/" gives itself,
// so repeated calls on an absolute path end at the root.
std::wstring Parent(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == 0 || slash == std::wstring::npos ? L"/" : path.substr(0, slash);
}

} // namespace

bool StartNtService(const std::wstring& name, std::chrono::milliseconds pollInterval, int maxPolls)
{
    const auto manager = platform::CurrentServiceManager().get();
    if (manager->QueryState(name) == ServiceState::NotInstalled)
        return false;
    // The request's own result does not matter: the state that follows does.
    (void)manager->Start(name);
    // Read once before the loop, so with maxPolls 0 this first state decides the result.
    ServiceState state = manager->QueryState(name);
    // Any state other than StartPending ends the wait at once, so a start that fails early does
    // not cost all the polls.
    for (int poll = 0; state == ServiceState::StartPending && poll < maxPolls; ++poll) {
        std::this_thread::sleep_for(pollInterval);
        state = manager->QueryState(name);
    }
    // A service still in StartPending after the last poll also counts as not running.
    return state == ServiceState::Running;
}

// Members are initialised in the order of their declaration: serviceName_ copies the name before
// displayName_ moves it away. Swapping the two fields in the class would make serviceName_ copy
// from a string already moved from.
CNTService::CNTService(std::wstring name) : serviceName_(name), displayName_(std::move(name)) {}

void CNTService::WaitWhileStopping(platform::ServiceManager& manager) const
{
    // Returns nothing, so the callers go on to remove the service even when it is still stopping
    // after the last poll.
    for (int poll = 0; poll < kMaxStopPolls && manager.QueryState(serviceName_) == ServiceState::StopPending; ++poll)
        std::this_thread::sleep_for(kStopPollInterval);
}

bool CNTService::Install()
{
    const std::wstring executable = platform::ExecutablePath();
    std::wstring reason;
    // Checked before the manager is touched, so a refused executable leaves an already installed
    // service as it was.
    if (!IsSafeServiceExecutable(executable, &reason)) {
        WriteLog(L"*** ERROR *** Install service %s refused: %s", serviceName_, reason);
        return false;
    }
    const auto manager = platform::CurrentServiceManager().get();
    if (manager->QueryState(serviceName_) != ServiceState::NotInstalled) {
        (void)manager->Stop(serviceName_);
        WaitWhileStopping(*manager);
        // When the old service cannot be removed, no install is tried over it.
        if (!manager->Uninstall(serviceName_))
            return false;
    }
    return manager->Install(serviceName_, executable);
}

bool CNTService::InstallAndStart()
{
    // Nothing is started after a failed install. False can also mean that the service was
    // installed but did not reach Running in time; it then stays installed.
    return Install() && StartNtService(serviceName_);
}

bool CNTService::Uninstall()
{
    const auto manager = platform::CurrentServiceManager().get();
    if (manager->QueryState(serviceName_) == ServiceState::NotInstalled)
        return true;
    (void)manager->Stop(serviceName_);
    WaitWhileStopping(*manager);
    return manager->Uninstall(serviceName_);
}

namespace {

// Signals that stop the service cleanly (SIGHUP: the terminal of a foreground run closed).
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Signals whose default would end the service without a word: logged and ignored.
constexpr int kIgnoredSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGSTKFLT};

bool IsStopSignal(uint32_t signal)
{
    for (const int stop : kStopSignals)
        if (static_cast<uint32_t>(stop) == signal)
            return true;
    return false;
}

// One service per program folder: the pid file is named after the folder and kept where the
// locks of the machine are (a read-only program folder still runs its service).
std::optional<platform::PidFile> AcquireServicePidFile(const std::wstring& name, const std::wstring& folder,
                                                       pid_t* holder)
{
    const std::string file = platform::InstanceLock::FileName(name + L" service of " + folder) + ".pid";
    std::optional<platform::PidFile> pidFile = platform::PidFile::Acquire("/run/lock/" + file, holder);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A positive holder is a running instance, and a second pid file elsewhere would let two run
    // side by side. So the user's runtime folder is tried only when the holder is negative, and
    // only when its path is absolute.
    if (!pidFile && *holder < 0 && runtime && *runtime == '/')
        pidFile = platform::PidFile::Acquire(std::string(runtime) + "/" + file, holder);
    return pidFile;
}

bool RunsInForeground()
{
    // A service manager's start sets INVOCATION_ID; a terminal is where Ctrl-C comes from.
    return ::isatty(STDERR_FILENO) == 1 && std::getenv("INVOCATION_ID") == nullptr;
}

} // namespace

int CNTService::RunService()
{
    const std::wstring folder = GetExeFolder();
    pid_t holder = 0;
    // Held in a local until RunService returns, so it outlives the worker pool and covers the
    // whole shutdown.
    const std::optional<platform::PidFile> pidFile = AcquireServicePidFile(serviceName_, folder, &holder);
    if (!pidFile) {
        if (holder > 0)
            WriteLog(L"*** ERROR *** %s is already running (pid %ld) from %s", serviceName_, static_cast<long>(holder),
                     folder);
        else
            WriteLog(L"*** ERROR *** %s cannot take its pid file in /run/lock", serviceName_);
        return -1;
    }
    if (const std::wstring problem = ApplyFolderModes(folder); !problem.empty())
        WriteLog(L"*** WARNING *** The modes of the program folder could not be set: %s", problem);
    // Blocked before any thread starts, so every thread inherits the mask and the signals wait
    // for the descriptor instead of ending the process.
    sigset_t signalSet;
    sigemptyset(&signalSet);
    for (const int signal : kStopSignals)
        sigaddset(&signalSet, signal);
    // The ignored signals go into the same set, so they too are read from the descriptor and can
    // be logged with their sender.
    for (const int signal : kIgnoredSignals)
        sigaddset(&signalSet, signal);
    if (::pthread_sigmask(SIG_BLOCK, &signalSet, nullptr) != 0)
        return -1;
    ::signal(SIGPIPE, SIG_IGN);
    const platform::UniqueFd signals(::signalfd(-1, &signalSet, SFD_CLOEXEC));
    if (!signals.valid()) {
        WriteLog(L"*** ERROR *** service %s cannot wait for its stop signal", serviceName_);
        return -1;
    }
    WriteLogAndStderr(L"%s in %s, log %s", ProgramVersionText(), folder, CurrentLogFile());
    // The pool runs before the control channel opens. A control channel that fails to start is
    // only logged, and the service runs on without it.
    StartWorkerPool();
    if (g_serviceControl.StartServiceControl())
        WriteLogAndStderr(L"Control port %d on 127.0.0.1 (this machine only)", g_serviceControl.GetPort());
    else
        WriteLog(L"*** ERROR *** Service %s runs without a control channel: ports %d-%d are taken", serviceName_,
                 kControlFirstPort, kControlLastPort);
    if (RunsInForeground())
        WriteLogAndStderr(L"Running in the foreground; Ctrl-C stops it");

    // Zeroed, so if poll fails before any signal was read, the stop message shows signal 0.
    signalfd_siginfo received{};
    for (;;) {
        pollfd wait{signals.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        // After a failed or short read the structure cannot be relied on, so the loop waits again.
        if (::read(signals.get(), &received, sizeof received) != sizeof received)
            continue;
        // The signal arrives here as data in ordinary code, not in a signal handler, so logging
        // and taking locks are allowed.
        if (IsStopSignal(received.ssi_signo))
            break;
        WriteLog(L"*** WARNING *** Signal %u from pid %u ignored; SIGTERM, SIGINT or SIGHUP stops the service",
                 received.ssi_signo, received.ssi_pid);
    }
    (void)platform::NotifyServiceManager("STOPPING=1\nSTATUS=Stopping");
    WriteLogAndStderr(L"Stop service %s (signal %u)", serviceName_, received.ssi_signo);
    // StopServices is handed the control object while its channel is still up. The channel closes
    // next and the pool, which was started first, stops last.
    StopServices(g_serviceControl);
    g_serviceControl.StopServiceControl();
    StopWorkerPool();
    return 1;
}

bool IsSafeServiceExecutable(const std::wstring& path, std::wstring* reason)
{
    // Gives back false in every case, so each check can set the reason and return in one
    // statement. The reason pointer may be null.
    const auto refuse = [&](const std::wstring& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (path.empty() || path[0] != L'/')
        return refuse(L"no absolute path");
    // Walks from the file up to the root: "/opt/app/run" checks itself, then "/opt/app", "/opt"
    // and "/". One folder open to others is enough to refuse, since whoever can write there could
    // swap what lies below it.
    std::wstring current = path;
    for (int depth = 0; depth < 256; ++depth) {
        struct stat st {};
        if (::stat(platform::ToUtf8(current).c_str(), &st) != 0)
            return refuse(current + L" cannot be read");
        // A sticky folder (/tmp) lets nobody replace entries owned by others.
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
        // A root-owned entry with mode 0755 passes. Mode 0775 is refused for its group write bit,
        // whichever group it is, while a root-owned folder with mode 1777 passes for its sticky
        // bit.
        if (st.st_uid != 0 || othersWrite)
            return refuse(current + L" is not owned by root or writable by others");
        // Tested after the checks above, so the root folder itself has been checked too.
        if (current == L"/")
            return true;
        current = Parent(current);
    }
    return refuse(L"path too deep");
}
