/*
 * Builds identifying values for the machine and the build from CPUID, /etc, /dev/disk, uname and
 * the compiler's own macros. Each function stands alone and keeps no state; only the volume serial
 * relies on another one here, SerialFromUuid, to turn a link name into a number.
 */
#include "platform/MachineInfo.h"

#include "platform/BoundedRead.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

std::wstring CpuIdText()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned maxLeaf = eax;
    char vendor[13] = {};
    // The vendor text lies in EBX, EDX, ECX in that order, lowest byte first: an EBX of 0x64636261
    // gives "abcd". The thirteenth byte stays zero and ends the string.
    for (int i = 0; i < 4; ++i) {
        vendor[i] = static_cast<char>(ebx >> (8 * i));
        vendor[4 + i] = static_cast<char>(edx >> (8 * i));
        vendor[8 + i] = static_cast<char>(ecx >> (8 * i));
    }
    unsigned leaf1[4] = {}, leaf3[4] = {};
    __cpuid(1, leaf1[0], leaf1[1], leaf1[2], leaf1[3]);
    // Leaf 3 (the serial number of old processors) reads as zeros where the processor lacks it.
    if (maxLeaf >= 3)
        __cpuid(3, leaf3[0], leaf3[1], leaf3[2], leaf3[3]);
    return Format(L"%s-%08X%08X%08X%08X", std::string(vendor), leaf1[3], leaf1[0], leaf3[3], leaf3[0]);
#else
    // The line end is dropped as it is no hex digit. A missing file or a short id is filled with
    // zeros, so the text has 32 digits in every case.
    std::string id = ReadFileBounded("/etc/machine-id", 256).value_or("");
    std::string digits;
    for (const char c : id) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    digits.resize(32, '0');
    return L"Generic-" + FromUtf8(digits);
#endif
}

// Blanks or other characters before the eighth digit refuse the text; what follows it is not
// looked at. "A1B2-C3D4" gives 0xA1B2C3D4, while "123-4567" has seven digits and gives nothing.
std::optional<uint32_t> SerialFromUuid(std::string_view uuid)
{
    std::string digits;
    for (const char c : uuid) {
        if (c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
        if (digits.size() == 8)
            break;
    }
    if (digits.size() != 8)
        return std::nullopt;
    uint32_t serial = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), serial, 16);
    return serial;
}

// For a file st_dev is the device it lies on; for a device node st_rdev is the device it stands
// for. The two are compared to find the root's link, and stat rather than lstat follows the link
// to its node.
uint32_t VolumeSerialNumber()
{
    struct stat root {};
    if (::stat("/", &root) != 0)
        return 0;
    // The UUID links name block devices; the one whose device is the root's names its UUID.
    std::error_code error;
    for (std::filesystem::directory_iterator item("/dev/disk/by-uuid", error), end; !error && item != end;
         item.increment(error)) {
        struct stat device {};
        if (::stat(item->path().c_str(), &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == root.st_dev) {
            if (const std::optional<uint32_t> serial = SerialFromUuid(item->path().filename().string()))
                return *serial;
        }
    }
    // Reached when no link matches the root's device or the matching name is no usable UUID.
    struct statvfs fileSystem {};
    if (::statvfs("/", &fileSystem) != 0)
        return 0;
    // Keeps the low 32 bits of the file-system id.
    return static_cast<uint32_t>(fileSystem.f_fsid);
}

// Release "6.8.0-45-generic" on "x86_64" gives "Linux 6.8  x64", with two blanks. A release
// without a readable minor number keeps 0 for it.
std::wstring OsVersionText()
{
    utsname names {};
    if (::uname(&names) != 0)
        return {};
    const std::string_view release(names.release);
    int major = 0, minor = 0;
    const auto [afterMajor, majorError] = std::from_chars(release.data(), release.data() + release.size(), major);
    if (majorError != std::errc())
        return {};
    if (afterMajor < release.data() + release.size() && *afterMajor == '.')
        std::from_chars(afterMajor + 1, release.data() + release.size(), minor);
    // Matches "x86_64" and "aarch64" alike, so " x64" here tells the word size and not the
    // processor family.
    const bool wide = std::string_view(names.machine).find("64") != std::string_view::npos;
    return Format(L"Linux %d.%d ", major, minor) + (wide ? L" x64" : L" x86");
}

// The preprocessor fills in the date and time when this source file is compiled.
const char* BuildDateRecord() { return __DATE__; }

const char* BuildTimeRecord() { return __TIME__; }

long PageSize() { return ::sysconf(_SC_PAGESIZE); }

} // namespace platform
