/*
 * Installs, controls and queries a program's systemd unit by writing its file and running
 * systemctl. Install checks its input, writes the text of UnitFileText through a temporary file,
 * and then has systemd reload and enable it; Uninstall goes the opposite way. Start and Stop only
 * queue a job, so a caller learns the outcome by repeated QueryState calls.
 * RecordingServiceManager plays the same interface in memory, with its state behind one mutex, and
 * CurrentServiceManager holds the instance in use.
 */
#include "platform/ServiceManager.h"

#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <chrono>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A query that takes longer is killed by RunForOutput, and QueryState then answers NotInstalled.
constexpr std::chrono::seconds kQueryTimeout{30};

std::wstring UnitName(const std::wstring& name)
{
    return name + L".service";
}

bool RunToSuccess(const std::vector<std::wstring>& arguments)
{
    // The true asks StartProgram to wait for the end; without it there would be no exit code to
    // judge by.
    const StartResult result = StartProgram(arguments, StartOptions{L"", true});
    return result.started && result.exitCode == 0;
}

// A C-style quoted word of a unit file line; "%" and "$" would be specifiers and variables.
std::string QuotedWord(std::string_view word)
{
    // The path /opt/a b/50%$x becomes "/opt/a b/50%%$$x", with the quotes as part of the result.
    std::string quoted = "\"";
    for (const char c : word) {
        switch (c) {
        case '"':
        case '\\':
            quoted += '\\';
            quoted += c;
            break;
        case '%':
            quoted += "%%";
            break;
        case '$':
            quoted += "$$";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Used on the executable path before it goes into a unit file, where a line break would end the
// ExecStart line and begin another setting.
bool HasControlCharacter(std::wstring_view text)
{
    for (const wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Written beside the target and renamed over it, so a unit is never seen half written.
bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The mode given to open is narrowed by the umask and has no effect on a file that already
    // exists, so it is set outright here.
    bool written = ::fchmod(fd, 0644) == 0;
    // write may take only a part of the text, so the loop goes on from the bytes done. A count of
    // 0 ends it as a failure, as it would otherwise repeat without progress.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            done += static_cast<size_t>(count);
    }
    // fsync and close stand to the left of the && so that they run even after a failed write. The
    // data is flushed before the rename, so that the final name does not come to stand for content
    // that has not reached the disk.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    // Kept before the unlink, which may change errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    SetLastError(error);
    return false;
}

} // namespace

// The name becomes a file name and a systemctl argument. Without a slash it cannot lead out of the
// unit folder, and 200 characters plus ".service" make 208, below the usual file name limit of
// 255.
bool IsValidUnitName(const std::wstring& name)
{
    if (name.empty() || name.size() > 200)
        return false;
    for (const wchar_t c : name) {
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                             c == L':' || c == L'-' || c == L'_' || c == L'.';
        if (!allowed)
            return false;
    }
    return true;
}

// Checks neither argument; SystemdServiceManager::Install does that before the call. An executable
// such as /home/a/app leaves out the ProtectHome line, while /opt/app gets it. The prefixes end in
// a slash, so /homework/app counts as outside.
std::string UnitFileText(const std::wstring& name, const std::wstring& executable)
{
    const std::string path = ToUtf8(executable);
    // The program folder holds the data: a folder under /home must stay visible to the service.
    const bool underHome = path.starts_with("/home/") || path.starts_with("/root/");
    // TimeoutStopSec leaves room for the database backup of the stop.
    return "[Unit]\n"
           "Description=" + ToUtf8(name) + " service of the café billing system\n"
           "After=network-online.target\n"
           "Wants=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "NotifyAccess=main\n"
           "ExecStart=" + QuotedWord(path) + " -service\n"
           "Restart=on-failure\n"
           "TimeoutStopSec=300\n"
           "LimitNOFILE=65536\n"
           "NoNewPrivileges=yes\n"
           "PrivateTmp=yes\n"
           "ProtectSystem=full\n" +
           (underHome ? "" : "ProtectHome=yes\n") +
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

SystemdServiceManager::SystemdServiceManager(std::string unitFolder) : unitFolder_(std::move(unitFolder)) {}

bool SystemdServiceManager::Available()
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path does not count as a running
    // systemd.
    return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SystemdServiceManager::UnitPath(const std::wstring& name) const
{
    return unitFolder_ + "/" + ToUtf8(UnitName(name));
}

bool SystemdServiceManager::Install(const std::wstring& name, const std::wstring& executable)
{
    // All checks come before the first write, so refused input leaves no trace. The path must be
    // absolute because the service does not start from the caller's folder.
    if (!IsValidUnitName(name) || executable.empty() || executable[0] != L'/' || HasControlCharacter(executable)) {
        SetLastError(EINVAL);
        return false;
    }
    const std::string path = UnitPath(name);
    if (!WriteFileAtomically(path, UnitFileText(name, executable)))
        return false;
    // The reload comes first so that systemd knows the new file when it is asked to enable the
    // unit.
    if (RunToSuccess({L"systemctl", L"daemon-reload"}) && RunToSuccess({L"systemctl", L"enable", UnitName(name)}))
        return true;
    // A unit the manager did not take is not left behind.
    ::unlink(path.c_str());
    (void)RunToSuccess({L"systemctl", L"daemon-reload"});
    // A failed systemctl gives an exit code and no errno, so a general error is reported.
    SetLastError(EIO);
    return false;
}

bool SystemdServiceManager::Uninstall(const std::wstring& name)
{
    if (!IsValidUnitName(name)) {
        SetLastError(EINVAL);
        return false;
    }
    // The stop and the disable run while the unit file is still there for systemctl to find. The
    // reload after the removal makes systemd forget the unit, and its result does not change the
    // answer.
    const std::string path = UnitPath(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    // The stop and the disable may fail for a unit that never ran; the removal decides.
    (void)RunToSuccess({L"systemctl", L"stop", UnitName(name)});
    (void)RunToSuccess({L"systemctl", L"disable", UnitName(name)});
    if (::unlink(path.c_str()) != 0)
        return false;
    (void)RunToSuccess({L"systemctl", L"daemon-reload"});
    return true;
}

bool SystemdServiceManager::Start(const std::wstring& name)
{
    // With --no-block systemctl returns once the job is queued: true means the start was accepted,
    // not that the service runs.
    return IsValidUnitName(name) && Available() && RunToSuccess({L"systemctl", L"start", L"--no-block", UnitName(name)});
}

bool SystemdServiceManager::Stop(const std::wstring& name)
{
    return IsValidUnitName(name) && Available() && RunToSuccess({L"systemctl", L"stop", L"--no-block", UnitName(name)});
}

ServiceState SystemdServiceManager::QueryState(const std::wstring& name)
{
    if (!IsValidUnitName(name) || !Available())
        return ServiceState::NotInstalled;
    const auto output = RunForOutput(
        {L"systemctl", L"show", L"--property=LoadState", L"--property=ActiveState", UnitName(name)}, kQueryTimeout);
    if (!output)
        return ServiceState::NotInstalled;
    const std::string_view text = *output;
    // systemctl show also succeeds for an unknown unit and then reports LoadState=not-found, so
    // the load state has to be tested and not just the exit code.
    if (text.find("LoadState=loaded") == std::string_view::npos)
        return ServiceState::NotInstalled;
    // The property name is part of the search text, so "ActiveState=inactive" does not match here.
    if (text.find("ActiveState=active\n") != std::string_view::npos ||
        text.find("ActiveState=reloading") != std::string_view::npos)
        return ServiceState::Running;
    if (text.find("ActiveState=activating") != std::string_view::npos)
        return ServiceState::StartPending;
    if (text.find("ActiveState=deactivating") != std::string_view::npos)
        return ServiceState::StopPending;
    // Reached by a loaded unit that is inactive or failed; the two are not told apart.
    return ServiceState::Stopped;
}

bool RecordingServiceManager::Install(const std::wstring& name, const std::wstring& executable)
{
    // Record locks the same mutex, which is not recursive, so it has to be called before the lock
    // below is taken. The other recorded calls keep this order too.
    Record(L"install " + name + L" " + executable);
    const std::lock_guard lock(mutex_);
    unitText_ = UnitFileText(name, executable);
    state_ = ServiceState::Stopped;
    return true;
}

bool RecordingServiceManager::Uninstall(const std::wstring& name)
{
    Record(L"uninstall " + name);
    const std::lock_guard lock(mutex_);
    unitText_.clear();
    state_ = ServiceState::NotInstalled;
    return true;
}

bool RecordingServiceManager::Start(const std::wstring& name)
{
    Record(L"start " + name);
    const std::lock_guard lock(mutex_);
    if (state_ == ServiceState::NotInstalled)
        return false;
    // A start of a running service changes nothing, while one during a pending start begins the
    // count anew.
    if (state_ != ServiceState::Running) {
        state_ = ServiceState::StartPending;
        pendingLeft_ = options_.startPendingQueries;
    }
    return true;
}

bool RecordingServiceManager::Stop(const std::wstring& name)
{
    Record(L"stop " + name);
    const std::lock_guard lock(mutex_);
    if (state_ == ServiceState::NotInstalled)
        return false;
    // The stop takes effect at once; StopPending is seen only when SetState puts it there.
    state_ = ServiceState::Stopped;
    return true;
}

ServiceState RecordingServiceManager::QueryState(const std::wstring& name)
{
    Record(L"query " + name);
    const std::lock_guard lock(mutex_);
    // With startPendingQueries 2 the first two queries answer StartPending while the count goes 2,
    // 1, 0, and the third gives Running, or Stopped with failStart. With 0 the first query already
    // gives the final state.
    if (state_ == ServiceState::StartPending) {
        if (pendingLeft_ > 0)
            --pendingLeft_;
        else
            state_ = options_.failStart ? ServiceState::Stopped : ServiceState::Running;
    }
    return state_;
}

std::vector<std::wstring> RecordingServiceManager::Calls() const
{
    // The list is copied under the lock, so the caller's copy does not change with later calls.
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::string RecordingServiceManager::UnitText() const
{
    const std::lock_guard lock(mutex_);
    return unitText_;
}

// Sets the state without recording a call and leaves pendingLeft_ as it is, so a StartPending set
// here lasts for whatever count remains.
void RecordingServiceManager::SetState(ServiceState state)
{
    const std::lock_guard lock(mutex_);
    state_ = state;
}

void RecordingServiceManager::Record(std::wstring call)
{
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

CurrentInstance<ServiceManager>& CurrentServiceManager()
{
    // Created on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static CurrentInstance<ServiceManager> instance(std::make_shared<SystemdServiceManager>());
    return instance;
}

} // namespace platform
