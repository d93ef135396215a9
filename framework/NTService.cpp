#include "framework/NTService.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>

#include "framework/Log.h"
#include "framework/ServiceControl.h"
#include "framework/WorkerPool.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

CNTService g_ntService(GetExeBaseName());

namespace {

using platform::ServiceState;

constexpr std::chrono::seconds kStopPollInterval{1};
constexpr int kMaxStopPolls = 60;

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
    ServiceState state = manager->QueryState(name);
    for (int poll = 0; state == ServiceState::StartPending && poll < maxPolls; ++poll) {
        std::this_thread::sleep_for(pollInterval);
        state = manager->QueryState(name);
    }
    return state == ServiceState::Running;
}

CNTService::CNTService(std::wstring name) : serviceName_(name), displayName_(std::move(name)) {}

void CNTService::WaitWhileStopping(platform::ServiceManager& manager) const
{
    for (int poll = 0; poll < kMaxStopPolls && manager.QueryState(serviceName_) == ServiceState::StopPending; ++poll)
        std::this_thread::sleep_for(kStopPollInterval);
}

bool CNTService::Install()
{
    const std::wstring executable = platform::ExecutablePath();
    std::wstring reason;
    if (!IsSafeServiceExecutable(executable, &reason)) {
        WriteLog(L"Install service %s refused: %s", serviceName_, reason);
        return false;
    }
    const auto manager = platform::CurrentServiceManager().get();
    if (manager->QueryState(serviceName_) != ServiceState::NotInstalled) {
        (void)manager->Stop(serviceName_);
        WaitWhileStopping(*manager);
        if (!manager->Uninstall(serviceName_))
            return false;
    }
    return manager->Install(serviceName_, executable);
}

bool CNTService::InstallAndStart()
{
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

int CNTService::RunService()
{
    // Blocked before any thread starts, so every thread inherits the mask and the signals wait
    // for the descriptor instead of ending the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    if (::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return -1;
    const platform::UniqueFd signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    if (!signals.valid()) {
        WriteLog(L"*** ERROR *** service %s cannot wait for its stop signal", serviceName_);
        return -1;
    }
    StartWorkerPool();
    if (!g_serviceControl.StartServiceControl())
        WriteLog(L"Service %s runs without a control channel", serviceName_);

    signalfd_siginfo received{};
    for (;;) {
        pollfd wait{signals.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || ::read(signals.get(), &received, sizeof received) == sizeof received)
            break;
    }
    WriteLog(L"Stop service %s (signal %u)", serviceName_, received.ssi_signo);
    StopServices(g_serviceControl);
    g_serviceControl.StopServiceControl();
    StopWorkerPool();
    return 1;
}

bool IsSafeServiceExecutable(const std::wstring& path, std::wstring* reason)
{
    const auto refuse = [&](const std::wstring& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (path.empty() || path[0] != L'/')
        return refuse(L"no absolute path");
    std::wstring current = path;
    for (int depth = 0; depth < 256; ++depth) {
        struct stat st {};
        if (::stat(platform::ToUtf8(current).c_str(), &st) != 0)
            return refuse(current + L" cannot be read");
        // A sticky folder (/tmp) lets nobody replace entries owned by others.
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
        if (st.st_uid != 0 || othersWrite)
            return refuse(current + L" is not owned by root or writable by others");
        if (current == L"/")
            return true;
        current = Parent(current);
    }
    return refuse(L"path too deep");
}
