#pragma once
// The calling thread's last error code, set by the platform layer where a call fails
// (errno values, or the few named codes below), read by the log writer.
#include <cstdint>
#include <string>

namespace platform {

uint32_t GetLastError();
void SetLastError(uint32_t code);
// Sets the last error from errno.
void SetLastErrorFromErrno();
// The system text of a code, ending with "\r\n"; empty when the code has none.
std::wstring ErrorText(uint32_t code);
// The same without its line end, for a text that goes on after it.
std::wstring ErrorTextLine(uint32_t code);

} // namespace platform
