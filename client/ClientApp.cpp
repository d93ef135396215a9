#include "client/ClientApp.h"

#include <unistd.h>

#include <cstdio>

#include "billing/ServerDiscovery.h"
#include "client/ClientInstall.h"
#include "client/ControlRequestHandler.h"
#include "client/DriveCopy.h"
#include "client/ServiceClient.h"
#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/PackageRunner.h"
#include "framework/SystemHelpers.h"
#include "platform/AsciiCase.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/ProgramPath.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"

namespace {

void Print(std::FILE* stream, const std::string& line)
{
    std::fprintf(stream, "%s\n", line.c_str());
}

} // namespace

bool CVantrelClientApp::PreInitInstance()
{
    if (IsCommandLineOption(CommandLine(), L"-install")) {
        SetExitCode(Install() ? 0 : 1);
        return false;
    }
    // The start-up command fetch of older installations: nothing to do.
    return !platform::StartsWithAsciiNoCase(CommandLine(), L"-getcmd");
}

bool CVantrelClientApp::Install()
{
    bool done = true;
    if (!platform::CurrentServiceManager().get()->Available()) {
        Print(stderr, "Installing the service part needs systemd, which does not run here.");
        done = false;
    } else if (!g_ntService.InstallAndStart()) {
        Print(stderr, "The service part could not be installed.");
        done = false;
    }
    const std::string entry = AutostartEntryPath(options_.systemAutostartFolder);
    if (!WriteAutostartEntry(entry, platform::ExecutablePath())) {
        Print(stderr, "The autostart entry " + entry + " could not be written.");
        done = false;
    }
    if (done) {
        Print(stdout,
              "The service part is installed and runs; the desktop part starts with each desktop session.");
    }
    return done;
}

void CVantrelClientApp::UninstallProgram()
{
    if (::geteuid() == 0) {
        (void)::unlink(AutostartEntryPath(options_.systemAutostartFolder).c_str());
    }
}

bool CVantrelClientApp::InitDesktop()
{
    const std::wstring& commandLine = CommandLine();
    const bool notification = platform::StartsWithAsciiNoCase(commandLine, L"-notification ");
    const bool runAs = IsCommandLineOption(commandLine, L"-runas");
    if (!notification && !runAs && !commandLine.empty()) {
        WriteLog(L"commandline %s", commandLine);
    }
    if (!notification) {
        if (!runAs && commandLine.empty() && StartCopyOnOtherDrive()) {
            return false;
        }
        instance_ = platform::InstanceLock::Acquire(options_.instanceName);
        if (!instance_) {
            // Another desktop part runs: it keeps the lock screen.
            return false;
        }
    }
    if (!options_.desktop) {
        Print(stderr,
              "This VantrelClient has no windows; \"VantrelClient -service\" runs the PC's service part.");
        SetExitCode(1);
        return false;
    }
    return options_.desktop(commandLine);
}

bool CVantrelClientApp::StartCopyOnOtherDrive()
{
    const auto drives = platform::CurrentDriveProvider().get()->Drives();
    const PackageKey* key = options_.key ? options_.key : PackageKey::BuiltIn();
    std::optional<DriveCopy> copy =
        FindSignedCopy(drives, platform::ToUtf8(GetExeFolder()), key, platform::ToUtf8(GetReleaseTime()));
    if (!copy) {
        return false;
    }
    ProcessPackageRunner processRunner;
    PackageRunner& runner = options_.runner ? *options_.runner : processRunner;
    if (!runner.Run(copy->package, {L"VantrelClient"}, platform::FromUtf8(copy->folder))) {
        WriteLog(L"The copy of the program in %s could not be started.", platform::FromUtf8(copy->folder));
        return false;
    }
    WriteLog(L"The copy of the program in %s was started.", platform::FromUtf8(copy->folder));
    return true;
}

ServiceControlHooks ClientServiceHooks(const ClientServiceContext& context)
{
    ServiceControlHooks hooks;
    hooks.startServices = [context] {
        const std::wstring address = platform::ReadIniString(context.settingsFile, L"Config", L"ServerIP");
        if (!address.empty()) {
            context.link.SetServerAddress(address.substr(0, 100), kBillingPort);
        }
        return context.link.IsRunning() || context.link.Start(L"0.0.0.0", 0, false) ? 1 : 0;
    };
    hooks.stopServices = [context] {
        context.link.Stop();
        return true;
    };
    hooks.handleRequest = [context](ControlRequest& request) {
        return HandleControlRequest({context.link, &context.control, context.settingsFile, &context.guard},
                                    request);
    };
    return hooks;
}
