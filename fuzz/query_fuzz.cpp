// Key=value lists as requests and system information carry them. A parsed list built and
// parsed again is the same list; any text survives encoding and decoding.
#include <cstdint>

#include "framework/QueryString.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = fuzz::Text(data, size);
    QueryMap first;
    ParseQueryString(text, first);
    // An empty key (a decoded "%00" or nothing before "=") cannot be written as a pair.
    first.erase(std::wstring());
    QueryMap second;
    ParseQueryString(BuildQueryString(first), second);
    FUZZ_EXPECT(second == first);

    (void)UrlDecode(text);
    const std::wstring plain = fuzz::UpToNul(text);
    FUZZ_EXPECT(UrlDecode(UrlEncode(plain)) == plain);
    return 0;
}
