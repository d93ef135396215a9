// The text codecs on any bytes. Valid UTF-8 comes back byte for byte; whatever does not must
// have been replaced by U+FFFD. Wide text holds no surrogate or value beyond U+10FFFF, so
// every other conversion of it comes back as well.
#include <cstdint>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);
    const std::wstring text = platform::FromUtf8(bytes);
    for (const wchar_t c : text) {
        const auto value = static_cast<uint32_t>(c);
        FUZZ_EXPECT(value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF));
    }
    const std::string utf8 = platform::ToUtf8(text);
    FUZZ_EXPECT(utf8 == bytes || text.find(L'\uFFFD') != std::wstring::npos);
    FUZZ_EXPECT(platform::FromUtf8(utf8) == text);
    FUZZ_EXPECT(platform::FromUtf16(platform::ToUtf16(text)) == text);

    const std::wstring ansi = platform::FromAnsi(bytes);
    const std::string back = platform::ToAnsi(ansi);
    FUZZ_EXPECT(platform::ToAnsi(platform::FromAnsi(back)) == back);
    (void)platform::ToAnsi(text);
    return 0;
}
