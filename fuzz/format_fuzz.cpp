// The formatter with the program's own format texts and fuzzed arguments: texts come out as
// they went in (up to a NUL, as for C strings), numbers as the C library writes them in the
// "C" locale.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"

namespace {

// Gives the expected text from snprintf, which returns the length the whole text needs even when
// it is cut off; the check therefore catches truncation. 512 is enough for the largest double
// under "%.2f": 309 digits, a point, two decimals and a sign.
template <typename... Args> std::wstring CFormat(const char* format, Args... args)
{
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    FUZZ_EXPECT(length >= 0 && static_cast<size_t>(length) < sizeof buffer);
    // Widens char by char, which is right only while the output is plain ASCII, as it is for these
    // number formats.
    return std::wstring(buffer, buffer + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The provider takes numbers from the end of the input and strings from its front, so changing
    // the order of these calls changes what a saved input means.
    const auto number = input.ConsumeIntegral<int64_t>();
    const auto unsignedNumber = input.ConsumeIntegral<uint32_t>();
    const auto real = input.ConsumeFloatingPoint<double>();
    const auto money = input.ConsumeFloatingPoint<float>();
    const std::string narrow = input.ConsumeRandomLengthString(256);
    const std::wstring wide = platform::FromUtf8(input.ConsumeRemainingBytesAsString());

    const std::wstring wideText = fuzz::UpToNul(wide);
    FUZZ_EXPECT(platform::Format(L"%s", wide) == wideText);
    FUZZ_EXPECT(platform::Format(L"%S", narrow) == fuzz::UpToNul(platform::FromUtf8(narrow)));
    FUZZ_EXPECT(platform::FormatNarrow("%s", wide) == platform::ToUtf8(wideText));
    // The whole 64-bit value must come out of a plain "%d", where C would read an int; hence
    // to_wstring as the reference and not CFormat.
    FUZZ_EXPECT(platform::Format(L"%d", number) == std::to_wstring(number));
    FUZZ_EXPECT(platform::Format(L"%I64d", number) == std::to_wstring(number));
    FUZZ_EXPECT(platform::Format(L"%u", unsignedNumber) == std::to_wstring(unsignedNumber));
    // The remainder keeps the sign, so hours runs from -99 to 99: -105 gives -5, which "%02d"
    // writes as "-5". minutes stays within 0 to 59.
    const int hours = static_cast<int>(number % 100);
    const int minutes = static_cast<int>(unsignedNumber % 60);
    FUZZ_EXPECT(platform::Format(L"%02d:%02d:%02d", hours, minutes, 7) == CFormat("%02d:%02d:%02d", hours, minutes, 7));
    if (std::isfinite(real)) {
        FUZZ_EXPECT(platform::Format(L"%.2f", real) == CFormat("%.2f", real));
        FUZZ_EXPECT(platform::Format(L"%e", real) == CFormat("%e", real));
        FUZZ_EXPECT(platform::Format(L"%g", real) == CFormat("%g", real));
    }
    if (std::isfinite(money)) {
        FUZZ_EXPECT(platform::Format(L"Cost %.2f Change %.2f.", money, money) ==
                    L"Cost " + CFormat("%.2f", money) + L" Change " + CFormat("%.2f", money) + L".");
    }
    // Whatever the values, every conversion of the program's formats survives them.
    (void)platform::Format(L"%-20s|%20S|%c|%x|%X|%o|%p|%5.1f%%|%*d", wide, narrow, static_cast<wchar_t>(number),
                           number, unsignedNumber, number, static_cast<const void*>(nullptr), real,
                           static_cast<int>(number % 100), number);
    (void)platform::FormatNarrow("%s %d %.2f %S", narrow, number, real, wide);
    return 0;
}
