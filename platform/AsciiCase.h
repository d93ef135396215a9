#pragma once
// Text compared without regard to case by the ASCII rule: only the letters A to Z and a to z
// fold, every other character (accented letters, other scripts, bytes of UTF-8) must match
// exactly. It is the rule of the protocol's words and keys, of SQLite's table and column names
// and NOCASE columns, of setting-file keys and of the program's own names and options.
#include <string_view>

namespace platform {

[[nodiscard]] constexpr char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr wchar_t LowerAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

namespace detail {

template <typename Char>
[[nodiscard]] constexpr bool SameLettersAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace detail

[[nodiscard]] constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    return detail::SameLettersAscii(a, b);
}

[[nodiscard]] constexpr bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b)
{
    return detail::SameLettersAscii(a, b);
}

[[nodiscard]] constexpr bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

[[nodiscard]] constexpr bool StartsWithAsciiNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace platform
