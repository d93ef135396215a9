#pragma once
// A copy of the client on another drive ("<mount point>/VantrelClient/VantrelClient"), which the
// program starts in place of itself: only from a fixed drive that is neither the system drive
// nor the program's own, and only when the publisher's signature beside it ("VantrelClient.sig")
// verifies. Any other copy is ignored and logged: a stick with a program of that name must not
// replace the lock screen.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/PackageCheck.h"
#include "platform/Drives.h"

struct DriveCopy {
    std::string folder; // the copy's folder, its working folder
    VerifiedPackage package;
};

// The first signed copy on the drives; ownFolder is the folder of the running program.
[[nodiscard]] std::optional<DriveCopy> FindSignedCopy(const std::vector<platform::DriveInfo>& drives,
                                                      const std::string& ownFolder, const PackageKey* key,
                                                      std::string_view oldestRelease);

// Deletes the copies on those drives (the program's exit after the server's or an Admin's
// "exit"); a removable drive is a customer's, whose files stay.
void DeleteCopiesOnOtherDrives(const std::vector<platform::DriveInfo>& drives, const std::string& ownFolder);
