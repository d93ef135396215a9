#pragma once
// The rows of the dynamic price test: minute by minute what a session under the curve costs,
// worked out by the tariff as the service charges it.
#include <string_view>
#include <vector>

// The longest time the test lists, so that a point far out never fills the list with millions
// of rows.
inline constexpr int kMaxPriceTestMinutes = 100000;
// The rows listed after the curve's last point.
inline constexpr int kPriceTestRowsAfterCurve = 31;

struct PriceTestRow {
    int minutes = 0;
    float added = 0.0f; // money per minute at this minute
    float cost = 0.0f;  // what a session of these minutes costs
};

// From minute 0 to the last point, then 31 rows more; the walk ends at a point that does not lie
// after the one before it (0 minutes among them), and at kMaxPriceTestMinutes. After the curve,
// the per-minute money is shown rounded up to the unit as the cost is.
[[nodiscard]] std::vector<PriceTestRow> PriceTestRows(std::wstring_view dynamicText, float unit);
