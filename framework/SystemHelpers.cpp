/*
 * Puts process, folder, identity, privilege and session tasks on top of the platform layer. The
 * code keeps no state of its own; the desktop session, for example, is looked up anew on each
 * call. Starting something for the desktop user runs through one path: a command text is split
 * into arguments, GetInteractiveUserToken finds the user, and the platform starts the program with
 * that user's id and session leader. The build texts are parsed from fixed-width records, and a
 * record that fails any check gives an empty text.
 */
#include "framework/SystemHelpers.h"

#include "framework/Log.h"
#include "framework/Md5.h"
#include "platform/AsciiCase.h"
#include "platform/BoundedRead.h"
#include "platform/Format.h"
#include "platform/InteractiveUser.h"
#include "platform/LastError.h"
#include "platform/MachineInfo.h"
#include "platform/PowerActions.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxInteractiveCommandLine = 4095;
// These are bit numbers in the kernel's capability mask, not mask values; EnableDebugPrivilege
// shifts 1 by them.
constexpr int kCapKill = 5;
constexpr int kCapSysPtrace = 19;

struct BuildMoment {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "Mmm dd yyyy" with the day padded by a blank or a zero.
std::optional<BuildMoment> ReadDateRecord(std::string_view record)
{
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length test comes first because the fixed positions below are read without further
    // checks.
    if (record.size() != 11 || record[3] != ' ' || record[6] != ' ')
        return std::nullopt;
    BuildMoment moment;
    const auto month = std::find(std::begin(kMonths), std::end(kMonths), record.substr(0, 3));
    if (month == std::end(kMonths))
        return std::nullopt;
    moment.month = static_cast<int>(month - std::begin(kMonths)) + 1;
    // "Jan  2 2024" takes the single character "2", as from_chars does not skip blanks; "Jan 02
    // 2024" takes "02", which also reads as 2.
    const std::string_view day = record[4] == ' ' ? record.substr(5, 1) : record.substr(4, 2);
    const auto dayResult = std::from_chars(day.data(), day.data() + day.size(), moment.day);
    const auto yearResult = std::from_chars(record.data() + 7, record.data() + 11, moment.year);
    // Comparing ptr with the end refuses half-read numbers: "1x" would otherwise pass as day 1.
    if (dayResult.ec != std::errc() || dayResult.ptr != day.data() + day.size() || yearResult.ec != std::errc() ||
        yearResult.ptr != record.data() + 11 || moment.day < 1 || moment.day > 31)
        return std::nullopt;
    return moment;
}

// Expects "hh:mm:ss" and reads two digits at offsets 0, 3 and 6, so "13:05:09" gives 13, 5 and 9.
// On failure the moment may be partly filled, and the caller must not use it.
bool ReadTimeRecord(std::string_view record, BuildMoment& moment)
{
    if (record.size() != 8 || record[2] != ':' || record[5] != ':')
        return false;
    int* parts[] = {&moment.hour, &moment.minute, &moment.second};
    for (int i = 0; i < 3; ++i) {
        const char* begin = record.data() + 3 * i;
        const auto result = std::from_chars(begin, begin + 2, *parts[i]);
        if (result.ec != std::errc() || result.ptr != begin + 2)
            return false;
    }
    return true;
}

// The effective capability mask of this process from /proc/self/status.
uint64_t EffectiveCapabilities()
{
    const std::string status = platform::ReadFileBounded("/proc/self/status", 64 * 1024).value_or("");
    // The leading newline ties the match to the start of a line. The search text is 8 characters
    // long, hence line + 8 below for the value.
    const size_t line = status.find("\nCapEff:");
    if (line == std::string::npos)
        return 0;
    size_t pos = status.find_first_not_of(" \t", line + 8);
    // The mask stays 0 when no hexadecimal number follows, so an unreadable status counts as
    // having no capabilities.
    uint64_t mask = 0;
    if (pos != std::string::npos)
        std::from_chars(status.data() + pos, status.data() + status.size(), mask, 16);
    return mask;
}

std::optional<platform::InteractiveSession> ActiveSession()
{
    return platform::InteractiveSessionSource().get()->ActiveSession();
}

} // namespace

bool RunProcess(const std::wstring& commandLine, const std::wstring& workingFolder, bool wait, bool /*show*/)
{
    const std::vector<std::wstring> arguments = platform::SplitCommandLine(commandLine);
    if (arguments.empty())
        return false;
    // Without a given folder the program starts in this program's folder, not in the current
    // directory.
    const platform::StartOptions options{workingFolder.empty() ? GetExeFolder() : workingFolder, wait};
    return platform::StartProgram(arguments, options).started;
}

bool IsClientProgramRunning()
{
    const std::vector<platform::ProcessEntry> processes = platform::ListProcesses();
    return std::any_of(processes.begin(), processes.end(),
                       [](const platform::ProcessEntry& entry) { return platform::EqualsAsciiNoCase(entry.name, L"VantrelClient"); });
}

bool CopyFolder(const std::wstring& source, const std::wstring& destination)
{
    // With its trailing slash kept, "/a/b/" would have an empty filename(), and the contents would
    // land directly in the destination instead of in a folder "b" below it. A lone "/" is left as
    // it is.
    std::wstring from = source;
    if (from.size() > 1 && from.back() == L'/')
        from.pop_back();
    std::error_code error;
    // Paths are built from UTF-8 so that no text can make the path conversion throw.
    const fs::path sourcePath = fs::path(platform::ToUtf8(from));
    if (!fs::is_directory(sourcePath, error))
        return false;
    // Copying "/a/b" to "/c" fills "/c/b".
    const fs::path target = fs::path(platform::ToUtf8(destination)) / sourcePath.filename();
    // A copy into the folder itself would copy its own copy again, without end.
    const fs::path sourceReal = fs::weakly_canonical(sourcePath, error);
    // The target need not exist yet, so the weak form is used: it resolves links in the part that
    // exists and only normalizes the rest.
    const fs::path targetReal = fs::weakly_canonical(target, error);
    if (error)
        return false;
    // The paths are compared component by component: "/a/b/b" lies inside "/a/b", but "/a/bc" does
    // not, although its text begins the same way.
    if (std::mismatch(sourceReal.begin(), sourceReal.end(), targetReal.begin(), targetReal.end()).first ==
        sourceReal.end())
        return false;
    fs::create_directories(target, error);
    if (error)
        return false;
    // Entry by entry: links are copied as links (never followed, so a loop cannot recur) and
    // replace what a previous copy left, which fs::copy would refuse.
    for (fs::recursive_directory_iterator item(sourcePath, error), end; !error && item != end; item.increment(error)) {
        // The path below the source is carried over: "/a/b/x/y" seen from "/a/b" is "x/y".
        const fs::path to = target / item->path().lexically_relative(sourcePath);
        // Links are tested first because is_directory follows them and would take a link to a
        // folder for a folder.
        if (item->is_symlink(error)) {
            // Removing a path that does not exist is no error, so a first copy passes here too.
            fs::remove(to, error);
            if (!error)
                fs::copy_symlink(item->path(), to, error);
        } else if (item->is_directory(error)) {
            fs::create_directories(to, error);
        } else if (!error) {
            fs::copy_file(item->path(), to, fs::copy_options::overwrite_existing, error);
        }
    }
    return !error;
}

// "Jan  2 2024" and "13:05:09" give "2024-01-02 13:05:09"; both records must be readable.
std::wstring FormatReleaseTime(std::string_view dateRecord, std::string_view timeRecord)
{
    std::optional<BuildMoment> moment = ReadDateRecord(dateRecord);
    if (!moment || !ReadTimeRecord(timeRecord, *moment))
        return {};
    return platform::Format(L"%04d-%02d-%02d %02d:%02d:%02d", moment->year, moment->month, moment->day, moment->hour,
                            moment->minute, moment->second);
}

// The same date gives "20240102", which sorts by time as plain text.
std::wstring FormatBuildDate(std::string_view dateRecord)
{
    const std::optional<BuildMoment> moment = ReadDateRecord(dateRecord);
    if (!moment)
        return {};
    return platform::Format(L"%04d%02d%02d", moment->year, moment->month, moment->day);
}

std::wstring GetReleaseTime() { return FormatReleaseTime(platform::BuildDateRecord(), platform::BuildTimeRecord()); }

std::wstring GetBuildDate() { return FormatBuildDate(platform::BuildDateRecord()); }

std::wstring GetOsVersionText()
{
    const std::wstring version = platform::OsVersionText();
    if (version.empty())
        return {};
    return version + platform::Format(L", PageSize %d, %s", platform::PageSize(), GetMachineId(3));
}

std::wstring GetCpuIdText() { return platform::CpuIdText(); }

std::wstring GetMachineId(int kind)
{
    // The text chosen here determines the id, so any change to its format gives every machine a
    // new one. Kind 3 calls this function for kinds 0 and 1 and hashes their 32 digits together;
    // kind 1 has no branch of its own and takes the volume serial.
    std::wstring text;
    if (kind == 0)
        text = GetCpuIdText();
    else if (kind == 3)
        text = GetMachineId(0) + GetMachineId(1);
    else
        text = platform::Format(L"%08X", platform::VolumeSerialNumber());
    return GetMd5Text(text).substr(0, 16);
}

// Only reports what the process may do already; nothing is switched on. Root passes without a look
// at the mask.
bool EnableDebugPrivilege()
{
    if (::geteuid() == 0)
        return true;
    // Bits 5 and 19 make 0x80020, and both must be set: one capability alone is not enough.
    const uint64_t needed = (uint64_t{1} << kCapKill) | (uint64_t{1} << kCapSysPtrace);
    return (EffectiveCapabilities() & needed) == needed;
}

bool IsInteractiveUserProcess(pid_t pid)
{
    const std::optional<platform::ProcessEntry> process = platform::ReadProcess(pid);
    if (!process)
        return false;
    // Only the user ids are compared, so a process this user runs outside the desktop session
    // counts as well. Without an active session the answer is false.
    const std::optional<platform::InteractiveSession> session = ActiveSession();
    return session && session->uid == process->owner;
}

bool GetInteractiveUserToken(InteractiveUserToken& token)
{
    // When there is no session the caller's token is left unchanged.
    const std::optional<platform::InteractiveSession> session = ActiveSession();
    if (!session)
        return false;
    token = InteractiveUserToken{session->uid, session->userName, session->id, session->leader};
    return true;
}

bool RunAsInteractiveUser(const std::vector<std::wstring>& arguments)
{
    InteractiveUserToken token;
    if (!GetInteractiveUserToken(token))
        return false;
    return platform::StartProgramAsUser(arguments, token.uid, token.sessionLeader).started;
}

bool RunAsInteractiveUser(const std::wstring& commandLine)
{
    // Cut short, the text would start another command than the one asked for.
    if (commandLine.size() > kMaxInteractiveCommandLine) {
        platform::SetLastError(E2BIG);
        return false;
    }
    // An empty or blank command text yields no program to start and is refused before the session
    // is looked up.
    const std::vector<std::wstring> arguments = platform::SplitCommandLine(commandLine);
    return !arguments.empty() && RunAsInteractiveUser(arguments);
}

bool LaunchUserNotification(const std::wstring& text)
{
    // Naming the vector type selects the form that does not split, so blanks and quotes in the
    // text stay in one argument. The length limit of the command text form does not apply here.
    return RunAsInteractiveUser(std::vector<std::wstring>{platform::ExecutablePath(), L"-notification", text});
}

bool ExitWindowsSession(int mode)
{
    const std::shared_ptr<platform::PowerActions> power = platform::CurrentPowerActions().get();
    switch (mode) {
    case 0: {
        // Only the log-off needs a session; the other two modes work with nobody logged in.
        const std::optional<platform::InteractiveSession> session = ActiveSession();
        return session && power->TerminateSession(session->id);
    }
    case 1:
        return power->PowerOff();
    case 2:
        return power->Reboot();
    default:
        platform::SetLastError(EINVAL);
        return false;
    }
}
