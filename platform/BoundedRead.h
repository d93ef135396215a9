#pragma once
// Reading a whole file whose size is not to be trusted (settings files, /proc entries).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The file's bytes, read to its end. Nothing (and the last error set) when it cannot be opened,
// is not a regular file (a FIFO or device under the name never blocks the reader) or holds more
// than limit bytes. /proc files count as regular files.
[[nodiscard]] std::optional<std::string> ReadFileBounded(const std::string& path, size_t limit);
// The same for a file the caller has opened, from its current position.
[[nodiscard]] std::optional<std::string> ReadOpenFileBounded(int fd, size_t limit);

// Reads the descriptor to its end in pieces of up to pieceBytes, handing each to the callback;
// false when a read fails or the callback returns false.
bool ReadPieces(int fd, size_t pieceBytes, const std::function<bool(const char*, size_t)>& piece);

} // namespace platform
