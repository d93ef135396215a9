#pragma once
// The server program's start: the billing service (-service) and its one-shot commands, the
// install step, Wake-on-LAN and the notification pop-up; without one of these words it is the
// cashier console, which the window build supplies (CVantrelDesktopApp). Nothing runs on a PC
// where this installation's client program runs.
#include <optional>
#include <string>
#include <vector>

#include "console/app/ConsoleArguments.h"
#include "framework/WinAppBasic.h"

class CVantrelApp : public CWinAppBasic {
public:
    // The process's exit code for the arguments after the program.
    int Run(const std::vector<std::wstring>& arguments);

    // The entry that starts the console quietly at the user's logon: Exec="<exe>" -mini, the
    // path quoted by the desktop-entry rules. Empty for a path no entry can hold (a line end).
    [[nodiscard]] static std::string AutostartEntryText(const std::wstring& executable);

protected:
    bool PreInitInstance() override;
    void UninstallProgram() override;
    bool InitDesktop() override;

    // The window build's parts; without windows they say so.
    virtual int ShowNotification(const NotificationRequest& request);
    // The console's message loop after InitDesktop; its exit code.
    virtual int RunDesktop() { return ExitCode(); }
    // After the desktop mode ended, however it ended.
    virtual void ExitInstance() {}

    // What the start does to the machine; tests replace them.
    // A client program of this installation (its folder) runs, or one whose executable this
    // process cannot read.
    virtual bool IsClientRunning();
    virtual bool SendWakeOnLan(const std::wstring& macAddress);
    // The install step's parts: the service, the autostart entry, the crash-dump folder.
    virtual bool InstallService();
    virtual bool WriteAutostartEntry();
    virtual bool CreateDumpFolder();

    // False, with the exit code set, for a command line the console does not start with.
    bool CheckConsoleCommandLine();

private:
    bool Install();
};
