#pragma once
// Byte-wise text tests of the wire, where only ASCII letters fold their case.
#include <string_view>

[[nodiscard]] inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text starts with the prefix (whose letters are lower case), letters compared without
// regard to case.
[[nodiscard]] inline bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (LowerAscii(text[i]) != lowerPrefix[i])
            return false;
    }
    return true;
}
