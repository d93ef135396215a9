/*
 * Copies the open database into a time-stamped file and then clears out older copies by age.
 * AutoBackupDatabase reads the settings, prepares the folder and name, and has g_localDB write the
 * copy; each failure returns early, so the deletion is reached only with a new copy in place. The
 * deletion picks regular files by the shape of their names but judges their age by the
 * modification time, not by the time in the name. It is given the new file's path so that it
 * passes over it.
 */
#include "records/Backup.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/ConfigEntries.h"
#include "records/CppSQLite3DB.h"

namespace {

namespace fs = std::filesystem;

// 7 March 2024, 09:05:02 local time, gives Vantrel-20240307090502.db. A second backup within the
// same second gets the same name, and BackupTo refuses a target that exists.
std::wstring BackupFileName(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    return platform::Format(L"Vantrel-%04d%02d%02d%02d%02d%02d.db", local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// At least one character must stand between prefix and suffix, but its form is not checked:
// Vantrel-old.db counts as a backup too, while an unfinished copy ending in .part does not.
bool IsBackupName(const std::string& name)
{
    constexpr std::string_view kPrefix = "Vantrel-";
    constexpr std::string_view kSuffix = ".db";
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

// Seconds since 1970 in 64 bits, so no day count can wrap the limit round.
void DeleteBackupsUpTo(const fs::path& folder, int64_t limitSeconds, const fs::path& keep)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code statusError;
        // symlink_status does not follow links, so a link with a backup's name is left alone.
        if (path.filename() == keep.filename() || !IsBackupName(path.filename().native()) ||
            !fs::is_regular_file(fs::symlink_status(path, statusError))) {
            continue;
        }
        std::error_code timeError;
        const auto written = fs::last_write_time(path, timeError);
        if (timeError) {
            continue;
        }
        const int64_t writtenSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
                .count();
        if (writtenSeconds <= limitSeconds) {
            std::error_code removeError;
            if (fs::remove(path, removeError)) {
                // A backup opened since keeps its log files beside it: they go with it.
                for (const char* suffix : {"-wal", "-shm", "-journal"})
                    (void)fs::remove(fs::path(path.native() + suffix), removeError);
                WriteLog(L"Deleted the old database backup %s", platform::FromUtf8(path.native()));
            }
        }
    }
}

} // namespace

int AutoBackupDatabase()
{
    if (!g_localDB.IsOpen()) {
        return 0;
    }
    const int autoBackup = ReadConfigInt(g_localDB, L"AutoBackupDB", 0);
    const int autoDelete = ReadConfigInt(g_localDB, L"AutoDeleteBackupDB", 0);
    const int days = ReadConfigInt(g_localDB, L"DeleteBackupDBAfter", 30);
    if (autoBackup == 0) {
        return 1;
    }
    const std::wstring folder = GetExeFolder() + L"/Backup";
    if (!CreateFolder(folder)) {
        WriteLog(L"*** ERROR *** Cannot create the backup folder %s", folder);
        return 1;
    }
    const std::time_t now = std::time(nullptr);
    const std::wstring file = folder + L"/" + BackupFileName(now);
    bool written = false;
    // BackupTo fails either by returning false or by throwing; both leave written false and end
    // below.
    try {
        written = g_localDB.BackupTo(file);
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
    }
    if (!written) {
        WriteLog(L"*** ERROR *** The database backup %s was not written; the old backups are kept", file);
        return 1;
    }
    WriteLog(L"Database backup %s written", file);
    if (autoDelete != 0 && days >= 0) {
        // With 30 days and now at 1700000000 the limit is 1700000000 - 2592000 = 1697408000, and
        // files written at or before it go. Days are widened before multiplying, since 30000 days
        // in seconds exceed a 32-bit int. A negative number of days deletes nothing.
        const int64_t limit = static_cast<int64_t>(now) - static_cast<int64_t>(days) * 86400;
        DeleteBackupsUpTo(fs::path(platform::ToUtf8(folder)), limit, fs::path(platform::ToUtf8(file)));
    }
    return 1;
}
