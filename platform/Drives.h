#pragma once
// The local drives of this PC as mounted file systems, and hiding the café's game drives from
// the desktop's automounter (udisks) through udev rules.
#include <mutex>
#include <string>
#include <vector>

#include "platform/CurrentInstance.h"

namespace platform {

enum class DriveKind { Fixed, Removable, Optical, Other };

struct DriveInfo {
    std::string device;     // kernel name of the block device ("sdb1")
    std::string mountPoint; // "/media/games"
    DriveKind kind = DriveKind::Other;
    bool isSystem = false; // the device mounted at "/"
    bool operator==(const DriveInfo&) const = default;
};

class DriveProvider {
public:
    virtual ~DriveProvider() = default;
    [[nodiscard]] virtual std::vector<DriveInfo> Drives() = 0;
};

// The block devices in /proc/self/mountinfo, their kind from /sys/block/<disk>/removable and the
// CD-ROM's name. Both roots can be moved for tests.
class MountedDriveProvider final : public DriveProvider {
public:
    explicit MountedDriveProvider(std::string mountInfo = "/proc/self/mountinfo",
                                  std::string sysBlock = "/sys/block")
        : mountInfo_(std::move(mountInfo)), sysBlock_(std::move(sysBlock))
    {
    }
    [[nodiscard]] std::vector<DriveInfo> Drives() override;

private:
    std::string mountInfo_;
    std::string sysBlock_;
};

// The drives a café hides: fixed and removable ones that are not the system drive.
[[nodiscard]] std::vector<DriveInfo> GameDrives(const std::vector<DriveInfo>& drives);

class DriveVisibility {
public:
    virtual ~DriveVisibility() = default;
    // Hides exactly these drives (none: every drive shows again). True when it took effect.
    virtual bool HideOnly(const std::vector<DriveInfo>& drives) = 0;
};

// A rules file that tells udisks to ignore each device, then udev reloads its rules and
// replays the block devices' events. Only device names of letters, digits, '-' and '_' are
// written. Needs root; the file's path can be moved for tests.
class UdevDriveVisibility final : public DriveVisibility {
public:
    explicit UdevDriveVisibility(std::string rulesFile = "/etc/udev/rules.d/99-vantrel-hide.rules",
                                 bool applyRules = true)
        : rulesFile_(std::move(rulesFile)), applyRules_(applyRules)
    {
    }
    bool HideOnly(const std::vector<DriveInfo>& drives) override;

private:
    std::string rulesFile_;
    bool applyRules_;
};

// Records what it was asked to hide; nothing of the machine changes.
class RecordingDriveVisibility final : public DriveVisibility {
public:
    bool HideOnly(const std::vector<DriveInfo>& drives) override
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(drives);
        return true;
    }
    std::vector<std::vector<DriveInfo>> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<DriveInfo>> calls_;
};

class FixedDrives final : public DriveProvider {
public:
    explicit FixedDrives(std::vector<DriveInfo> drives) : drives_(std::move(drives)) {}
    std::vector<DriveInfo> Drives() override { return drives_; }

private:
    std::vector<DriveInfo> drives_;
};

// The rules file's text for the drives.
[[nodiscard]] std::string HiddenDriveRules(const std::vector<DriveInfo>& drives);

// The mounted drives unless replaced.
CurrentInstance<DriveProvider>& CurrentDriveProvider();
// The udev rules unless replaced.
CurrentInstance<DriveVisibility>& CurrentDriveVisibility();

} // namespace platform
