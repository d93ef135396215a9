/*
 * Loads the store's secrets from the settings file, and creates or completes that file on the way.
 * Whether a database exists is settled first, because it decides if a missing key may be made at
 * random or must be the default one. Then a missing file is created, its mode is narrowed, and
 * only after that are the values read. A file that cannot be used is reported through fileProblem
 * with the other settings left at their initial values, so callers must look at fileProblem before
 * using the key.
 */
#include "records/RecordsSettings.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/random.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>

#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const wchar_t* kSection = L"RecordsStore";
// Defaults of the installation; the files of existing installations are keyed with this one.
constexpr const wchar_t* kDefaultKey = L"PW-LANTERNFOXES";
constexpr const wchar_t* kDefaultAdminPassword = L"qovet";

bool WriteAllBytes(int fd, std::string_view bytes)
{
    // write may accept only part of the bytes; the rest is offered again until nothing is left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// 128 random bits as 32 hex digits; empty when the kernel gives no randomness.
std::wstring RandomKey()
{
    unsigned char bytes[16] = {};
    size_t filled = 0;
    // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so it is called
    // until all 16 are filled.
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};
        }
        filled += static_cast<size_t>(got);
    }
    constexpr const wchar_t* kDigits = L"0123456789abcdef";
    std::wstring key;
    for (const unsigned char byte : bytes) {
        // The high half comes first: byte 0xA7 becomes "a7".
        key += kDigits[byte >> 4];
        key += kDigits[byte & 15];
    }
    return key;
}

bool DatabaseExists()
{
    // lstat does not follow links, so even a dangling link under this name counts as a database
    // and keeps a new random key from being chosen.
    struct stat info {};
    return ::lstat(platform::ToUtf8(GetExeFolder() + L"/Data/Vantrel.db").c_str(), &info) == 0;
}

// Each problem once per process: the settings are read at every open.
void WarnOnce(const std::wstring& text)
{
    static std::mutex lock;
    static std::set<std::wstring> told;
    const std::lock_guard guard(lock);
    // insert tells whether the text is new. The text carries the value found, so a different bad
    // value is logged again.
    if (told.insert(text).second) {
        WriteLog(L"*** WARNING *** %s", text);
    }
}

int ReadNumber(const std::wstring& file, const wchar_t* key, int fallback)
{
    bool unreadable = false;
    const std::optional<int> number = platform::ReadIniNumber(file, kSection, key, &unreadable);
    if (unreadable) {
        WarnOnce(platform::Format(L"%s=%s in %s is not a number; %d is used", key,
                                  platform::ReadIniString(file, kSection, key), file, fallback));
    }
    return number.value_or(fallback);
}

// Written whole under a temporary name with mode 0600 and linked into place, so the secrets are
// never visible under a wider mode and an existing file is never replaced.
void CreateDefaultFile(const std::string& path, const std::wstring& key)
{
    const std::string content = "; Secrets of the records store, readable by the service's user only.\r\n"
                                "; Back this file up with the database: without its key the database cannot be read.\r\n[" +
                                platform::ToUtf8(kSection) + "]\r\nDatabaseKey=" + platform::ToUtf8(key) +
                                "\r\nCipherLegacy=0\r\nCipherLegacyPageSize=0\r\nDefaultAdminPassword=" +
                                platform::ToUtf8(kDefaultAdminPassword) + "\r\n";
    // The process id keeps two processes starting together from sharing a temporary file. A
    // leftover of the same name is removed first, because O_EXCL refuses an existing one.
    const std::string temp = path + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    platform::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        WriteLog(L"*** ERROR *** Cannot create the settings file %s", platform::FromUtf8(path));
        return;
    }
    // fchmod sets the exact mode whatever the umask took away. fsync comes before the link, so
    // that the final name is not given to contents still unwritten.
    bool ok = ::fchmod(fd.get(), 0600) == 0 && WriteAllBytes(fd.get(), content) && ::fsync(fd.get()) == 0;
    // close stands first so that it runs even when an earlier step failed; its own failure also
    // keeps the file from being linked.
    ok = fd.close() && ok;
    if (ok && ::link(temp.c_str(), path.c_str()) == 0) {
        WriteLog(L"Created the settings file %s with %s", platform::FromUtf8(path),
                 key == kDefaultKey ? L"the default database key of the existing database" : L"a new random database key");
    }
    ::unlink(temp.c_str());
}

void RestrictToOwner(const std::string& path)
{
    // Mode check and change both go through this descriptor, so they concern the same file even if
    // the path is replaced meanwhile. O_NOFOLLOW leaves a link's target alone.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        // The mask only removes rights and adds none to the owner: 0644 becomes 0600, 0440 becomes
        // 0400.
        if (::fchmod(fd.get(), info.st_mode & 0700) == 0) {
            WriteLog(L"The settings file %s was readable by others; it is now readable by its owner only",
                     platform::FromUtf8(path));
        }
    }
}

} // namespace

bool RecordsSettings::CodecSettingsValid() const
{
    const int size = cipherLegacyPageSize;
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 5000 & 4999 is
    // 4992 and is rejected.
    const bool pageSizeValid = size == 0 || (size >= 512 && size <= 65536 && (size & (size - 1)) == 0);
    return (cipherLegacy == 0 || cipherLegacy == 1) && pageSizeValid;
}

std::wstring GetRecordsSettingsFile()
{
    return GetExeFolder() + L"/RecordsStore.ini";
}

RecordsSettings LoadRecordsSettings()
{
    const std::wstring file = GetRecordsSettingsFile();
    const std::string path = platform::ToUtf8(file);
    // Read once, before any file is created, so that both key decisions below rest on the same
    // answer.
    const bool newInstallation = !DatabaseExists();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        CreateDefaultFile(path, newInstallation ? RandomKey() : std::wstring(kDefaultKey));
    }
    RestrictToOwner(path);

    RecordsSettings settings;
    if (const std::wstring problem = platform::IniFileProblem(file, kSection); !problem.empty()) {
        settings.fileProblem = file + L" " + problem;
        return settings;
    }
    // No value reads as a line end: it tells a missing key from an empty one, which is refused.
    constexpr const wchar_t* kMissing = L"\n";
    std::wstring key = platform::ReadIniString(file, kSection, L"DatabaseKey", kMissing);
    if (key == kMissing && newInstallation) {
        key = RandomKey();
        // The key must be in the file before it is used: a database created with a key that was
        // not saved could not be opened at the next start.
        if (key.empty() || !platform::WriteIniString(file, kSection, L"DatabaseKey", key)) {
            settings.fileProblem = file + L" cannot take the new database key";
            return settings;
        }
        WriteLog(L"A new random database key was written into %s", file);
    } else if (key == kMissing) {
        // An existing database gets the default key for this run only; the file is left without
        // one.
        key = kDefaultKey;
    }
    settings.databaseKey = platform::ToUtf8(key);
    settings.cipherLegacy = ReadNumber(file, L"CipherLegacy", 0);
    settings.cipherLegacyPageSize = ReadNumber(file, L"CipherLegacyPageSize", 0);
    settings.defaultAdminPassword =
        platform::ReadIniString(file, kSection, L"DefaultAdminPassword", kDefaultAdminPassword);
    // A negative time-out counts as 0, which keeps the connection's own.
    settings.busyTimeoutMs = std::max(0, ReadNumber(file, L"BusyTimeout", 0));
    return settings;
}
