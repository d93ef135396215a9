/*
 * Decides what one start of the server program does and turns the outcome into the process's exit
 * code. Run serves a notification first, then refuses to start beside this installation's client,
 * and only then enters InitInstance. The overridden steps for Wake-on-LAN, installing and the
 * console report through SetExitCode, and Run returns that code when no desktop was initialised.
 * The lower half holds the parts of the install step, which Install combines into one result.
 */
#include "console/app/VantrelApp.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "framework/FirewallHelper.h"
#include "framework/FolderModes.h"
#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/NetworkHelpers.h"
#include "platform/AsciiCase.h"
#include "platform/ProcessList.h"
#include "platform/ProgramPath.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"

namespace {

constexpr const wchar_t* kClientProgram = L"VantrelClient";

// A desktop entry's Exec argument: in double quotes, with ", `, $ and \ escaped for the
// argument and every \ escaped again for the entry's string value; % is written %%.
std::string QuoteExecArgument(const std::string& path)
{
    std::string quoted = "\"";
    // The path /opt/a$b comes out with two backslashes before the $, a backslash in the path
    // becomes four, and 50% becomes 50%%.
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

int CVantrelApp::Run(const std::vector<std::wstring>& arguments)
{
    // Tested before the client check, so a notification request is answered even while the client
    // program runs.
    if (const std::optional<NotificationRequest> request = ParseNotificationRequest(arguments))
        return ShowNotification(*request);
    if (IsClientRunning()) {
        WriteLog(L"The client program runs on this PC; %s does not start beside it", GetExeBaseName());
        return 1;
    }
    const bool desktop = InitInstance(arguments);
    const int code = desktop ? RunDesktop() : ExitCode();
    // Asks for the mode, not for the result above, so the cleanup also runs when the desktop mode
    // was entered but its initialisation returned false.
    if (Mode() == AppMode::Desktop)
        ExitInstance();
    return code;
}

bool CVantrelApp::PreInitInstance()
{
    // A text that WakeOnLanRequest accepts ends in false whether or not the packet went out; the
    // exit code tells the two apart. A text it rejects falls through to the steps below.
    if (const std::optional<std::wstring> mac = WakeOnLanRequest(Arguments())) {
        const bool sent = SendWakeOnLan(*mac);
        if (!sent)
            WriteLogAndStderr(L"*** ERROR *** The Wake-on-LAN packet for %s could not be sent", *mac);
        SetExitCode(sent ? 0 : 1);
        return false;
    }
    // Returns true even when the installation failed, so the exit code set here has to survive
    // what follows; InitDesktop leaves it alone for this command line.
    if (IsInstallRequest(Arguments()))
        SetExitCode(Install() ? 0 : 1);
    return true;
}

bool CVantrelApp::Install()
{
    WriteLog(L"Crash-dump settings: nothing to set here, the system's core dump handling applies");
    // Each part runs whatever became of the one before, and the results are joined only at the
    // end. A missing dump folder therefore fails the install step as a whole without keeping the
    // service from being set up.
    const bool dumps = CreateDumpFolder();
    if (!dumps)
        WriteLogAndStderr(L"*** ERROR *** The folder %s/dump could not be made", GetExeFolder());
    const bool service = InstallService();
    const bool autostart = WriteAutostartEntry();
    if (!autostart)
        WriteLogAndStderr(L"*** ERROR *** The autostart entry %s could not be written",
                          platform::FromUtf8(AutostartEntryPath()));
    (void)SetFirewallExceptionAll(true, L"");
    // The firewall call's result is dropped above, so it does not affect the exit code.
    return service && autostart && dumps;
}

void CVantrelApp::UninstallProgram()
{
    (void)SetFirewallExceptionAll(false, L"");
}

bool CVantrelApp::CheckConsoleCommandLine()
{
    if (IsConsoleCommandLine(Arguments()))
        return true;
    std::fprintf(stderr, "Unknown option \"%s\"; \"Vantrel /?\" lists the options.\n",
                 platform::ToUtf8(CommandLine()).c_str());
    SetExitCode(2);
    return false;
}

bool CVantrelApp::InitDesktop()
{
    if (!CheckConsoleCommandLine())
        return false;
    // After "-install" the exit code already holds the installation's result; setting 1 here would
    // report a successful installation as failed.
    if (!IsInstallRequest(Arguments())) {
        std::fputs("The cashier console is not part of this build (made without the window layer); "
                   "\"Vantrel -service\" runs the billing service.\n",
                   stderr);
        SetExitCode(1);
    }
    return false;
}

int CVantrelApp::ShowNotification(const NotificationRequest& request)
{
    WriteLog(L"Notification not shown (no window layer in this build): %s", request.message);
    return 1;
}

bool CVantrelApp::IsClientRunning()
{
    const std::filesystem::path folder = platform::ToUtf8(GetExeFolder());
    for (const platform::ProcessEntry& process : platform::ListProcesses()) {
        if (!platform::EqualsAsciiNoCase(process.name, kClientProgram))
            continue;
        // A client whose path cannot be read might belong to this folder, so it counts as running
        // here.
        if (process.exePath.empty())
            return true;
        std::error_code error;
        const std::filesystem::path exe = platform::ToUtf8(process.exePath);
        // Compares the folders as file system objects, so a path through a symbolic link still
        // matches. If the comparison fails, the result is false and the search goes on with the
        // next process.
        if (std::filesystem::equivalent(exe.parent_path(), folder, error))
            return true;
    }
    return false;
}

bool CVantrelApp::SendWakeOnLan(const std::wstring& macAddress)
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::SendWakeOnLan(macAddress);
}

bool CVantrelApp::InstallService()
{
    // Asked before anything is changed, so a machine without systemd keeps its groups, folder
    // modes and services as they were.
    if (!platform::CurrentServiceManager().get()->Available()) {
        std::fputs(
            "Installing the service needs systemd, which does not run here; run the billing service in the "
            "foreground with \"Vantrel -service\" instead.\n",
            stderr);
        return false;
    }
    // A failure here or in the folder modes is only printed; the installation goes on.
    if (!CreateProgramGroup())
        std::fprintf(stderr,
                     "The group %s could not be created; the desktop programs cannot share the data.\n",
                     kProgramGroup);
    if (const std::wstring problem = ApplyFolderModes(GetExeFolder()); !problem.empty())
        std::fprintf(stderr, "The folder modes could not be set: %s\n", platform::ToUtf8(problem).c_str());
    (void)g_ntService.Uninstall();
    // The result of the removal above is dropped, so a first installation with nothing to remove
    // goes on as well. This call alone decides what the method returns.
    const bool installed = g_ntService.InstallAndStart();
    std::fprintf(installed ? stdout : stderr, "%s\n",
                 installed ? "The service is installed and runs." : "The service could not be installed.");
    return installed;
}

std::string CVantrelApp::AutostartEntryText(const std::wstring& executable)
{
    const std::string path = platform::ToUtf8(executable);
    // A line end would close the Exec line and turn the rest of the path into further lines of the
    // entry. The empty text makes WriteAutostartEntry fail.
    if (path.find_first_of("\r\n") != std::string::npos)
        return "";
    return "[Desktop Entry]\nType=Application\nName=" + platform::ToUtf8(GetExeBaseName()) +
           "\nExec=" + QuoteExecArgument(path) + " -mini\nX-GNOME-Autostart-enabled=true\n";
}

bool CVantrelApp::WriteAutostartEntry()
{
    const std::string entry = AutostartEntryPath();
    const std::string text = AutostartEntryText(platform::ExecutablePath());
    // Checked before the file is opened, because opening truncates an entry that already exists.
    if (entry.empty() || text.empty())
        return false;
    std::error_code error;
    // The error is not looked at: without the folder the file cannot be opened, and the stream's
    // state reports that below.
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path(), error);
    std::ofstream out(entry, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings a failed write, such as one on a full disk, into the result; left to
    // the destructor it would go unnoticed.
    return static_cast<bool>(out.flush());
}

bool CVantrelApp::CreateDumpFolder()
{
    return CreateFolder(GetExeFolder() + L"/dump");
}
