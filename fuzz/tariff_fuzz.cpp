// A price record as the console sends it (its record line), its position and curve texts, and
// the costs and times worked out from it for a fuzzed session: every result finite and in
// its range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "billing/Tariff.h"
#include "fuzz/FuzzSupport.h"
#include "records/RecordLine.h"

namespace {

// A week without time zones: slot and minute straight from the seconds.
WeekPosition FixedWeekPosition(int64_t secondsSince1970)
{
    constexpr int64_t kWeek = 7 * 24 * 3600;
    // The remainder takes the sign of the time, so a week is added and the remainder taken again
    // to bring times before 1970 into 0 to kWeek - 1: -1 becomes 604799, which is slot 167, minute
    // 59.
    const int64_t inWeek = ((secondsSince1970 % kWeek) + kWeek) % kWeek;
    return {static_cast<int>(inWeek / 3600), static_cast<int>(inWeek / 60 % 60)};
}

size_t CountOf(std::wstring_view text, wchar_t c)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const TariffClock clock{input.ConsumeIntegral<int64_t>(), FixedWeekPosition};
    PcInfo pc;
    pc.status = input.ConsumeIntegralInRange(PC_STATUS_OFFLINE, PC_STATUS_FREE_SESSION);
    pc.connTime = input.ConsumeIntegral<int64_t>();
    // The 0 gets a draw of its own, because a random 64-bit number would hardly ever hit it.
    pc.disconnTime = input.ConsumeBool() ? 0 : input.ConsumeIntegral<int64_t>();
    pc.bonus = input.ConsumeIntegral<int>();
    // Amounts are drawn as text of at most 24 bytes and pass through ReadFloatField, so the
    // calculations below get the values this reader can yield and not arbitrary float bits.
    pc.balance = ReadFloatField(platform::FromUtf8(input.ConsumeRandomLengthString(24)));
    pc.loginAccount = L"anna";
    MemberInfo member;
    member.balance = ReadFloatField(platform::FromUtf8(input.ConsumeRandomLengthString(24)));
    const int minutes = input.ConsumeIntegral<int>();
    const int extraMinutes = input.ConsumeIntegral<int>();
    const bool roundPartialMinute = input.ConsumeBool();
    const float money = ReadFloatField(platform::FromUtf8(input.ConsumeRandomLengthString(24)));
    PriceInfo price;
    // The record takes whatever bytes are left, so it has to be drawn after all other values. A
    // result of 0 ends the run before a check uses the price.
    if (ParsePriceInfo(platform::FromUtf8(input.ConsumeRemainingBytesAsString()), price) == 0) {
        return 0;
    }

    const std::vector<CurvePoint> curve = ParseDynamicCurve(price.dynamicPrice);
    // Separators split a text into one more piece than their own number, so two of them allow at
    // most three points; fewer points pass as well.
    FUZZ_EXPECT(curve.size() <= CountOf(price.dynamicPrice, L'|') + 1);
    for (const CurvePoint& point : curve) {
        FUZZ_EXPECT(std::isfinite(point.money));
    }
    const WeekPrices week(price);
    for (int slot = 0; slot < WeekPrices::kSlots; ++slot) {
        // The exact float comparison demands that an hour's price is 0 or an unchanged copy of one
        // of the four prices, with no arithmetic on the way.
        const float hourly = week.Hourly(slot);
        FUZZ_EXPECT(hourly == 0.0f || hourly == price.price1 || hourly == price.price2 || hourly == price.price3 ||
                    hourly == price.price4);
    }

    const int bought = ComputeMoneyToTime(price, money, pc.connTime, clock);
    FUZZ_EXPECT(bought >= 0 && bought <= kMaxTariffMinutes);
    const int balanceMinutes = ComputeBalanceMinutes(pc, &member, &price, clock);
    FUZZ_EXPECT(balanceMinutes >= 0 && balanceMinutes <= kMaxTariffMinutes);
    FUZZ_EXPECT(std::isfinite(ComputeTimeToMoney(price, minutes, clock)));
    FUZZ_EXPECT(std::isfinite(ComputePcCost(pc, &member, &price, extraMinutes, roundPartialMinute, clock)));
    // The same session is costed once more without a member and without extra minutes, so the null
    // member is covered for each accepted record.
    FUZZ_EXPECT(std::isfinite(ComputePcCost(pc, nullptr, &price, 0, roundPartialMinute, clock)));
    FUZZ_EXPECT(std::isfinite(RoundUpToMultiple(money, price.round)));
    return 0;
}
