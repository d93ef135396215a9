/*
 * Turns a message into one line with its time and appends it to the day's files in the Log folder
 * beside the executable. WriteLogText works in a fixed order: save the caller's error codes, cut
 * and format the text, copy it to stderr, check the settings, purge old files, create the folder,
 * append. One mutex covers everything from taking the time to the last append, including the
 * cached settings, so threads of this process write one after another. The folder and file names
 * are derived from the executable's path. A failure to write is dropped silently.
 */
#include "framework/Log.h"

#include "platform/AsciiCase.h"
#include "platform/Immortal.h"
#include "platform/IniFile.h"
#include "platform/LastError.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted in characters of the message, before the time and an error's reason are added.
constexpr size_t kMaxMessage = 8191;
constexpr std::wstring_view kErrorMarker = L"*** ERROR ***";
constexpr std::wstring_view kWarningMarker = L"*** WARNING ***";
constexpr int64_t kSecondsPerDay = 86400;

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The log settings, read again only when the settings file changed since the last read.
class LogSettings {
public:
    bool Enabled()
    {
        const std::wstring file = GetLocalSettingsFile();
        struct stat st {};
        const bool exists = ::stat(platform::ToUtf8(file).c_str(), &st) == 0;
        // The first call always reads. Device and inode reveal a file replaced by another one, and
        // the change time reveals an edit whose modification time was set back. A file that stays
        // missing is not read again.
        if (!valid_ || file != file_ || exists != exists_ ||
            (exists &&
             (st.st_dev != stat_.st_dev || st.st_ino != stat_.st_ino || st.st_size != stat_.st_size ||
              !SameTime(st.st_mtim, stat_.st_mtim) || !SameTime(st.st_ctim, stat_.st_ctim)))) {
            saveLog_ = platform::ReadIniInt(file, L"Config", L"SaveLog", 1);
            saveLogDays_ = platform::ReadIniInt(file, L"Config", L"SaveLogDays", 30);
            file_ = file;
            exists_ = exists;
            // This state was taken before the values were read, so a change made in between
            // differs at the next call and leads to a new read.
            stat_ = st;
            valid_ = true;
        }
        // Zero or negative days turn the files off. This also protects the purge, whose cutoff
        // would otherwise be now or later and take today's files too.
        return saveLog_ != 0 && saveLogDays_ > 0;
    }
    // Meaningful after Enabled(), which refreshes the value.
    int Days() const { return saveLogDays_; }

private:
    static bool SameTime(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    bool valid_ = false;
    std::wstring file_;
    bool exists_ = false;
    struct stat stat_ {};
    int saveLog_ = 1;
    int saveLogDays_ = 30;
};

// Deletes the log and fatal files last written at or before the cutoff.
void PurgeOldFiles(const std::string& folder, int64_t cutoff)
{
    // A missing folder means nothing to purge; the pointer closes the folder on each way out.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return;
    }
    auto matches = [](std::string_view name, std::string_view prefix) {
        constexpr std::string_view suffix = ".txt";
        // Keeps prefix and suffix from overlapping: with "log-" and ".txt" a name needs at least 8
        // characters. It also keeps both substr calls within the name.
        if (name.size() < prefix.size() + suffix.size()) {
            return false;
        }
        // Both views must have the same length, as only the first one's is checked. The prefixes
        // match in either case because the files are created as "Log-" and "Fatal-".
        auto equalNoCase = [](std::string_view a, std::string_view b) {
            for (size_t i = 0; i < a.size(); ++i) {
                const auto lower = [](char c) {
                    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                };
                if (lower(a[i]) != lower(b[i])) {
                    return false;
                }
            }
            return true;
        };
        return equalNoCase(name.substr(0, prefix.size()), prefix) &&
               equalNoCase(name.substr(name.size() - suffix.size()), suffix);
    };
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!matches(name, "log-") && !matches(name, "fatal-")) {
            continue;
        }
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        // lstat looks at the entry itself, so a link with a log's name is left in place.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<int64_t>(st.st_mtim.tv_sec) <= cutoff) {
            ::unlink(path.c_str());
        }
    }
}

void AppendToFile(const std::string& path, const std::string& bytes)
{
    // Logs name members and PCs: the owner and the program's group only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    // The mode given to open counts only for a new file, so an existing one is narrowed here: 0664
    // becomes 0660.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 007) != 0) {
        (void)::fchmod(fd, st.st_mode & 0770);
    }
    // One write per line keeps lines of other processes from landing inside it.
    size_t done = 0;
    // Continues after a partial or interrupted write, and the limit of 100 attempts keeps logging
    // from hanging the program when nothing gets written.
    for (int attempt = 0; done < bytes.size() && attempt < 100; ++attempt) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) {
            break;
        }
        done += written > 0 ? static_cast<size_t>(written) : 0;
    }
    ::close(fd);
}

// One message is one line: line ends inside it become blanks, the ones at its end go.
std::wstring OneLine(std::wstring text)
{
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) {
        text.pop_back();
    }
    // A whole run of line ends becomes one blank: "a\r\n\r\nb" turns into "a b".
    for (size_t at = 0; (at = text.find_first_of(L"\r\n", at)) != std::wstring::npos;) {
        const size_t end = text.find_first_not_of(L"\r\n", at);
        text.replace(at, (end == std::wstring::npos ? text.size() : end) - at, L" ");
        ++at;
    }
    return text;
}

void WriteToStderr(const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero also ends the loop, which could otherwise spin without progress.
        if (written <= 0) {
            return;
        }
        done += static_cast<size_t>(written);
    }
}

std::wstring LocalTimeText(const std::tm& local, const char* format)
{
    // The formats used here need 10 characters at most; strftime returns 0 for a text that does
    // not fit, which would give an empty string.
    char buffer[32] = {};
    const size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::wstring(buffer, buffer + length);
}

// Keeps the caller's errno and last-error code: logging must not change what the caller
// reads after it.
class ErrorStateGuard {
public:
    // errno_ is declared first and so is saved before GetLastError is called.
    ErrorStateGuard() : errno_(errno), lastError_(platform::GetLastError()) {}
    ~ErrorStateGuard()
    {
        platform::SetLastError(lastError_);
        // Restored last, so that nothing done by SetLastError can change it.
        errno = errno_;
    }
    ErrorStateGuard(const ErrorStateGuard&) = delete;
    ErrorStateGuard& operator=(const ErrorStateGuard&) = delete;

private:
    int errno_;
    uint32_t lastError_;
};

} // namespace

std::wstring GetExeFolder()
{
    const std::wstring path = platform::ExecutablePath();
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring GetExeBaseName()
{
    const std::wstring path = platform::ExecutablePath();
    const size_t slash = path.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // "Client.bin" gives "Client" and "a.b.c" gives "a.b"; without a dot the whole name stays.
    return name.substr(0, name.rfind(L'.'));
}

std::wstring GetLocalSettingsFile()
{
    return GetExeFolder() + L"/" + GetExeBaseName() + L".ini";
}

bool CreateFolder(const std::wstring& path)
{
    std::string folder = platform::ToUtf8(path);
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    // Walk up to the nearest folder that exists, then create the missing ones top down.
    std::vector<std::string> missing;
    // For "/a/b/c" with only "/a" present, the list becomes "/a/b/c", "/a/b", and the loop below
    // creates them in reverse. An empty path ends at once and counts as success.
    for (std::string current = folder; !current.empty();) {
        struct stat st {};
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                platform::SetLastError(ENOTDIR);
                return false;
            }
            break;
        }
        // Only a missing entry may be created; other errors, such as a denied access, end the
        // search.
        if (errno != ENOENT) {
            platform::SetLastErrorFromErrno();
            return false;
        }
        missing.push_back(current);
        const size_t slash = current.rfind('/');
        current.resize(slash == std::string::npos ? 0 : slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another thread or process may create the folder between the check and this call, so an
        // existing folder is no failure, while a file of that name is.
        if (::mkdir(it->c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(*it))) {
            platform::SetLastErrorFromErrno();
            return false;
        }
    }
    return true;
}

std::wstring GetErrorText(uint32_t code)
{
    return platform::ErrorText(code);
}

std::wstring CurrentLogFile()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return GetExeFolder() + L"/Log/Log-" + LocalTimeText(local, "%Y-%m-%d") + L".txt";
}

void WriteLogText(const std::wstring& message, uint32_t lastError, StderrCopy copy)
{
    // Has to come first, since nearly every step below can change errno or the last error.
    const ErrorStateGuard keepErrors;
    const std::wstring_view text = std::wstring_view(message).substr(0, kMaxMessage);
    const bool isError = platform::StartsWithAsciiNoCase(text, kErrorMarker);
    const bool isWarning = platform::StartsWithAsciiNoCase(text, kWarningMarker);

    struct LogState {
        std::mutex lock;
        LogSettings settings;
    };
    static platform::Immortal<LogState> state;
    // LogSettings has no lock of its own and relies on this one.
    const std::lock_guard lock(state->lock);
    // Read once, so the line's time, the file's date and the purge cutoff agree even across
    // midnight. Taking it under the lock keeps the lines of this process in the order of their
    // times.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::wstring time = LocalTimeText(local, "%H:%M:%S");
    // An error logged with code 2 ends in "reason: 0x2" and the code's text. Without a code the
    // message stays as it is. OneLine runs after this, so line ends in the reason's text go as
    // well.
    const std::wstring body = isError && lastError != 0
                                  ? platform::Format(L"%s reason: 0x%x %s", text, lastError, GetErrorText(lastError))
                                  : std::wstring(text);
    // UTF-8 with LF, as Linux text files are; errors and warnings also reach the journal, even
    // with the log files turned off.
    const std::string bytes = platform::ToUtf8(platform::Format(L"%s %s\n", time, OneLine(body)));
    if (copy == StderrCopy::Always || (copy == StderrCopy::ErrorsAndWarnings && (isError || isWarning))) {
        WriteToStderr(bytes);
    }
    LogSettings& settings = state->settings;
    if (!settings.Enabled()) {
        return;
    }
    const std::wstring logFolder = GetExeFolder() + L"/Log";
    const std::string folder = platform::ToUtf8(logFolder);
    // With 30 days the cutoff is 2592000 seconds before now. This runs for each message that goes
    // to the files.
    PurgeOldFiles(folder, static_cast<int64_t>(now) - static_cast<int64_t>(settings.Days()) * kSecondsPerDay);
    if (!CreateFolder(logFolder)) {
        return;
    }
    const std::string date = platform::ToUtf8(LocalTimeText(local, "%Y-%m-%d"));
    AppendToFile(folder + "/Log-" + date + ".txt", bytes);
    // An error's line goes to both files, so the daily log stays complete.
    if (isError) {
        AppendToFile(folder + "/Fatal-" + date + ".txt", bytes);
    }
}
