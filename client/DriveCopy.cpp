/*
 * Works on "VantrelClient" folders at the top of fixed drives other than the system drive and the
 * one the program runs from. Both entry points take their folders from OtherCopyFolders, so the
 * search and the deletion cover the same places. The search returns the first copy whose package
 * check succeeds, while the deletion removes the file without checking it.
 */
#include "client/DriveCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/Log.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* kCopyFolder = "VantrelClient";
constexpr const char* kCopyName = "VantrelClient";

bool IsUnder(const std::string& path, const std::string& mountPoint)
{
    // The root needs its own case: in "/home" the character after "/" is "h", so the test below
    // would fail. For other mount points that test keeps "/mnt/ab" from counting as under
    // "/mnt/a".
    if (mountPoint == "/") {
        return true;
    }
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The drive the folder lies on: the mount point that holds it most closely.
const platform::DriveInfo* DriveOf(const std::vector<platform::DriveInfo>& drives, const std::string& folder)
{
    const platform::DriveInfo* found = nullptr;
    for (const platform::DriveInfo& drive : drives) {
        // With "/" and "/home" mounted, "/home/x" lies under both, and the longer one wins.
        if (IsUnder(folder, drive.mountPoint) &&
            (!found || drive.mountPoint.size() > found->mountPoint.size())) {
            found = &drive;
        }
    }
    return found;
}

// The copy folders of the fixed drives that are neither the system drive nor the program's own.
std::vector<std::string> OtherCopyFolders(const std::vector<platform::DriveInfo>& drives,
                                          const std::string& ownFolder)
{
    const platform::DriveInfo* own = DriveOf(drives, ownFolder);
    std::vector<std::string> folders;
    for (const platform::DriveInfo& drive : drives) {
        // Devices are compared, not mount points, so a second mount of the program's own device is
        // left out too. When the own drive is not found, this condition excludes nothing.
        if (drive.isSystem || drive.kind != platform::DriveKind::Fixed ||
            (own && own->device == drive.device)) {
            continue;
        }
        // For the root the prefix is empty, which avoids a path starting with "//".
        folders.push_back((drive.mountPoint == "/" ? std::string() : drive.mountPoint) + "/" + kCopyFolder);
    }
    return folders;
}

} // namespace

std::optional<DriveCopy> FindSignedCopy(const std::vector<platform::DriveInfo>& drives,
                                        const std::string& ownFolder, const PackageKey* key,
                                        std::string_view oldestRelease)
{
    for (const std::string& folder : OtherCopyFolders(drives, ownFolder)) {
        // O_NOFOLLOW refuses a folder that is itself a symbolic link. The later steps use this
        // descriptor, so they stay in the folder opened here even if its path is renamed
        // meanwhile.
        const platform::UniqueFd folderFd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        // A drive without a copy is the normal case and is passed over without a log line.
        if (!folderFd.valid() || ::faccessat(folderFd.get(), kCopyName, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        DriveCopy copy;
        copy.folder = folder;
        const PackageCheckResult result =
            VerifyPackageFile(folderFd.get(), kCopyName, key, oldestRelease, copy.package);
        // A copy that fails the check does not end the search; the reason is logged and the next
        // drive is tried.
        if (result == PackageCheckResult::Valid) {
            return copy;
        }
        WriteLog(L"The copy of the program in %s is not started: %s", platform::FromUtf8(folder),
                 PackageCheckText(result));
    }
    return std::nullopt;
}

void DeleteCopiesOnOtherDrives(const std::vector<platform::DriveInfo>& drives, const std::string& ownFolder)
{
    for (const std::string& folder : OtherCopyFolders(drives, ownFolder)) {
        const std::string copy = folder + "/" + kCopyName;
        // Only the program file goes; the folder and whatever else it holds stay.
        if (::unlink(copy.c_str()) == 0) {
            WriteLog(L"The copy of the program in %s was deleted.", platform::FromUtf8(folder));
        } else if (errno != ENOENT) {
            WriteLog(L"The copy of the program in %s could not be deleted: %s", platform::FromUtf8(folder),
                     platform::FromUtf8(std::strerror(errno)));
        }
    }
}
