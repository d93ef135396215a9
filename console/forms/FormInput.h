#pragma once
// What the console's forms accept in their number and name fields. Numbers are read in the
// "C" locale, the whole text (blanks around it allowed): "1,50", "3abc" or "" are no number.
#include <optional>
#include <string_view>

// A decimal such as "12", "-0.5" or "3.25", within the money range of the records.
[[nodiscard]] std::optional<float> ParseDecimalText(std::wstring_view text);
// A whole number such as "12" or "-3" that fits an int.
[[nodiscard]] std::optional<int> ParseCountText(std::wstring_view text);

// "|" splits the login's account from its password; TAB, CR and LF split the fields of a
// request. An account or password holding one of them could never log in.
[[nodiscard]] bool HasFieldBreak(std::wstring_view text);
inline constexpr const wchar_t* kFieldBreakRefused =
    L"User name and password cannot contain \"|\", TAB or line breaks.";
