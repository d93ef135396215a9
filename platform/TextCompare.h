#pragma once
// Comparing texts without regard to case, as the system compares words, keys and replies.
#include <algorithm>
#include <cwctype>
#include <string_view>

namespace platform {

[[nodiscard]] inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

} // namespace platform
