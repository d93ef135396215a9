/*
 * Checks texts and numbers that describe the machine and the build. Their values differ from one
 * machine to the next, so most tests compare the form of a text against a shape, or two calls with
 * each other. Only the conversion of a UUID to a serial number has fixed expected results.
 */
#include "platform/MachineInfo.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string_view>

#include <unistd.h>

namespace {

// Shape letters: '9' a digit, '_' a digit or a blank, 'F' an upper-case hex digit, 'A' a letter;
// '*' any run of digits. Everything else stands for itself.
bool HasShape(std::string_view text, std::string_view shape)
{
    // Position in text; each shape letter except '*' consumes one character.
    size_t at = 0;
    for (const char want : shape) {
        if (want == '*') {
            // The run takes as many digits as it can and needs at least one, so "*.*" fits "6.12"
            // but not "6.".
            const size_t start = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            if (at == start)
                return false;
            continue;
        }
        if (at >= text.size())
            return false;
        // The character functions are undefined for negative values, which a plain char can have
        // for bytes above 127.
        const unsigned char c = static_cast<unsigned char>(text[at++]);
        const bool ok = want == '9'   ? std::isdigit(c) != 0
                        : want == '_' ? (std::isdigit(c) != 0 || c == ' ')
                        : want == 'F' ? (std::isdigit(c) != 0 || (c >= 'A' && c <= 'F'))
                        : want == 'A' ? std::isalpha(c) != 0
                                      : c == static_cast<unsigned char>(want);
        if (!ok)
            return false;
    }
    // Text left over after the shape is a mismatch.
    return at == text.size();
}

bool HasShape(const std::wstring& text, std::string_view shape) { return HasShape(platform::ToUtf8(text), shape); }

TEST(MachineInfo, CpuIdTextHasItsForm)
{
    const std::wstring text = platform::CpuIdText();
#if defined(__x86_64__) || defined(__i386__)
    // 12 characters, a dash and 32 hex digits make 45. The assertion comes first because
    // substr(12) throws on a text shorter than that.
    ASSERT_EQ(text.size(), 45u) << text;
    EXPECT_TRUE(HasShape(text.substr(12), "-" + std::string(32, 'F'))) << text;
#else
    EXPECT_TRUE(HasShape(text, "Generic-" + std::string(32, 'F'))) << text;
#endif
    EXPECT_EQ(platform::CpuIdText(), text);
}

TEST(MachineInfo, SerialFromUuid)
{
    // The first eight hex digits count, in either case and with dashes skipped, so "A1B2-C3D4" is
    // complete. "a1b2c3" has only six, and a wrong eighth digit spoils the whole value.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"a1b2c3d4-0000-1111-2222-333344445555", 0xA1B2C3D4u},
        {"A1B2-C3D4", 0xA1B2C3D4u},
        {"0000000f", 0xFu},
        {"a1b2c3", std::nullopt},
        {"a1b2c3dz", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uuid, serial] : cases)
        EXPECT_EQ(platform::SerialFromUuid(uuid), serial) << uuid;
}

TEST(MachineInfo, VolumeSerialIsStable)
{
    EXPECT_EQ(platform::VolumeSerialNumber(), platform::VolumeSerialNumber());
}

TEST(MachineInfo, OsVersionAndBuildRecords)
{
    const std::wstring os = platform::OsVersionText();
    EXPECT_TRUE(HasShape(os, "Linux *.*  x64") || HasShape(os, "Linux *.*  x86")) << os;
    // '_' allows for a day below ten, which is padded with a blank.
    EXPECT_TRUE(HasShape(platform::BuildDateRecord(), "AAA _9 9999")) << platform::BuildDateRecord();
    EXPECT_TRUE(HasShape(platform::BuildTimeRecord(), "99:99:99")) << platform::BuildTimeRecord();
    EXPECT_EQ(platform::PageSize(), ::sysconf(_SC_PAGESIZE));
}

} // namespace
