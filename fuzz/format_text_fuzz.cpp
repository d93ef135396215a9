// The formatter over any format text, with arguments of every kind and too few of them: the
// program's formats never come from outside, but no format text may crash the formatter or
// make it allocate without bound.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int marker = 0;
    static const std::wstring longText(300, L'w');
    const platform::FormatArg args[] = {
        int64_t{-1234567890123}, 42u, 3.14159, -0.0f, L"wide text", "narrow text", L'x', &marker,
        longText, 1e300,
    };
    const size_t count = size % (std::size(args) + 1);
    // Each conversion writes at most a field of 65536 characters or its argument.
    const size_t bound = (size + 1) * (65536 + 400);

    const std::wstring wide = platform::FormatArgs(fuzz::Text(data, size), args, count);
    FUZZ_EXPECT(wide.size() <= bound);
    const std::string narrow = platform::FormatArgsNarrow(fuzz::Bytes(data, size), args, count);
    FUZZ_EXPECT(narrow.size() <= 4 * bound);
    return 0;
}
