/*
 * Creates the shared folders and sets owner, group and mode on them, on the regular files directly
 * inside them and on fixed lists of settings files. These changes go through Apply, and the first
 * failure ends the run, so what was set before it stays set. The group is looked up once at the
 * start, which is why CreateProgramGroup has to run before ApplyFolderModes if the files are to
 * belong to the group.
 */
#include "framework/FolderModes.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedFolders[] = {"Data", "Backup", "Log"};
// Settings the desktop programs write beside the service.
constexpr const char* kSharedSettings[] = {"Vantrel.ini", "VantrelClient.ini", "Halvix.ini", "Language/Language.ini"};
constexpr const char* kSecretSettings = "RecordsStore.ini";

std::wstring Problem(const std::string& path, const char* action)
{
    return platform::FromUtf8(path + ": " + action + ": " + std::strerror(errno));
}

// Owner root, the group, the mode; a link is never followed.
std::wstring Apply(const std::string& path, gid_t group, mode_t mode)
{
    // Owner first, mode second: a change of owner can clear the setuid and setgid bits of a file,
    // so the mode has to be the last thing set.
    if (::lchown(path.c_str(), 0, group) != 0)
        return Problem(path, "chown");
    if (::chmod(path.c_str(), mode) != 0)
        return Problem(path, "chmod");
    return {};
}

} // namespace

std::optional<gid_t> ProgramGroupId()
{
    // Holds the strings that the entry points to. An entry that needs more than 16384 bytes makes
    // the lookup fail and counts as no group.
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    if (::getgrnam_r(kProgramGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

bool CreateProgramGroup()
{
    if (ProgramGroupId())
        return true;
    if (::geteuid() != 0)
        return false;
    const platform::StartResult result = platform::StartProgram(
        {L"groupadd", L"--system", platform::FromUtf8(kProgramGroup)}, platform::StartOptions{L"", true});
    // Looks the group up again, so that success means it can really be found.
    return result.started && result.exitCode == 0 && ProgramGroupId();
}

std::wstring ApplyFolderModes(const std::wstring& programFolder)
{
    if (::geteuid() != 0)
        return {};
    const std::string base = platform::ToUtf8(programFolder);
    const gid_t group = ProgramGroupId().value_or(0);
    for (const char* name : kSharedFolders) {
        const std::string folder = base + "/" + name;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0770) != 0)
            return Problem(folder, "mkdir");
        // This second lstat covers both a new and an existing entry. It sees a link itself, so a
        // link to a folder is refused.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return platform::FromUtf8(folder + " is not a folder");
        // The setgid bit makes files created here later inherit the folder's group.
        if (std::wstring problem = Apply(folder, group, 02770); !problem.empty())
            return problem;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            struct stat file {};
            const std::string path = it->path().native();
            // The mask only takes rights away: 0755 becomes 0640. Subfolders and links are
            // skipped.
            if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode))
                if (std::wstring problem = Apply(path, group, file.st_mode & 0660); !problem.empty())
                    return problem;
        }
    }
    for (const char* name : kSharedSettings) {
        const std::string path = base + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            if (std::wstring problem = Apply(path, group, 0660); !problem.empty())
                return problem;
    }
    const std::string secrets = base + "/" + kSecretSettings;
    struct stat st {};
    if (::lstat(secrets.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return Apply(secrets, 0, 0600);
    return {};
}
