#pragma once
// A member's expiry date as the member record keeps it: "year/month/day", with "3001/01/01"
// meaning no date. A stored text that is no valid date means no date as well (it never expires).
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const wchar_t* kNoExpiry = L"3001/01/01";

// Local midnight of the stored date; nothing for no date.
[[nodiscard]] std::optional<std::time_t> ParseExpiry(std::wstring_view text);
// "%Y/%m/%d" of the local date, or kNoExpiry for none.
[[nodiscard]] std::wstring FormatExpiry(const std::optional<std::time_t>& date);
