#pragma once
// The texts a price plan is stored with, as the price tab builds and reads them: the week grid's
// slots (slot = weekday x 24 + hour, Sunday 0) written into the four position texts, and the
// dynamic curve's rows joined into its text; and the numbers the tab's edits accept.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kWeekSlots = 168;
inline constexpr int kPlanPrices = 4;
// A slot no position text holds, which the tariff charges nothing.
inline constexpr int kNoPrice = -1;
// The largest amount a price or curve edit keeps.
inline constexpr float kMaxPriceAmount = 99999.0f;
// The longest time a curve point may name.
inline constexpr int kMaxCurveMinutes = 100000;

using WeekSlots = std::array<int, kWeekSlots>; // the price of each slot, 0 (#1) .. 3 (#4)
using PositionTexts = std::array<std::wstring, kPlanPrices>;

// "|n|" for each slot of the price, slots ascending; a slot of no price 1..3 goes to price #1.
[[nodiscard]] PositionTexts BuildPositionTexts(const WeekSlots& week);
// The price the tariff charges in each slot: the first text holding "|slot|"; kNoPrice for none.
[[nodiscard]] WeekSlots ReadPositionTexts(const PositionTexts& texts);

struct CurveRow {
    std::wstring minutes;
    std::wstring money;
    bool operator==(const CurveRow&) const = default;
};

// The rows "minutes,money" joined by "|", in their order.
[[nodiscard]] std::wstring BuildDynamicText(const std::vector<CurveRow>& rows);
// The rows of the text: pieces between "|" (empty ones skipped), each split at "," with runs of
// "," as one separator; the first two parts are taken, a piece of fewer is skipped.
[[nodiscard]] std::vector<CurveRow> ReadDynamicText(std::wstring_view text);

// An amount written as digits with at most one "." (blanks around it allowed); none for
// anything else, a sign or an exponent among them.
[[nodiscard]] std::optional<float> ReadAmount(std::wstring_view text);
// Whole minutes from 1 to kMaxCurveMinutes; none for anything else.
[[nodiscard]] std::optional<int> ReadCurveMinutes(std::wstring_view text);
