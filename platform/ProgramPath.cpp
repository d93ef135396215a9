/*
 * Reads the running executable's path from /proc/self/exe and keeps it in one state guarded by a
 * mutex: ExecutablePath fills it on first use, OverrideExecutablePath replaces it.
 */
#include "platform/ProgramPath.h"

#include "platform/Immortal.h"
#include "platform/TextCodec.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace platform {

namespace {

std::wstring ReadExecutableLink()
{
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink cuts off a path that is too long without an error, so a result that fills the
        // buffer is taken as cut and read again. The sizes tried are 4096, 8192, 16384 and 32768
        // bytes; after that the path stays empty.
        if (static_cast<size_t>(length) < buffer.size()) {
            std::string_view path(buffer.data(), static_cast<size_t>(length));
            // An executable replaced while it runs (an update) reads as "<path> (deleted)".
            constexpr std::string_view deleted = " (deleted)";
            if (path.size() > deleted.size() && path.ends_with(deleted)) {
                path.remove_suffix(deleted.size());
            }
            return FromUtf8(path);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

struct PathState {
    std::mutex mutex;
    std::optional<std::wstring> path;
};

PathState& State()
{
    static Immortal<PathState> state;
    return *state;
}

} // namespace

std::wstring ExecutablePath()
{
    PathState& state = State();
    const std::lock_guard lock(state.mutex);
    // No value means not read yet. A failed read is stored as empty text and not tried again.
    if (!state.path) {
        state.path = ReadExecutableLink();
    }
    return *state.path;
}

void OverrideExecutablePath(const std::wstring& path)
{
    PathState& state = State();
    const std::lock_guard lock(state.mutex);
    state.path = path.empty() ? ReadExecutableLink() : path;
}

} // namespace platform
