/*
 * Cuts the parsed curve to its strictly rising beginning, then prices minute after minute with the
 * tariff's CurveSlope and ComputeCurveCost.
 */
#include "console/prices/PriceTestRows.h"

#include <algorithm>

#include "billing/Tariff.h"

std::vector<PriceTestRow> PriceTestRows(std::wstring_view dynamicText, float unit)
{
    std::vector<CurvePoint> curve;
    for (const CurvePoint& point : ParseDynamicCurve(dynamicText)) {
        const int previous = curve.empty() ? 0 : curve.back().minutes;
        if (point.minutes <= previous || previous >= kMaxPriceTestMinutes)
            break;
        curve.push_back(point);
    }
    std::vector<PriceTestRow> rows;
    if (curve.empty())
        return rows;
    // The last point kept may itself lie past the limit, so the end is capped here. With points at
    // 10 and 20, minutes 0 to 50 are listed.
    const int end = std::min(curve.back().minutes, kMaxPriceTestMinutes);
    for (int minute = 0; minute < end + kPriceTestRowsAfterCurve; ++minute) {
        float added = CurveSlope(curve, minute);
        if (minute >= end && unit != 0.0f)
            added = RoundUpToMultiple(added, unit);
        rows.push_back({minute, added, ComputeCurveCost(curve, minute, unit)});
    }
    return rows;
}
