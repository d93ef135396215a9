/*
 * Replaces a database file with a checked copy of a backup. The copy is written and tested under a
 * staging name beside the target, so the target is not touched until the copy has passed. Then the
 * old files are renamed aside and the copy is renamed into place; if that last step fails, the old
 * files are renamed back. Each refusal goes through one helper that removes the staging files,
 * logs the reason and returns it.
 */
#include "records/DatabaseRestore.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"

namespace {

namespace fs = std::filesystem;

// SQLite finds these files by the database's name, so they have to move with it: an old log left
// behind could be applied to the new database.
constexpr const char* kLogSuffixes[] = {"-wal", "-shm", "-journal"};
constexpr const wchar_t* kCafeTables[] = {L"table_config", L"table_member", L"table_pc"};

fs::path WithSuffix(const fs::path& path, const std::string& suffix)
{
    return fs::path(path.native() + suffix);
}

std::string LocalStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::wstring Text(const fs::path& path)
{
    return platform::FromUtf8(path.native());
}

void RemoveWithLogs(const fs::path& path)
{
    // Errors are ignored because a file that is not there is the normal case.
    std::error_code ignored;
    fs::remove(path, ignored);
    for (const char* suffix : kLogSuffixes)
        fs::remove(WithSuffix(path, suffix), ignored);
}

// The file and each log file beside it, renamed as one: on a failure the renames done are undone.
bool MoveWithLogs(const fs::path& from, const fs::path& to, std::error_code& error)
{
    // The main file comes first, then the log files that exist, so the list is also the record of
    // what to undo.
    std::vector<std::pair<fs::path, fs::path>> moves{{from, to}};
    for (const char* suffix : kLogSuffixes) {
        std::error_code statusError;
        // The link itself is looked at, not what it points to, so a dangling link is moved too.
        if (fs::exists(fs::symlink_status(WithSuffix(from, suffix), statusError)))
            moves.emplace_back(WithSuffix(from, suffix), WithSuffix(to, suffix));
    }
    for (size_t done = 0; done < moves.size(); ++done) {
        fs::rename(moves[done].first, moves[done].second, error);
        if (error) {
            std::error_code ignored;
            // Walks back over the finished renames only: if the third one (index 2) fails, indexes
            // 1 and 0 are undone. A separate error code keeps the first failure's reason for the
            // caller.
            while (done-- > 0)
                fs::rename(moves[done].second, moves[done].first, ignored);
            return false;
        }
    }
    return true;
}

// Empty when the copy is a whole database of the café, else why not.
std::wstring CheckCopy(const fs::path& copy)
{
    CppSQLite3DB db;
    db.Open(Text(copy));
    // The argument 1 stops the check at the first problem; an undamaged database gives the single
    // row "ok".
    CppSQLite3Query check = db.ExecuteQuery(L"PRAGMA quick_check(1)");
    const std::wstring result = check.Eof() ? std::wstring() : check.FieldText(0);
    check.Finalize();
    if (result != L"ok")
        return L"The file is damaged: " + result;
    // A sound SQLite file of some other program passes the check above, so the tables are looked
    // for as well.
    for (const wchar_t* table : kCafeTables) {
        if (!db.TableExists(table))
            return L"The file holds no Vantrel database.";
    }
    return {};
}

} // namespace

DatabaseRestore RestoreDatabase(const std::wstring& backup, const std::wstring& target)
{
    DatabaseRestore outcome;
    const fs::path source(platform::ToUtf8(backup));
    const fs::path destination(platform::ToUtf8(target));
    // In the target's own directory, so taking its place is a rename and not another copy.
    const fs::path staging = WithSuffix(destination, ".restoring");
    const auto fail = [&](std::wstring reason) {
        RemoveWithLogs(staging);
        // Logged before the reason is moved into the outcome, which leaves it unspecified.
        WriteLog(L"*** ERROR *** The database %s was not restored from %s: %s", target, backup, reason);
        outcome.failure = std::move(reason);
        return outcome;
    };
    std::error_code error;
    if (!fs::is_regular_file(source, error))
        return fail(L"The file does not exist.");
    // Catches the same file reached by another path or a link. When the target does not exist yet,
    // this gives false and the restore goes on.
    if (fs::equivalent(source, destination, error))
        return fail(L"The file is the database itself.");
    // Clears what an interrupted restore may have left, including logs that would otherwise be
    // taken for the new copy's.
    RemoveWithLogs(staging);
    try {
        CppSQLite3DB from;
        from.Open(backup);
        if (!from.BackupTo(Text(staging)))
            return fail(L"The copy could not be written beside the database.");
        from.Close();
        if (std::wstring problem = CheckCopy(staging); !problem.empty())
            return fail(std::move(problem));
    } catch (const CppSQLite3Exception& failure) {
        // With the wrong key the file's header does not read as a database, which SQLite reports
        // as SQLITE_NOTADB.
        return fail(failure.ErrorCode() == SQLITE_NOTADB
                        ? std::wstring(L"The file cannot be opened with this café's database key.")
                        : failure.ErrorMessage());
    }
    std::error_code statusError;
    const fs::file_status current = fs::symlink_status(destination, statusError);
    const bool hadTarget = fs::exists(current);
    // The database is the owner's and the program group's only.
    const fs::perms mode = hadTarget ? current.permissions() & (fs::perms::owner_all | fs::perms::group_all)
                                     : fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write;
    // Applied while the copy still has its staging name, before it becomes the database. An old
    // mode of 0644 gives 0640; without an old file it is 0660.
    fs::permissions(staging, mode, error);
    if (hadTarget) {
        // The old database leaves together with its logs before the copy arrives, so none of them
        // lies beside the new file.
        const fs::path kept = WithSuffix(destination, ".before-restore-" + LocalStamp());
        if (!MoveWithLogs(destination, kept, error))
            return fail(L"The current database could not be set aside: " +
                        platform::FromUtf8(error.message()));
        outcome.keptFile = Text(kept);
    }
    fs::rename(staging, destination, error);
    if (error) {
        const std::wstring reason = platform::FromUtf8(error.message());
        std::error_code ignored;
        // The old files go back under their own names; the rename error was turned into text
        // above, so the reason given is the original one.
        if (hadTarget)
            (void)MoveWithLogs(fs::path(platform::ToUtf8(outcome.keptFile)), destination, ignored);
        // Emptied because nothing is kept aside when the restore has failed.
        outcome.keptFile.clear();
        return fail(L"The copy could not take the database's place: " + reason);
    }
    WriteLog(L"The database %s was restored from %s; the one it replaced is %s", target, backup,
             outcome.keptFile.empty() ? std::wstring(L"none") : outcome.keptFile);
    outcome.restored = true;
    return outcome;
}
