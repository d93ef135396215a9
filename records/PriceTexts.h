#pragma once
// The rules a price's texts follow before they are stored, so that no malformed text can make
// hours of a plan free or cut its curve short: a position text is empty or slot numbers 0 to
// 167 (written without leading zeros), each between two "|"; a dynamic text is points
// "minutes,money" joined by "|", minutes above 0 and rising, money a decimal number of 0 or
// more, at least one point when the curve is in use.
#include <optional>
#include <string>
#include <string_view>

struct PriceInfo;

[[nodiscard]] bool IsValidPositionText(std::wstring_view text);
[[nodiscard]] bool IsValidDynamicText(std::wstring_view text);

// The refusal message for the first text of the price that breaks its rule; none when all hold.
[[nodiscard]] std::optional<std::wstring> CheckPriceTexts(const PriceInfo& price);
