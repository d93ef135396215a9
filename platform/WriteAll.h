#pragma once
// Writing a whole buffer to a descriptor, through short writes and interruptions.
#include <cstddef>

namespace platform {

// False (and the last error set) when the descriptor takes no more bytes.
[[nodiscard]] bool WriteAll(int fd, const void* bytes, size_t size);

} // namespace platform
