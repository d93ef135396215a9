#pragma once
// The start of both desktop programs: one start of the executable runs exactly one mode, chosen
// from the command line. Every mode but the desktop one runs without windows, so the framework
// never touches the window layer: the program supplies the desktop mode as a hook.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class AppMode {
    Dump,
    Upgrade,
    Usage,
    Version,
    Uninstall,
    Restart,
    Start,
    Stop,
    Update,
    Service,
    Desktop
};

inline constexpr const wchar_t* kUsageText = L"-uninstall: uninstall program\r\n-start: start service\r\n"
                                             L"-stop: stop service\r\n-restart: restart service\r\n"
                                             L"-update: update xml data";

// The arguments after the program joined with blanks, as the options are compared.
[[nodiscard]] std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);
// The command line is the option, without regard to case (how the programs' own options match).
[[nodiscard]] bool IsCommandLineOption(std::wstring_view commandLine, std::wstring_view option);
// The whole command line is compared without regard to case; "-restart" and "-dump" need only
// begin it, and "-Upgrade" must be the first argument. "--help" and "-h" show the usage as "/?"
// does; "--version" prints the version.
[[nodiscard]] AppMode ParseAppMode(const std::vector<std::wstring>& arguments);

// The user's XDG autostart folder ($XDG_CONFIG_HOME/autostart or ~/.config/autostart); empty
// when neither variable names an absolute folder.
[[nodiscard]] std::string UserAutostartFolder();
// The program's entry there: <folder>/<program name>.desktop; empty without a folder.
[[nodiscard]] std::string AutostartEntryPath();

// Takes the single-instance mark "Global\<program name> is running". False when this process
// holds it now; true when another process holds it (or it cannot be taken).
bool IsAppAlreadyRunning();

class CWinAppBasic {
public:
    virtual ~CWinAppBasic() = default;

    // Runs the mode of the command line (the arguments after the program). True only in the
    // desktop mode, when the program goes on with its windows; otherwise ExitCode() is the
    // process's exit code.
    bool InitInstance(const std::vector<std::wstring>& arguments);
    [[nodiscard]] int ExitCode() const { return exitCode_; }
    [[nodiscard]] AppMode Mode() const { return mode_; }
    [[nodiscard]] const std::wstring& CommandLine() const { return commandLine_; }
    [[nodiscard]] const std::vector<std::wstring>& Arguments() const { return arguments_; }

    // How long "-uninstall" waits for the program's other instances to end.
    static constexpr int kUninstallWaitSteps = 30;
    static constexpr std::chrono::milliseconds kStep{1000};
    static constexpr int kConnectSteps = 5;

protected:
    // Program hooks.
    // False when the crash-dump mode was served (the start ends); otherwise installs the crash
    // handler.
    virtual bool InstallCrashHandler();
    // Anything but -1 when the updater mode was served (the start ends). A program with
    // windows returns RunUpgradeWithWindows(Arguments()) (framework/ui/UpdateWindows.h).
    virtual int RunUpgrade() { return mode_ == AppMode::Upgrade ? 0 : -1; }
    // False ends the start (with ExitCode()).
    virtual bool PreInitInstance() { return true; }
    // The program's own part of "-uninstall".
    virtual void UninstallProgram() {}
    // Asks the program's running desktop instance to exit.
    virtual void ExitRunningDesktop() {}
    // The desktop mode: true when the program goes on with its windows.
    virtual bool InitDesktop() { return true; }
    virtual void ShowUsage(const std::wstring& text);
    // What a command is doing while it waits (stdout).
    virtual void ReportProgress(const std::wstring& text);
    virtual void ReportFailure(const std::wstring& text);

    // What the modes do to the system; tests replace them.
    virtual bool IsAnotherInstanceRunning() { return IsAppAlreadyRunning(); }
    virtual bool ConnectControl();
    virtual long SendControlCommand(uint32_t command);
    virtual void DisconnectControl();
    virtual bool UninstallService();
    virtual bool RemoveAutostartEntry();
    virtual int RunService();
    virtual void Pause(std::chrono::milliseconds duration);

    void SetExitCode(int code) { exitCode_ = code; }

private:
    void RunServiceCommands();
    void RunUninstall();

    AppMode mode_ = AppMode::Desktop;
    std::vector<std::wstring> arguments_;
    std::wstring commandLine_;
    int exitCode_ = 0;
};
