#include "billing/Tariff.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <optional>

#include "framework/TextSplit.h"
#include "records/RecordLine.h"

namespace {

constexpr int kMinutesPerWeek = 7 * 24 * 60;

// Times further than this from 1970 (about 35,000 years) count as this far, so that no sum or
// difference the tariff forms of them can overflow, whatever a stored row holds.
constexpr int64_t kTimeBound = int64_t{1} << 40;

int64_t BoundTime(int64_t seconds)
{
    return std::clamp(seconds, -kTimeBound, kTimeBound);
}

// The times of a session that its cost is measured with.
struct SessionTimes {
    int64_t now;
    int64_t connTime;
    int64_t disconnTime;
};

// The float a step stores. Clamped, since a double beyond the float range has no float value.
float Store(double value)
{
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Minutes from a computed amount of them: truncated toward zero, within 0..kMaxTariffMinutes.
int StoreMinutes(double value)
{
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= kMaxTariffMinutes ? kMaxTariffMinutes : static_cast<int>(value);
}

bool IsAdminMember(const MemberInfo* member)
{
    if (member == nullptr) {
        return false;
    }
    constexpr std::wstring_view admin = L"admin";
    const std::wstring& group = member->group;
    return group.size() == admin.size() &&
           std::equal(group.begin(), group.end(), admin.begin(), [](wchar_t a, wchar_t b) {
               return (a >= L'A' && a <= L'Z' ? a - L'A' + L'a' : a) == b;
           });
}

// The slot a text names when it is the slot's number written "%d"; -1 otherwise.
int SlotWritten(std::wstring_view text)
{
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == L'0')) {
        return -1;
    }
    int slot = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return -1;
        }
        slot = slot * 10 + (c - L'0');
    }
    return slot < WeekPrices::kSlots ? slot : -1;
}

// The week-table cost of the time from start to end: full hours at the price of the slot each
// begins in, counted from the start, then the leftover minutes at the next slot's price.
// Without roundPartialMinute, under one minute is no cost at all (none).
std::optional<float> WeekCost(const WeekPrices& prices, int64_t start, int64_t end, bool roundPartialMinute,
                              const TariffClock& clock)
{
    // A negative duration is no time; beyond 32 bits of seconds the count stops.
    const double duration =
        std::clamp(static_cast<double>(end) - static_cast<double>(start), 0.0, 60.0 * kMaxTariffMinutes);
    int hours = static_cast<int>(duration / 60 / 60);
    const double rest = duration - hours * 3600.0;
    int minutes = static_cast<int>(rest / 60);
    const int seconds = static_cast<int>(rest - minutes * 60.0);
    if (roundPartialMinute) {
        if (seconds > 0) {
            ++minutes;
        }
        if (minutes >= 60) {
            minutes = 0;
            ++hours;
        }
    } else if (hours == 0 && minutes == 0) {
        return std::nullopt;
    }
    int slot = clock.weekPosition(start).slot;
    float cost = 0.0f;
    for (int hour = 0; hour < hours; ++hour) {
        cost = Store(static_cast<double>(cost) + prices.Hourly(slot));
        slot = (slot + 1) % WeekPrices::kSlots;
    }
    if (minutes > 0) {
        cost = Store(cost + minutes * static_cast<double>(prices.Hourly(slot)) / 60);
    }
    return cost;
}

// Minute by minute from the start until the money is spent; the minute in which it runs out
// counts whole. Hours without a price cost nothing. Stops when a whole week passes without
// the total growing: the money then lasts without end, and the minutes counted are the result.
int WalkMinutes(const WeekPrices& prices, float money, int64_t start, const TariffClock& clock)
{
    const WeekPosition at = clock.weekPosition(start);
    int slot = at.slot;
    int minute = at.minute;
    float spent = 0.0f;
    float highest = 0.0f;
    int sinceGrowth = 0;
    int count = 0;
    while (count < kMaxTariffMinutes) {
        ++count;
        const float hourly = prices.Hourly(slot);
        if (hourly != 0.0f) {
            spent = Store(static_cast<double>(hourly) / 60 + spent);
        }
        if (++minute == 60) {
            minute = 0;
            slot = (slot + 1) % WeekPrices::kSlots;
        }
        if (!(static_cast<double>(money) - spent > 0)) {
            break;
        }
        if (spent > highest) {
            highest = spent;
            sinceGrowth = 0;
        } else if (++sinceGrowth >= kMinutesPerWeek) {
            break;
        }
    }
    return count;
}

// The curve's segment that holds the minute: the money and minutes it starts from and its
// money per minute (the last segment's beyond the curve's end); none when a point of 0 minutes
// cuts the curve short before it.
struct CurveSegment {
    float startMoney = 0.0f;
    int startMinutes = 0;
    float slope = 0.0f;
};

std::optional<CurveSegment> FindCurveSegment(const std::vector<CurvePoint>& points, int64_t minutes)
{
    CurveSegment segment;
    for (const CurvePoint& point : points) {
        if (point.minutes == 0) {
            return std::nullopt;
        }
        segment.slope = point.minutes != segment.startMinutes
                            ? Store((static_cast<double>(point.money) - segment.startMoney) /
                                    (static_cast<double>(point.minutes) - segment.startMinutes))
                            : 0.0f;
        if (minutes < point.minutes) {
            break;
        }
        segment.startMoney = point.money;
        segment.startMinutes = point.minutes;
    }
    return segment;
}

float CurveCost(const std::vector<CurvePoint>& points, int64_t minutes)
{
    const std::optional<CurveSegment> segment = FindCurveSegment(points, minutes);
    if (!segment) {
        return 0.0f;
    }
    return Store(segment->startMoney + static_cast<double>(minutes - segment->startMinutes) * segment->slope);
}

int CurveMoneyToTime(const std::vector<CurvePoint>& points, float money)
{
    float previousMoney = 0.0f;
    int previousMinutes = 0;
    for (const CurvePoint& point : points) {
        if (point.minutes == 0) {
            return 0;
        }
        if (point.money > money) {
            // money > 0, so this point's money is no divisor of 0.
            return StoreMinutes(previousMinutes +
                                (static_cast<double>(money) - previousMoney) * point.minutes / point.money);
        }
        previousMoney = point.money;
        previousMinutes = point.minutes;
    }
    if (previousMoney == 0.0f) {
        return 0;
    }
    return StoreMinutes(previousMinutes +
                        (static_cast<double>(money) - previousMoney) * previousMinutes / previousMoney);
}

float CurveTimeToMoney(const std::vector<CurvePoint>& points, int minutes)
{
    if (minutes < 1) {
        return 0.0f;
    }
    float previousMoney = 0.0f;
    int previousMinutes = 0;
    for (const CurvePoint& point : points) {
        if (point.minutes == 0 || Store(static_cast<double>(point.money) / point.minutes) == 0.0f) {
            return 0.0f;
        }
        if (minutes < point.minutes) {
            return Store(previousMoney +
                         point.money * (static_cast<double>(minutes) - previousMinutes) / point.minutes);
        }
        previousMoney = point.money;
        previousMinutes = point.minutes;
    }
    if (previousMinutes == 0) {
        return 0.0f;
    }
    return Store(previousMoney +
                 (static_cast<double>(minutes) - previousMinutes) * previousMoney / previousMinutes);
}

float CurveSessionCost(const PcInfo& pc, const PriceInfo& price, const SessionTimes& times, int64_t start,
                       int extraMinutes)
{
    // Lengthening a session that has no planned end has nothing to measure from.
    if (extraMinutes != 0 && times.disconnTime == 0) {
        return 0.0f;
    }
    const int64_t elapsed = (extraMinutes != 0 ? times.disconnTime : times.now) - start;
    // Started minutes count whole; time inside the bonus (negative) counts as none.
    int64_t minutes = elapsed > 0 ? elapsed / 60 + (elapsed % 60 != 0 ? 1 : 0) : 0;
    minutes += extraMinutes;
    if (minutes < 1) {
        return 0.0f;
    }
    float cost = ComputeCurveCost(ParseDynamicCurve(price.dynamicPrice), minutes, price.round);
    if (extraMinutes != 0) {
        cost = Store(static_cast<double>(cost) - pc.balance);
    }
    return cost;
}

float WeekSessionCost(const PcInfo& pc, const MemberInfo* member, const PriceInfo& price,
                      const SessionTimes& times, int64_t start, int extraMinutes, bool roundPartialMinute,
                      const TariffClock& clock)
{
    int64_t end = pc.status == PC_STATUS_CHECKOUT ? times.disconnTime : times.now;
    if (extraMinutes != 0) {
        start = times.connTime != 0 ? times.connTime : times.now;
        end = (times.disconnTime != 0 ? times.disconnTime : start) + 60 * static_cast<int64_t>(extraMinutes);
    }
    const std::optional<float> time = WeekCost(WeekPrices(price), start, end, roundPartialMinute, clock);
    if (!time) {
        return 0.0f;
    }
    float cost = *time;
    if (price.round != 0.0f) {
        cost = RoundUpToMultiple(cost, price.round);
    }
    // Never more than the member holds, and a balance below 0 is no credit.
    if (member != nullptr && member->balance <= cost) {
        cost = std::max(member->balance, 0.0f);
    }
    if (extraMinutes != 0) {
        cost = Store(static_cast<double>(cost) - pc.balance);
    }
    return cost;
}

} // namespace

WeekPosition LocalWeekPosition(int64_t secondsSince1970)
{
    const auto time = static_cast<time_t>(secondsSince1970);
    tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    return {local.tm_hour + 24 * local.tm_wday, local.tm_min};
}

float RoundUpToMultiple(float value, float unit)
{
    if (!(unit > 0.0f)) {
        return value;
    }
    const float thousandths = Store(static_cast<double>(value) * 1000);
    const float unitThousandths = Store(static_cast<double>(unit) * 1000);
    const double quotient = static_cast<double>(thousandths) / unitThousandths;
    if (!(std::fabs(quotient) < 9.0e18)) {
        return value;
    }
    auto count = static_cast<int64_t>(quotient);
    if (thousandths - static_cast<double>(count) * unitThousandths > 0) {
        ++count;
    }
    return Store(static_cast<double>(unitThousandths) * static_cast<double>(count) / 1000);
}

WeekPrices::WeekPrices(const PriceInfo& price)
{
    const std::pair<float, const std::wstring*> tiers[] = {
        {price.price1, &price.price1Position},
        {price.price2, &price.price2Position},
        {price.price3, &price.price3Position},
        {price.price4, &price.price4Position},
    };
    bool named[kSlots] = {};
    for (int slot = 0; slot < kSlots; ++slot) {
        hourly_[slot] = 0.0f;
    }
    // A text holds "|n|" exactly where two neighbouring bars enclose n written "%d": one pass
    // over each text instead of a search per slot.
    for (const auto& [amount, positions] : tiers) {
        size_t bar = positions->find(L'|');
        while (bar != std::wstring::npos) {
            const size_t next = positions->find(L'|', bar + 1);
            if (next == std::wstring::npos) {
                break;
            }
            const int slot = SlotWritten(std::wstring_view(*positions).substr(bar + 1, next - bar - 1));
            if (slot >= 0 && !named[slot]) {
                named[slot] = true;
                hourly_[slot] = amount;
            }
            bar = next;
        }
    }
}

float CurveSlope(const std::vector<CurvePoint>& points, int64_t minutes)
{
    const std::optional<CurveSegment> segment = FindCurveSegment(points, minutes);
    return segment ? segment->slope : 0.0f;
}

float ComputeCurveCost(const std::vector<CurvePoint>& points, int64_t minutes, float unit)
{
    const float cost = CurveCost(points, minutes);
    return unit != 0.0f ? RoundUpToMultiple(cost, unit) : cost;
}

std::vector<CurvePoint> ParseDynamicCurve(std::wstring_view text)
{
    std::vector<CurvePoint> points;
    for (const std::wstring_view piece : SplitSkippingEmpty(text, L'|')) {
        const std::vector<std::wstring_view> parts = SplitSkippingEmpty(piece, L',');
        CurvePoint point;
        if (!parts.empty()) {
            point.minutes = ReadIntField(parts[0]);
        }
        if (parts.size() > 1) {
            point.money = ReadFloatField(parts[1]);
        }
        points.push_back(point);
    }
    return points;
}

std::wstring PriceMemberGroup(const MemberInfo* member)
{
    return member != nullptr ? member->group : L"Default";
}

float ComputePcCost(const PcInfo& pc, const MemberInfo* member, const PriceInfo* price, int extraMinutes,
                    bool roundPartialMinute, const TariffClock& clock)
{
    if (pc.status == PC_STATUS_FREE_SESSION || IsAdminMember(member) || price == nullptr) {
        return 0.0f;
    }
    if (extraMinutes == 0 && (pc.status == PC_STATUS_OFFLINE || pc.status == PC_STATUS_AVAILABLE ||
                              pc.status == PC_STATUS_MAINTENANCE)) {
        return 0.0f;
    }
    const SessionTimes times{BoundTime(clock.now), BoundTime(pc.connTime), BoundTime(pc.disconnTime)};
    int64_t start = times.connTime;
    if (pc.bonus >= 1 && extraMinutes == 0) {
        start += 60 * static_cast<int64_t>(pc.bonus);
    }
    if (price->dynamicEnable != 0) {
        return CurveSessionCost(pc, *price, times, start, extraMinutes);
    }
    return WeekSessionCost(pc, member, *price, times, start, extraMinutes, roundPartialMinute, clock);
}

int ComputeMoneyToTime(const PriceInfo& price, float money, int64_t start, const TariffClock& clock)
{
    if (!(money > 0.0f)) {
        return 0;
    }
    if (price.dynamicEnable != 0) {
        return CurveMoneyToTime(ParseDynamicCurve(price.dynamicPrice), money);
    }
    return WalkMinutes(WeekPrices(price), money, start, clock);
}

int ComputeBalanceMinutes(const PcInfo& pc, const MemberInfo* member, const PriceInfo* price,
                          const TariffClock& clock)
{
    if (pc.status != PC_STATUS_MEMBER_SESSION || pc.loginAccount.empty() || member == nullptr ||
        IsAdminMember(member) || price == nullptr || !(member->balance > 0.0f)) {
        return 0;
    }
    return WalkMinutes(WeekPrices(*price), member->balance, pc.connTime, clock);
}

float ComputeTimeToMoney(const PriceInfo& price, int minutes, const TariffClock& clock)
{
    if (price.dynamicEnable != 0) {
        return CurveTimeToMoney(ParseDynamicCurve(price.dynamicPrice), minutes);
    }
    const int64_t now = BoundTime(clock.now);
    return WeekCost(WeekPrices(price), now, now + 60 * static_cast<int64_t>(minutes), false, clock)
        .value_or(0.0f);
}
