#pragma once
// Single-instance marks: an exclusive flock on a file named after the mark. The mark is held
// while the object lives and goes with the process, however it ends.
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class InstanceLock {
public:
    // Takes the mark in /run/lock (where the root service and the desktop programs see the same
    // marks), or in $XDG_RUNTIME_DIR for a user who cannot use /run/lock. Nothing when another
    // process (or another InstanceLock of this one) holds it; the last error is EWOULDBLOCK then.
    [[nodiscard]] static std::optional<InstanceLock> Acquire(const std::wstring& name);
    // The same in the given folder.
    [[nodiscard]] static std::optional<InstanceLock> AcquireIn(const std::string& folder, const std::wstring& name);

    // The file name for a mark: characters other than letters, digits, '.', '-' and '_' (the
    // "\" of "Global\name", a "/") become '_', so a name never leaves the folder.
    [[nodiscard]] static std::string FileName(const std::wstring& name);

private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

} // namespace platform
