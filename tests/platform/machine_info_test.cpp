#include "platform/MachineInfo.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <regex>

#include <unistd.h>

namespace {

bool Matches(const std::wstring& text, const char* pattern)
{
    return std::regex_match(platform::ToUtf8(text), std::regex(pattern));
}

TEST(MachineInfo, CpuIdTextHasItsForm)
{
    const std::wstring text = platform::CpuIdText();
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(Matches(text, "^.{12}-[0-9A-F]{32}$")) << text;
#else
    EXPECT_TRUE(Matches(text, "^Generic-[0-9A-F]{32}$")) << text;
#endif
    EXPECT_EQ(platform::CpuIdText(), text);
}

TEST(MachineInfo, SerialFromUuid)
{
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
    EXPECT_TRUE(Matches(platform::OsVersionText(), "^Linux [0-9]+\\.[0-9]+  x(64|86)$")) << platform::OsVersionText();
    EXPECT_TRUE(std::regex_match(platform::BuildDateRecord(), std::regex("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}$")));
    EXPECT_TRUE(std::regex_match(platform::BuildTimeRecord(), std::regex("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]$")));
    EXPECT_EQ(platform::PageSize(), ::sysconf(_SC_PAGESIZE));
}

} // namespace
