/*
 * Lists the mounted block devices and writes the udev rules that keep chosen ones off the desktop.
 * MountedDriveProvider::Drives turns mountinfo lines into one entry per device and asks sysfs for
 * its kind. GameDrives narrows such a list, and UdevDriveVisibility::HideOnly turns the list it
 * gets into a rules file and has udev apply it. The two Current functions hold the replaceable
 * process-wide instances.
 */
#include "platform/Drives.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/BoundedRead.h"
#include "platform/Process.h"

namespace platform {
namespace {

constexpr size_t kMaxMountInfoBytes = 4 * 1024 * 1024;

// mountinfo writes blanks, tabs, line breaks and backslashes in paths as \ooo.
std::string DecodeMountPath(std::string_view text)
{
    std::string path;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto octal = [&](size_t at) { return text[at] >= '0' && text[at] <= '7'; };
        // A backslash counts as an escape only with three octal digits after it; otherwise it is
        // kept as it stands. For \040 the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            path +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            path += text[i];
        }
    }
    return path;
}

// The name is later put between quotes in a udev rule and joined to sysfs paths, so quotes,
// slashes, dots and line breaks must not get through.
bool IsPlainDeviceName(std::string_view name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::vector<DriveInfo> MountedDriveProvider::Drives()
{
    namespace fs = std::filesystem;
    std::vector<DriveInfo> drives;
    const std::string text = ReadFileBounded(mountInfo_, kMaxMountInfoBytes).value_or("");
    std::istringstream lines(text);
    std::string systemDevice;
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint, field;
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) {
            continue;
        }
        // The number of optional fields varies, so they are skipped up to the lone dash. A line
        // that ends without one leaves another word in field and is dropped below.
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (field != "-" || !(fields >> type >> source) || !StartsWith(source, "/dev/")) {
            continue;
        }
        const std::string name = source.substr(source.rfind('/') + 1);
        if (!IsPlainDeviceName(name)) {
            continue;
        }
        const std::string path = DecodeMountPath(mountPoint);
        // Checked before duplicates are dropped: if sda2 is listed first at /home and then at /,
        // its one entry keeps /home but still counts as the system drive.
        if (path == "/") {
            systemDevice = name;
        }
        if (std::any_of(drives.begin(), drives.end(),
                        [&](const DriveInfo& drive) { return drive.device == name; })) {
            continue;
        }
        // A partition's disk is the folder of /sys/block that holds it.
        std::error_code error;
        std::string disk = name;
        // sdb1 has no entry of its own in /sys/block, but /sys/block/sdb/sdb1 exists, so its disk
        // is sdb. When no folder holds the name, it stands as its own disk.
        if (!fs::exists(fs::path(sysBlock_) / name, error)) {
            for (const auto& entry : fs::directory_iterator(sysBlock_, error)) {
                if (fs::exists(entry.path() / name, error)) {
                    disk = entry.path().filename().string();
                    break;
                }
            }
        }
        // Fixed is what remains when the name matches no prefix and the removable file is missing
        // or does not start with 1.
        DriveKind kind = DriveKind::Fixed;
        if (StartsWith(disk, "sr")) {
            kind = DriveKind::Optical;
        } else if (StartsWith(disk, "loop") || StartsWith(disk, "ram") || StartsWith(disk, "zram")) {
            kind = DriveKind::Other;
        } else if (ReadFileBounded(sysBlock_ + "/" + disk + "/removable", 16)
                       .value_or("0")
                       .starts_with('1')) {
            kind = DriveKind::Removable;
        }
        drives.push_back({name, path, kind, false});
    }
    // Marked in a second pass, because the line for / may come after drives already listed.
    for (DriveInfo& drive : drives) {
        drive.isSystem = drive.device == systemDevice;
    }
    return drives;
}

std::vector<DriveInfo> GameDrives(const std::vector<DriveInfo>& drives)
{
    std::vector<DriveInfo> games;
    std::copy_if(drives.begin(), drives.end(), std::back_inserter(games), [](const DriveInfo& drive) {
        return !drive.isSystem && (drive.kind == DriveKind::Fixed || drive.kind == DriveKind::Removable);
    });
    return games;
}

std::string HiddenDriveRules(const std::vector<DriveInfo>& drives)
{
    std::string rules = "# Written by VantrelClient: the café's game drives, hidden from the desktop.\n";
    for (const DriveInfo& drive : drives) {
        if (IsPlainDeviceName(drive.device)) {
            rules += "SUBSYSTEM==\"block\", KERNEL==\"" + drive.device + "\", ENV{UDISKS_IGNORE}=\"1\"\n";
        }
    }
    return rules;
}

bool UdevDriveVisibility::HideOnly(const std::vector<DriveInfo>& drives)
{
    namespace fs = std::filesystem;
    // Written beside and renamed over, so udev never reads half a file.
    const std::string temporary = rulesFile_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << HiddenDriveRules(drives)) || !out.flush()) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, rulesFile_, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    if (!applyRules_) {
        return true;
    }
    const StartOptions wait{.workingFolder = {}, .wait = true, .programFd = -1};
    // Reload comes first, so that the change events replayed by trigger are judged by the new
    // rules. Both are waited for, since their exit codes decide the result.
    const StartResult reload = StartProgram({L"/usr/bin/udevadm", L"control", L"--reload-rules"}, wait);
    const StartResult trigger =
        StartProgram({L"/usr/bin/udevadm", L"trigger", L"--subsystem-match=block", L"--action=change"}, wait);
    return reload.started && reload.exitCode == 0 && trigger.started && trigger.exitCode == 0;
}

CurrentInstance<DriveProvider>& CurrentDriveProvider()
{
    static CurrentInstance<DriveProvider> instance(std::make_shared<MountedDriveProvider>());
    return instance;
}

CurrentInstance<DriveVisibility>& CurrentDriveVisibility()
{
    static CurrentInstance<DriveVisibility> instance(std::make_shared<UdevDriveVisibility>());
    return instance;
}

} // namespace platform
