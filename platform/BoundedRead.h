#pragma once
// Reading a whole file whose size is not to be trusted (settings files, /proc entries).
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The file's bytes, read to its end. Nothing (and the last error set) when it cannot be opened,
// is not a regular file (a FIFO or device under the name never blocks the reader) or holds more
// than limit bytes. /proc files count as regular files.
[[nodiscard]] std::optional<std::string> ReadFileBounded(const std::string& path, size_t limit);

} // namespace platform
