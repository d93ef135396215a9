#pragma once
// The tariff: what a session costs and how much time money buys, worked out from the records
// the data interface returns (PC, member, price), "now" and the local-time conversion.
//
// Money is float, as the records keep it. Every step computes in double from float operands
// and stores its result as float, so that results agree to the cent with the console and the
// service wherever either of them computes; do not widen these to double.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/PriceInfo.h"

// The longest time the tariff counts: 60 x this many seconds still fit in 32 bits (68 years).
// A session or a walk reaching it stops there.
inline constexpr int kMaxTariffMinutes = 35791394;

// Where a moment falls in the week: slot = local hour + 24 x weekday (0 Sunday 00:00 .. 167
// Saturday 23:00), and the minute of the hour.
struct WeekPosition {
    int slot = 0;
    int minute = 0;
};
using WeekPositionFunction = WeekPosition (*)(int64_t secondsSince1970);

// Local time through the C library (TZ applies); slot 0 for a time it cannot convert.
[[nodiscard]] WeekPosition LocalWeekPosition(int64_t secondsSince1970);

// The moment and the calendar the tariff works with.
struct TariffClock {
    int64_t now = 0; // seconds since 1970
    WeekPositionFunction weekPosition = LocalWeekPosition;
};

// Rounds up to the next multiple of the unit, worked in thousandths: 1.0625 with 0.1 gives 1.1,
// -0.15 gives -0.1. A unit of 0 or less leaves the value as it is.
[[nodiscard]] float RoundUpToMultiple(float value, float unit);

// The hourly amount of each week slot: the amount of the first of price1..price4 whose
// position text holds "|<slot>|"; 0 for a slot no text holds.
class WeekPrices {
public:
    static constexpr int kSlots = 168;

    explicit WeekPrices(const PriceInfo& price);
    [[nodiscard]] float Hourly(int slot) const { return hourly_[Wrap(slot)]; }

private:
    static int Wrap(int slot) { return ((slot % kSlots) + kSlots) % kSlots; }

    float hourly_[kSlots];
};

// One point of a dynamic price curve: the money that so many minutes cost in all.
struct CurvePoint {
    int minutes = 0;
    float money = 0.0f;
};

// The points of PriceInfo::dynamicPrice: pieces between "|", each "minutes,money" (minutes an
// integer, money a decimal number, 0 when missing or not a number); runs of "|" or "," count as
// one separator.
[[nodiscard]] std::vector<CurvePoint> ParseDynamicCurve(std::wstring_view text);

// What a session of so many minutes costs under the curve, rounded up to a multiple of the
// unit (0: not rounded); 0 when a point of 0 minutes cuts the curve short before them.
[[nodiscard]] float ComputeCurveCost(const std::vector<CurvePoint>& points, int64_t minutes, float unit);
// The money per minute of the curve at the minute: its segment's, the last one's beyond the
// curve's end; 0 where ComputeCurveCost gives 0 for a cut curve.
[[nodiscard]] float CurveSlope(const std::vector<CurvePoint>& points, int64_t minutes);

// The member group whose price a PC session takes: the member's when one is logged in.
[[nodiscard]] std::wstring PriceMemberGroup(const MemberInfo* member);

// What the session of the PC costs now, or, with extra minutes, what lengthening it by them
// costs beyond the money the PC already holds. member and price are null when not found.
[[nodiscard]] float ComputePcCost(const PcInfo& pc, const MemberInfo* member, const PriceInfo* price,
                                  int extraMinutes, bool roundPartialMinute, const TariffClock& clock);

// The minutes that the money buys from the start under the price; at most kMaxTariffMinutes.
// Week-table hours without a price are free and passed over. When a whole week passes
// without the money being spent further (free hours, or a total too large to grow in float),
// the money lasts without end: the minutes counted so far are the result.
[[nodiscard]] int ComputeMoneyToTime(const PriceInfo& price, float money, int64_t start,
                                     const TariffClock& clock);

// The minutes the logged-in member's balance buys from the session's start, always under the
// week table of the price.
[[nodiscard]] int ComputeBalanceMinutes(const PcInfo& pc, const MemberInfo* member, const PriceInfo* price,
                                        const TariffClock& clock);

// What the minutes cost from now under the price; no rounding.
[[nodiscard]] float ComputeTimeToMoney(const PriceInfo& price, int minutes, const TariffClock& clock);
