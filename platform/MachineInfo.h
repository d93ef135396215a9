#pragma once
// What identifies this machine and this build: processor id, file-system serial, kernel
// version, build date and page size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The processor's vendor string, "-", leaf 1's EDX and EAX and leaf 3's EDX and EAX as
// "%08X%08X%08X%08X". Without CPUID (not x86): "Generic-" and the 32 hex digits of
// /etc/machine-id in capitals, which stay the same across restarts as well.
[[nodiscard]] std::wstring CpuIdText();

// The serial of the root file system: the first 8 hex digits of its UUID, else its statvfs
// file-system id; 0 when neither can be read.
[[nodiscard]] uint32_t VolumeSerialNumber();
// The first 8 hex digits of a file-system UUID ("a1b2c3d4-..." or "A1B2-C3D4"), as a number.
[[nodiscard]] std::optional<uint32_t> SerialFromUuid(std::string_view uuid);

// "Linux %d.%d " of the kernel release and " x64" or " x86" after it; empty when the kernel
// version cannot be read.
[[nodiscard]] std::wstring OsVersionText();

// The compiler's record of the build: "Mmm dd yyyy" (the day padded with a blank) and "hh:mm:ss".
[[nodiscard]] const char* BuildDateRecord();
[[nodiscard]] const char* BuildTimeRecord();

[[nodiscard]] long PageSize();

} // namespace platform
