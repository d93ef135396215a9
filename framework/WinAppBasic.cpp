/*
 * Turns a command line into one AppMode and runs that mode, leaving the process result in
 * exitCode_. InitInstance stores the arguments and the mode first, because the hooks after it read
 * them, then lets the dump, upgrade and program hooks end the start before any other branch is
 * reached. Commands to a running service go through ConnectControl, SendControlCommand and
 * DisconnectControl, in that order, on top of the worker pool. Connecting, pausing and removing
 * the service are virtual, so a derived class can replace a step while the sequence stays the
 * same.
 */
#include "framework/WinAppBasic.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/CrashDump.h"
#include "framework/CrashHandler.h"
#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/ServiceControl.h"
#include "framework/ServiceControlClient.h"
#include "framework/Version.h"
#include "framework/WorkerPool.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/InstanceLock.h"
#include "platform/TextCodec.h"

namespace {

struct ModeOption {
    const wchar_t* option;
    AppMode mode;
};

// Compared with the whole command line.
constexpr ModeOption kWholeOptions[] = {
    {L"/?", AppMode::Usage},          {L"-uninstall", AppMode::Uninstall},
    {L"-start", AppMode::Start},      {L"-stop", AppMode::Stop},
    {L"-update", AppMode::Update},    {L"-service", AppMode::Service},
    {L"--help", AppMode::Usage},      {L"-h", AppMode::Usage},
    {L"--version", AppMode::Version},
};

// Flushed at once, so that a progress line shows before the wait it announces even when the stream
// is a pipe.
void PrintLine(FILE* stream, const std::wstring& text)
{
    const std::string bytes = platform::ToUtf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

} // namespace

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        // Tests the text so far, not the position: a leading empty argument adds no blank, while
        // one in the middle leaves two blanks in a row.
        if (!line.empty())
            line += L' ';
        line += argument;
    }
    return line;
}

bool IsCommandLineOption(std::wstring_view commandLine, std::wstring_view option)
{
    return platform::EqualsAsciiNoCase(commandLine, option);
}

// "-STOP" gives Stop, but "-stop now" matches no whole option and falls through to Desktop;
// "-restart now" still gives Restart because only its beginning is compared.
AppMode ParseAppMode(const std::vector<std::wstring>& arguments)
{
    const std::wstring line = JoinCommandLine(arguments);
    if (platform::StartsWithAsciiNoCase(line, L"-dump"))
        return AppMode::Dump;
    if (!arguments.empty() && platform::EqualsAsciiNoCase(arguments.front(), L"-Upgrade"))
        return AppMode::Upgrade;
    if (platform::StartsWithAsciiNoCase(line, L"-restart"))
        return AppMode::Restart;
    for (const ModeOption& option : kWholeOptions)
        if (platform::EqualsAsciiNoCase(line, option.option))
            return option.mode;
    return AppMode::Desktop;
}

bool IsAppAlreadyRunning()
{
    // Static, so the mark stays held until the process ends. While another process holds it, each
    // call tries again, which lets a caller poll; once taken, later calls return false without a
    // new attempt.
    static std::mutex lock;
    static std::optional<platform::InstanceLock> mark;
    const std::lock_guard guard(lock);
    if (!mark)
        mark = platform::InstanceLock::Acquire(L"Global\\" + GetExeBaseName() + L" is running");
    return !mark.has_value();
}

bool CWinAppBasic::InitInstance(const std::vector<std::wstring>& arguments)
{
    // The service (root) and the desktop programs (the café's users, group vantrel) share the
    // data, backup and log folders: files either side creates stay writable for the group and
    // hidden from every other user.
    ::umask(007);
    arguments_ = arguments;
    commandLine_ = JoinCommandLine(arguments);
    mode_ = ParseAppMode(arguments);
    exitCode_ = 0;
    // The order matters: each hook runs only if the one before it let the start go on. Exit code 0
    // stands unless a hook changed it.
    if (!InstallCrashHandler() || RunUpgrade() != -1 || !PreInitInstance())
        return false;
    switch (mode_) {
    case AppMode::Usage:
        ShowUsage(kUsageText);
        return false;
    case AppMode::Version:
        ShowUsage(ProgramVersionText());
        return false;
    case AppMode::Uninstall:
        RunUninstall();
        return false;
    case AppMode::Restart:
    case AppMode::Start:
    case AppMode::Stop:
    case AppMode::Update:
        RunServiceCommands();
        return false;
    // Service and Desktop go on below, where the instance mark is taken; the modes handled above
    // leave without taking it here.
    default:
        break;
    }
    // The mark only tells "-uninstall" that an instance still runs; its result is not used here.
    (void)IsAnotherInstanceRunning();
    if (mode_ == AppMode::Service) {
        // RunService reports success as 1, which becomes exit code 0; any other result becomes 1.
        exitCode_ = RunService() == 1 ? 0 : 1;
        return false;
    }
    return InitDesktop();
}

bool CWinAppBasic::InstallCrashHandler()
{
    if (mode_ != AppMode::Dump) {
        ::InstallCrashHandler();
        return true;
    }
    exitCode_ = WriteCrashDump(commandLine_) ? 0 : 1;
    WriteLog(L"*** Error *** Check dump file");
    return false;
}

void CWinAppBasic::RunServiceCommands()
{
    // ConnectControl may have started the pool even when it fails, so both branches end in
    // DisconnectControl.
    if (!ConnectControl()) {
        const std::wstring name = GetExeBaseName();
        ReportFailure(L"Cannot connect to the control service. The " + name +
                      L" service does not run; start it with "
                      L"\"systemctl start " +
                      name + L"\" or \"" + name + L" -service\".");
        exitCode_ = 1;
    } else {
        bool answered = true;
        switch (mode_) {
        case AppMode::Restart:
            answered = SendControlCommand(CMD_SERVICES_STOP) != 0;
            Pause(kStep);
            // The call stands before "&& answered" so that the start is sent even if the stop
            // failed; the other order would skip it and could leave the service stopped.
            answered = SendControlCommand(CMD_SERVICES_START) != 0 && answered;
            break;
        case AppMode::Start:
            answered = SendControlCommand(CMD_SERVICES_START) != 0;
            break;
        case AppMode::Stop:
            answered = SendControlCommand(CMD_SERVICES_STOP) != 0;
            break;
        default:
            break;
        }
        if (!answered) {
            ReportFailure(L"The service did not carry out the command.");
            exitCode_ = 1;
        }
        Pause(kStep);
    }
    DisconnectControl();
}

void CWinAppBasic::RunUninstall()
{
    UninstallProgram();
    ExitRunningDesktop();
    if (ConnectControl())
        (void)SendControlCommand(CMD_SERVICES_STOP);
    DisconnectControl();
    // A failure here is recorded in exitCode_ but does not end the uninstall: the autostart entry
    // is still removed and the other instances are still waited for.
    if (!UninstallService()) {
        ReportFailure(L"The service could not be removed.");
        exitCode_ = 1;
    }
    (void)RemoveAutostartEntry();
    // 30 steps of 1000 ms give the 30 s shown in both messages.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(kStep * kUninstallWaitSteps);
    for (int step = 0; step < kUninstallWaitSteps; ++step) {
        // Checked before the pause, so with no other instance the uninstall returns without
        // waiting or printing progress. The successful check also takes the mark for this process.
        if (!IsAnotherInstanceRunning())
            return;
        if (step == 0)
            ReportProgress(platform::Format(L"Waiting up to %d s for the other running copies of %s to end.",
                                            static_cast<int>(limit.count()), GetExeBaseName()));
        Pause(kStep);
    }
    ReportFailure(
        platform::Format(L"Another instance of the program is still running. Gave up waiting after %d s; "
                         L"end it and run -uninstall again.",
                         static_cast<int>(limit.count())));
    exitCode_ = 1;
}

void CWinAppBasic::ShowUsage(const std::wstring& text)
{
    PrintLine(stdout, text);
}

void CWinAppBasic::ReportProgress(const std::wstring& text)
{
    PrintLine(stdout, text);
}

void CWinAppBasic::ReportFailure(const std::wstring& text)
{
    // The log is told not to copy to stderr, since the next line prints the same text there.
    WriteLogText(L"*** ERROR *** " + text, 0, StderrCopy::Never);
    PrintLine(stderr, text);
}

// Usable once per process: StopWorkerPool ends the pool for good and a later StartWorkerPool does
// not revive it.
bool CWinAppBasic::ConnectControl()
{
    StartWorkerPool();
    g_serviceControlClient.SetEventTarget(nullptr);
    if (!g_serviceControlClient.Start())
        return false;
    // The request channel may open some time after Start returns, so it is polled for up to 5
    // steps of 1 s, with a last look after the final pause.
    for (int step = 0; step < kConnectSteps; ++step) {
        if (g_serviceControlClient.HasRequestChannel())
            return true;
        Pause(kStep);
    }
    return g_serviceControlClient.HasRequestChannel();
}

long CWinAppBasic::SendControlCommand(uint32_t command)
{
    return g_serviceControlClient.SendControlRequest(command);
}

void CWinAppBasic::DisconnectControl()
{
    // The client stops before the pool, the reverse of the start order; stopping the pool may then
    // wait up to 2 s for jobs still running.
    g_serviceControlClient.StopClient();
    StopWorkerPool();
}

bool CWinAppBasic::UninstallService()
{
    return g_ntService.Uninstall();
}

std::string UserAutostartFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty value counts as unset. With XDG_CONFIG_HOME unset and HOME=/home/a the
    // result is /home/a/.config/autostart.
    if (configHome && *configHome == '/')
        return std::string(configHome) + "/autostart";
    if (home && *home == '/')
        return std::string(home) + "/.config/autostart";
    return {};
}

std::string AutostartEntryPath()
{
    const std::string folder = UserAutostartFolder();
    return folder.empty() ? folder : folder + "/" + platform::ToUtf8(GetExeBaseName()) + ".desktop";
}

bool CWinAppBasic::RemoveAutostartEntry()
{
    const std::string entry = AutostartEntryPath();
    // An entry that is already gone counts as removed; without a folder the result is false and
    // nothing is unlinked.
    return !entry.empty() && (::unlink(entry.c_str()) == 0 || errno == ENOENT);
}

int CWinAppBasic::RunService()
{
    return g_ntService.RunService();
}

void CWinAppBasic::Pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}
