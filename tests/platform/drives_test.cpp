// The drives from a fixture of mountinfo and /sys/block, the game-drive rule, and the udev rules
// written into a temporary folder (nothing of the machine's udev is touched).
#include "platform/Drives.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::DriveInfo;
using platform::DriveKind;

// Each test works in root_, whose name holds the process id so that test processes running at the
// same time do not share it. The destructor removes it, which gives the next test of this process
// an empty folder under the same name.
class DrivesTest : public ::testing::Test {
protected:
    DrivesTest() : root_(fs::temp_directory_path() / ("drives_test_" + std::to_string(::getpid())))
    {
        fs::create_directories(root_ / "block");
    }
    ~DrivesTest() override { fs::remove_all(root_); }

    // Lays out a disk as /sys/block does: the "removable" flag belongs to the disk, and each
    // partition is a folder below it. The kind of sdb1 must therefore be found through sdb.
    void Disk(const std::string& disk, bool removable, const std::vector<std::string>& partitions = {})
    {
        fs::create_directories(root_ / "block" / disk);
        std::ofstream(root_ / "block" / disk / "removable") << (removable ? "1\n" : "0\n");
        for (const std::string& partition : partitions) {
            fs::create_directories(root_ / "block" / disk / partition);
        }
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // the path is handed out.
        std::ofstream(root_ / name) << text;
        return (root_ / name).string();
    }

    fs::path root_;
};

TEST_F(DrivesTest, ReadsMountedBlockDevicesWithTheirKind)
{
    Disk("sda", false, {"sda1", "sda2"});
    Disk("sdb", true, {"sdb1"});
    Disk("sr0", true);
    Disk("nvme0n1", false, {"nvme0n1p1"});
    // Fields such as shared:1 are missing in some lines, so the file system and the device have to
    // be found after the lone dash and not at a fixed position. The octal \040 stands for a blank
    // in the mount point.
    const std::string mountInfo =
        Write("mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                           "23 22 0:5 / /proc rw - proc proc rw\n"
                           "24 22 8:2 / /home rw shared:2 - ext4 /dev/sda2 rw\n"
                           "25 22 8:17 / /media/my\\040games rw - vfat /dev/sdb1 rw\n"
                           "26 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                           "27 22 259:1 / /srv/games rw - ext4 /dev/nvme0n1p1 rw\n"
                           "28 22 259:1 /sub /srv/again rw - ext4 /dev/nvme0n1p1 rw\n"
                           "29 22 7:0 / /snap/x ro - squashfs /dev/loop0 ro\n"
                           "30 22 8:3 / /bad rw - ext4 /dev/sd\"x rw\n"
                           "garbage\n");
    platform::MountedDriveProvider provider(mountInfo, (root_ / "block").string());
    const std::vector<DriveInfo> drives = provider.Drives();
    // Left out are proc, which has no device, the second mount of nvme0n1p1, the name with a quote
    // and the garbage line. sr0 is Optical although its removable flag is set, and loop0, which
    // has no folder under block, is Other. The last field is true just for the drive mounted at
    // "/".
    EXPECT_EQ(drives, (std::vector<DriveInfo>{{"sda1", "/", DriveKind::Fixed, true},
                                              {"sda2", "/home", DriveKind::Fixed, false},
                                              {"sdb1", "/media/my games", DriveKind::Removable, false},
                                              {"sr0", "/media/cd", DriveKind::Optical, false},
                                              {"nvme0n1p1", "/srv/games", DriveKind::Fixed, false},
                                              {"loop0", "/snap/x", DriveKind::Other, false}}));
    std::vector<std::string> games;
    // Of the six drives, the one at "/", the optical one and the loop device drop out; the others
    // keep their order.
    for (const DriveInfo& drive : platform::GameDrives(drives)) {
        games.push_back(drive.device);
    }
    EXPECT_EQ(games, (std::vector<std::string>{"sda2", "sdb1", "nvme0n1p1"}));
}

TEST_F(DrivesTest, WritesRulesForTheDrivesAndEmptiesThemToShowAll)
{
    const std::string rules = (root_ / "99-hide.rules").string();
    platform::UdevDriveVisibility visibility(rules, false);
    // A quote in a device name would end the quoted text of the rule early. Such a drive gets no
    // rule, and the call still succeeds for the others.
    ASSERT_TRUE(visibility.HideOnly(
        {{"sdb1", "/media/g", DriveKind::Removable, false}, {"bad\"name", "/x", DriveKind::Fixed, false}}));
    std::ifstream in(rules);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("KERNEL==\"sdb1\", ENV{UDISKS_IGNORE}=\"1\""), std::string::npos);
    EXPECT_EQ(text.find("bad"), std::string::npos);
    ASSERT_TRUE(visibility.HideOnly({}));
    EXPECT_EQ(platform::HiddenDriveRules({}).find("KERNEL"), std::string::npos);
    std::ifstream again(rules);
    const std::string shown((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shown.find("KERNEL"), std::string::npos);
    // No file with the ending ".new" may remain beside the rules once they are written.
    EXPECT_FALSE(fs::exists(rules + ".new"));
}

TEST_F(DrivesTest, AFolderThatCannotBeWrittenFails)
{
    // The folder "missing" does not exist and is not created for the rules, so the call has to
    // report the failure.
    platform::UdevDriveVisibility visibility((root_ / "missing" / "x.rules").string(), false);
    EXPECT_FALSE(visibility.HideOnly({}));
}

} // namespace
