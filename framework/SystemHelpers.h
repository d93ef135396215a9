#pragma once
// Operating-system helpers shared by the framework and the programs: starting programs (also
// in the desktop user's session from the service), the client program check, folder copy,
// build and machine identity, privileges and ending the session.
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// Splits the command text by the Windows rules and starts the program it names, never through
// a shell, in the working folder (the program folder when none is given); with wait, returns
// when the program has ended. There are no console windows to show or hide: show is accepted
// for the callers' sake and changes nothing. True when the program was started.
bool RunProcess(const std::wstring& commandLine, const std::wstring& workingFolder = L"", bool wait = false,
                bool show = false);

// True when a process whose executable is named "VantrelClient" (any case) runs on this machine.
bool IsClientProgramRunning();

// Copies the source folder (one trailing "/" dropped) into the destination folder, which is
// created when missing: everything below it, existing files overwritten, links copied as links.
// False (and nothing copied) when the source is no folder or the copy would land inside it.
bool CopyFolder(const std::wstring& source, const std::wstring& destination);

// The build's date and time: "%Y-%m-%d %H:%M:%S" and "%Y%m%d".
std::wstring GetReleaseTime();
std::wstring GetBuildDate();
// The same from the compiler's records ("Jan  2 2024", "13:05:09"); empty for a record that
// does not read as one.
std::wstring FormatReleaseTime(std::string_view dateRecord, std::string_view timeRecord);
std::wstring FormatBuildDate(std::string_view dateRecord);

// The system line for the log: "Linux %d.%d " and " x64" or " x86", then ", PageSize %d, %s"
// with the page size and the kind-3 machine id. Empty when the kernel version cannot be read.
std::wstring GetOsVersionText();
std::wstring GetCpuIdText();
// 16 hex digits of the MD5 text of: kind 0 the CPU id text, kind 3 the kind-0 id followed by
// the kind-1 id, any other kind the file-system serial as "%08X".
std::wstring GetMachineId(int kind);

// True when this process may read other users' processes and signal them: root, or both
// CAP_SYS_PTRACE and CAP_KILL in effect.
bool EnableDebugPrivilege();

// The user at the machine, named instead of carried as a token.
struct InteractiveUserToken {
    uid_t uid = 0;
    std::wstring userName;
    std::string sessionId;
    pid_t sessionLeader = 0;
};

// True when the process belongs to the user of the active desktop session of seat0.
bool IsInteractiveUserProcess(pid_t pid);
// The user of the active desktop session of seat0; false when nobody is logged in there.
bool GetInteractiveUserToken(InteractiveUserToken& token);
// Starts the program as that user in that session (with the session's display and bus).
// The command text (at most 4095 characters, longer ones are refused) is split by the Windows
// rules; the argument vector form passes its arguments as they are.
bool RunAsInteractiveUser(const std::wstring& commandLine);
bool RunAsInteractiveUser(const std::vector<std::wstring>& arguments);
// Shows the text in the user's session: this program with "-notification" and the text as one
// argument each, so no text can add arguments of its own.
bool LaunchUserNotification(const std::wstring& text);

// 0 logs the seat0 desktop session off (false when there is none), 1 shuts the machine down,
// 2 restarts it, both without waiting for the session's programs; other modes are refused.
bool ExitWindowsSession(int mode);
