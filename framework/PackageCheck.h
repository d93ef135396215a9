#pragma once
// The check before any install package from outside runs: the package is copied into a sealed
// private file in memory, which no one can change, and the signature is verified over that
// copy; the copy is what then runs. So the file checked is the file run, whatever happens to
// the package's path meanwhile.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/PackageSignature.h"
#include "platform/UniqueFd.h"

inline constexpr uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;

enum class PackageCheckResult {
    Valid,
    Unreadable,
    TooLarge,
    NoSignature,
    WrongSignature,
    OlderRelease,
    NoKey
};

struct VerifiedPackage {
    platform::UniqueFd file; // the sealed copy, open for reading
    uint64_t size = 0;
    std::string releaseTime;
};

// Reads the package from its descriptor to its end. With an oldest release, a package whose
// signed release time lies before it is refused (no downgrade). The copy is set only when
// the result is Valid.
[[nodiscard]] PackageCheckResult VerifyPackageCopy(int packageFd, std::string_view signatureText,
                                                   const PackageKey* key, std::string_view oldestRelease,
                                                   VerifiedPackage& verified);

// The same for the package file and its "<package>.sig" beside it, opened in the folder given
// by its descriptor without following links.
[[nodiscard]] PackageCheckResult VerifyPackageFile(int folderFd, const std::string& name,
                                                   const PackageKey* key, std::string_view oldestRelease,
                                                   VerifiedPackage& verified);

// The reason for the log.
[[nodiscard]] std::wstring PackageCheckText(PackageCheckResult result);
