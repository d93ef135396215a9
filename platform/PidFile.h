#pragma once
// A pid file held with an exclusive flock: one service per program folder. The file names the
// holder's pid while the lock is held; the lock goes with the process, however it ends.
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class PidFile {
public:
    // Takes the lock and writes this process's pid. Nothing when another process holds it
    // (*holder gets its pid, 0 when unknown) or the file cannot be opened (*holder -1).
    [[nodiscard]] static std::optional<PidFile> Acquire(const std::string& path, pid_t* holder);

private:
    explicit PidFile(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

} // namespace platform
