#include "records/RecordsSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "framework/Log.h"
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Written whole under a temporary name with mode 0600 and linked into place, so the secrets are
// never visible under a wider mode and an existing file is never replaced.
void CreateDefaultFile(const std::string& path)
{
    const std::string content = "; Secrets of the records store, readable by the service's user only.\r\n[" +
                                platform::ToUtf8(kSection) + "]\r\nDatabaseKey=" + platform::ToUtf8(kDefaultKey) +
                                "\r\nCipherLegacy=0\r\nCipherLegacyPageSize=0\r\nDefaultAdminPassword=" +
                                platform::ToUtf8(kDefaultAdminPassword) + "\r\n";
    const std::string temp = path + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    platform::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        WriteLog(L"*** ERROR *** Cannot create the settings file %s", platform::FromUtf8(path));
        return;
    }
    bool ok = ::fchmod(fd.get(), 0600) == 0 && WriteAllBytes(fd.get(), content) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (ok && ::link(temp.c_str(), path.c_str()) == 0) {
        WriteLog(L"Created the settings file %s with the default database key", platform::FromUtf8(path));
    }
    ::unlink(temp.c_str());
}

void RestrictToOwner(const std::string& path)
{
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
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
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        CreateDefaultFile(path);
    }
    RestrictToOwner(path);

    RecordsSettings settings;
    settings.databaseKey = platform::ToUtf8(platform::ReadIniString(file, kSection, L"DatabaseKey", kDefaultKey));
    settings.cipherLegacy = platform::ReadIniInt(file, kSection, L"CipherLegacy", 0);
    settings.cipherLegacyPageSize = platform::ReadIniInt(file, kSection, L"CipherLegacyPageSize", 0);
    settings.defaultAdminPassword =
        platform::ReadIniString(file, kSection, L"DefaultAdminPassword", kDefaultAdminPassword);
    settings.busyTimeoutMs = std::max(0, platform::ReadIniInt(file, kSection, L"BusyTimeout", 0));
    return settings;
}
