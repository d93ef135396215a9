/*
 * Checks the tariff arithmetic: rounding, the 168-slot week table, the dynamic curve and the
 * conversions between session time and money built on them. Small builders make the price, PC and
 * member rows, and At pairs a fixed moment with LocalWeekPosition, so results depend on the
 * arguments and the process time zone rather than on the current time. Tests that turn moments
 * into week slots use the TariffTest fixture, which sets UTC before the body runs. Many cases sit
 * in tables of labelled rows, and expected floats are compared exactly, so reordering float
 * operations can fail a row even when the amount looks the same.
 */
#include "billing/Tariff.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Monday 2024-01-01 00:00:00 UTC and the moments the cases use.
constexpr int64_t kMonday = 1704067200;
constexpr int64_t kHour = 3600;
// In UTC this is slot 34: 24 slots of Sunday plus 10 hours of Monday. Starting 40 minutes into an
// hour makes hours counted from the session's start differ from hours of the clock.
constexpr int64_t kMonday1040 = kMonday + 10 * kHour + 40 * 60;
// Saturday is the last day of the week table: 23:00 on it is slot 6 * 24 + 23 = 167, and an hour
// later the slots begin again at 0.
constexpr int64_t kSaturday = kMonday + 5 * 24 * kHour;

// The test's time zone is fixed; the one the process had is restored afterwards.
class TariffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string because a later setenv may invalidate the pointer
        // getenv returned. A variable that was not set leaves savedTz_ empty, which is kept apart
        // from one set to an empty text.
        if (const char* tz = std::getenv("TZ")) {
            savedTz_ = tz;
        }
        UseTimeZone("UTC");
    }
    void TearDown() override
    {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Changing the variable alone need not reach the C library's zone data, so tzset follows
        // here as it does in UseTimeZone.
        tzset();
    }
    // A test body may call this again to switch zones midway; TearDown still restores the right
    // value, as SetUp saved it before the first change.
    static void UseTimeZone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> savedTz_;
};

// Gives "|0|1|2|...|167|". Neighbouring slots share one bar, and the leading bar is needed for
// slot 0, since a slot counts as listed when it has a bar on both sides.
std::wstring WholeWeek()
{
    std::wstring positions = L"|";
    for (int slot = 0; slot < 168; ++slot) {
        positions += std::to_wstring(slot) + L"|";
    }
    return positions;
}

// 0.75 an hour all week, rounded to 0.1.
PriceInfo DefaultPrice()
{
    PriceInfo price;
    price.name = L"Default";
    // A minute costs 0.75 / 60 = 0.0125, the figure behind most week table amounts below.
    price.price1 = 0.75f;
    price.price1Position = WholeWeek();
    price.round = 0.1f;
    return price;
}

// The week table and the rounding of DefaultPrice stay in place beside the curve.
// BalanceMinutesCases relies on that, as it expects the hourly price to be used even when a curve
// is enabled.
PriceInfo CurvePrice(const std::wstring& points)
{
    PriceInfo price = DefaultPrice();
    price.dynamicEnable = 1;
    price.dynamicPrice = points;
    return price;
}

// disconnTime, bonus and balance keep the defaults of PcInfo; cases that depend on them set them
// afterwards.
PcInfo SessionPc(int status, int64_t connTime)
{
    PcInfo pc;
    pc.id = 1;
    pc.status = status;
    pc.loginAccount = L"bob";
    pc.connTime = connTime;
    return pc;
}

// The account matches the one SessionPc logs in. The group matters to the cost: "admin" in any
// letter case makes a session free.
MemberInfo Member(float balance, const wchar_t* group = L"Member")
{
    MemberInfo member;
    member.id = 5;
    member.account = L"bob";
    member.balance = balance;
    member.group = group;
    return member;
}

// The position function is handed over rather than a finished slot, so the zone in force when the
// tariff code calls it decides the slot.
TariffClock At(int64_t now)
{
    return TariffClock{now, LocalWeekPosition};
}

TEST(RoundUpToMultiple, RoundsTowardPlusInfinityInThousandths)
{
    struct Case {
        float value;
        float unit;
        float expected;
    };
    // Rounding goes up, not away from zero: 1.0625 becomes 1.1, but -0.15 becomes -0.1. A value
    // already on a multiple, such as 1.1, must not climb to the next one through float error. A
    // unit of 0 or less returns the value unchanged, and so does FLT_MAX, whose thousandths would
    // not fit a 64-bit integer.
    const std::vector<Case> cases = {
        {1.0625f, 0.1f, 1.1f},
        {1.075f, 0.1f, 1.1f},
        {1.1f, 0.1f, 1.1f},
        {0.0f, 0.1f, 0.0f},
        {-0.15f, 0.1f, -0.1f},
        {0.01f, 0.5f, 0.5f},
        {1.25f, 0.1f, 1.3f},
        {1.75f, 0.1f, 1.8f},
        {10000000.0f, 0.001f, 10000000.0f}, // beyond 32 bits of thousandths
        {1.23f, 0.0f, 1.23f},
        {1.23f, -0.1f, 1.23f},
        {FLT_MAX, 0.1f, FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.unit);
        EXPECT_EQ(RoundUpToMultiple(c.value, c.unit), c.expected);
    }
}

TEST_F(TariffTest, LocalWeekSlotsRunFromSundayMidnightInTheLocalZone)
{
    EXPECT_EQ(LocalWeekPosition(kMonday1040).slot, 34);
    EXPECT_EQ(LocalWeekPosition(kMonday1040).minute, 40);
    // Sunday midnight opens the table at slot 0; one minute earlier is Saturday 23:59, slot 167.
    EXPECT_EQ(LocalWeekPosition(kMonday - 24 * kHour).slot, 0);
    EXPECT_EQ(LocalWeekPosition(kMonday - 24 * kHour - 60).slot, 167);
    EXPECT_EQ(LocalWeekPosition(kMonday - 24 * kHour - 60).minute, 59);
    // EST5 is five hours behind UTC, so 10:40 becomes 05:40 and the slot 24 + 5 = 29. The switch
    // comes last because the checks above need UTC.
    UseTimeZone("EST5");
    EXPECT_EQ(LocalWeekPosition(kMonday1040).slot, 29);
}

TEST(WeekPrices, FirstPositionTextHoldingTheSlotGivesItsAmount)
{
    PriceInfo price;
    price.price1 = 1.0f;
    price.price1Position = L"|5|15|";
    price.price2 = 2.0f;
    // Slot 5 is also in the first text, and the lower numbered price wins: Hourly(5) is 1.0, while
    // slot 6, listed only here, gives 2.0.
    price.price2Position = L"|5|6|0|";
    price.price3 = 3.0f;
    // The two literals join into one text that ends in "|10" without a closing bar. The other odd
    // entries must neither match a slot nor disturb the valid "|9|" between them.
    price.price3Position = L"|03|+7|8 |9|x|168|-1|"
                           L"10";
    price.price4 = 4.0f;
    // The bar after 11 closes it and opens 12 as well. 12 then reaches the end of the text
    // unclosed, so it has no price.
    price.price4Position = L"|167|11|12";
    const WeekPrices prices(price);
    EXPECT_EQ(prices.Hourly(9), 3.0f);
    EXPECT_EQ(prices.Hourly(3), 0.0f);  // "|03|" holds no "|3|"
    EXPECT_EQ(prices.Hourly(8), 0.0f);  // "|8 |" holds no "|8|"
    EXPECT_EQ(prices.Hourly(10), 0.0f); // no closing bar
    EXPECT_EQ(prices.Hourly(11), 4.0f);
    EXPECT_EQ(prices.Hourly(12), 0.0f);
    EXPECT_EQ(prices.Hourly(5), 1.0f);
    EXPECT_EQ(prices.Hourly(6), 2.0f);
    EXPECT_EQ(prices.Hourly(0), 2.0f);
    EXPECT_EQ(prices.Hourly(1), 0.0f); // "|15|" holds no "|1|"
    EXPECT_EQ(prices.Hourly(167), 4.0f);
    EXPECT_EQ(prices.Hourly(7), 0.0f); // "|+7|" holds no "|7|"
}

// The table against the plain rule, a substring search per slot, over random position texts.
TEST(WeekPrices, TableAgreesWithASearchForEachSlot)
{
    // Four bars among 18 characters make short enclosed numbers common enough to hit real slots;
    // the space, letter and signs produce near misses that a number parser might accept.
    const std::wstring alphabet = L"||||0123456789 x+-";
    // A fixed seed repeats the same texts on a given standard library, so a failing slot can be
    // reproduced.
    std::mt19937 random(168);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 400);
    for (int round = 0; round < 200; ++round) {
        PriceInfo price;
        // These point into the price of this round, so filling the texts changes price itself.
        // That must be finished before WeekPrices is built from it.
        std::wstring* texts[] = {&price.price1Position, &price.price2Position, &price.price3Position,
                                 &price.price4Position};
        for (std::wstring* text : texts) {
            text->resize(length(random));
            for (wchar_t& c : *text) {
                c = alphabet[pick(random)];
            }
        }
        // Amounts equal to the tier number make a result name the text it came from; 0 stands for
        // no match.
        price.price1 = 1.0f;
        price.price2 = 2.0f;
        price.price3 = 3.0f;
        price.price4 = 4.0f;
        const WeekPrices prices(price);
        for (int slot = 0; slot < WeekPrices::kSlots; ++slot) {
            const std::wstring mark = L"|" + std::to_wstring(slot) + L"|";
            float expected = 0.0f;
            for (int tier = 0; tier < 4; ++tier) {
                if (texts[tier]->find(mark) != std::wstring::npos) {
                    expected = static_cast<float>(tier + 1);
                    // Stopping at the first match gives the lower tier precedence when a slot is
                    // listed in several texts.
                    break;
                }
            }
            ASSERT_EQ(prices.Hourly(slot), expected) << "slot " << slot;
        }
    }
}

TEST(DynamicCurve, PiecesBetweenBarsAndCommasWithRunsCountingAsOne)
{
    struct Case {
        std::wstring text;
        std::vector<std::pair<int, float>> points;
    };
    // A piece without a second part gets money 0, a third part is ignored, and text that is not a
    // number reads as 0. Bars alone make no point, yet a lone comma does: "|,|" yields the point
    // {0, 0}.
    const std::vector<Case> cases = {
        {L"60,1|120,1.5", {{60, 1.0f}, {120, 1.5f}}},
        {L"||60,,1|||120,1.5|", {{60, 1.0f}, {120, 1.5f}}},
        {L",5,2", {{5, 2.0f}}},
        {L"60", {{60, 0.0f}}},
        {L"60,1,9", {{60, 1.0f}}},
        {L"abc,1|90,x", {{0, 1.0f}, {90, 0.0f}}},
        {L"", {}},
        {L"|,|", {{0, 0.0f}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, float>> read;
        // Copying into pairs allows one comparison of the whole list, which checks the order and
        // number of points too.
        for (const CurvePoint& point : ParseDynamicCurve(c.text)) {
            read.emplace_back(point.minutes, point.money);
        }
        EXPECT_EQ(read, c.points);
    }
}

// The cost of a member session of 1 h 25 min 30 s from Monday 10:40 at 0.75 an hour.
TEST_F(TariffTest, WeekTableCostOfTheWorkedSession)
{
    const PcInfo pc = SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040);
    const MemberInfo member = Member(5.0f);
    const PriceInfo price = DefaultPrice();
    PriceInfo unrounded = price;
    unrounded.round = 0.0f;
    // The clock stands at 12:05:30. With the flag the 30 seconds count as a minute: 0.75 + 26 *
    // 0.0125 = 1.075. Without it they are dropped: 0.75 + 25 * 0.0125 = 1.0625. Both round up to
    // 1.1, so the unrounded price is needed to tell them apart.
    const TariffClock clock = At(kMonday + 12 * kHour + 5 * 60 + 30);
    EXPECT_EQ(ComputePcCost(pc, &member, &price, 0, true, clock), 1.1f);
    EXPECT_EQ(ComputePcCost(pc, &member, &price, 0, false, clock), 1.1f);
    EXPECT_EQ(ComputePcCost(pc, &member, &unrounded, 0, true, clock), 1.075f);
    EXPECT_EQ(ComputePcCost(pc, &member, &unrounded, 0, false, clock), 1.0625f);
}

TEST_F(TariffTest, WeekTableCostCases)
{
    // Slot 167 is in both texts and takes 2.00 because price1 is looked up first. Different prices
    // on the two sides of the week's end show which slot an hour was charged to.
    PriceInfo split; // slot 167 at 2.00, every other slot at 6.00
    split.price1 = 2.0f;
    split.price1Position = L"|167|";
    split.price2 = 6.0f;
    split.price2Position = WholeWeek();
    split.round = 0.0f;
    PriceInfo unrounded = DefaultPrice();
    unrounded.round = 0.0f;
    const PriceInfo rounded = DefaultPrice();
    PriceInfo gap = unrounded; // Monday 10:00-10:59 has no price
    gap.price1Position = L"|33|35|";

    struct Case {
        const char* label;
        PcInfo pc;
        // An empty optional is passed as a null pointer and lifts the cap: ten hours cost the full
        // 7.50. A balance of 0.50 holds a two-hour cost to 0.50, and a negative balance holds it
        // to 0.
        std::optional<MemberInfo> member;
        const PriceInfo* price;
        int extra;
        // True counts a started minute as whole, so 59 min 1 s is 60 minutes and costs 0.75; false
        // drops the seconds and gives 59 * 0.0125 = 0.7375.
        bool flag;
        int64_t now;
        float expected;
    };
    const int64_t saturday2330 = kSaturday + 23 * kHour + 1800;
    PcInfo bonus = SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040);
    bonus.bonus = 10;
    PcInfo checkout = SessionPc(PC_STATUS_CHECKOUT, kMonday1040);
    checkout.disconnTime = kMonday1040 + 30 * 60;
    // Extra minutes extend the planned session: 30 planned plus 30 more cost 0.75, rounded to 0.8,
    // and the 0.4 already held leaves 0.4 to pay.
    PcInfo timeLimit = SessionPc(PC_STATUS_TIME_LIMIT, kMonday1040);
    timeLimit.loginAccount.clear();
    timeLimit.disconnTime = kMonday1040 + 30 * 60;
    timeLimit.balance = 0.4f;
    // With no start the extra minutes stand alone: 30 cost 0.375, rounded to 0.4, less 0.25 is
    // 0.15. Rounding comes before the subtraction; the other order would give 0.2.
    PcInfo available = SessionPc(PC_STATUS_AVAILABLE, 0);
    available.loginAccount.clear();
    available.balance = 0.25f;
    // Whole hours are charged at the slot where each begins, counted from the start. From Saturday
    // 22:30 to 23:30 costs 6.00, all of it slot 166, not half at 6.00 and half at 2.00. From 23:30
    // for 1 h 15 min costs 2.00 plus a quarter of slot 0's 6.00, which is 3.50.
    const std::vector<Case> cases = {
        {"hours wrap from slot 167 to 0", SessionPc(PC_STATUS_OPEN_TIME, kSaturday + 23 * kHour),
         std::nullopt, &split, 0, false, kSaturday + 25 * kHour, 8.0f},
        {"leftover after slot 167 takes slot 0", SessionPc(PC_STATUS_OPEN_TIME, saturday2330), std::nullopt,
         &split, 0, false, saturday2330 + kHour + 15 * 60, 3.5f},
        {"full hours count from the start, not the clock hour",
         SessionPc(PC_STATUS_OPEN_TIME, kSaturday + 22 * kHour + 1800), std::nullopt, &split, 0, false,
         kSaturday + 23 * kHour + 1800, 6.0f},
        {"59 min 1 s with the flag is a whole hour", SessionPc(PC_STATUS_OPEN_TIME, kMonday1040),
         std::nullopt, &unrounded, 0, true, kMonday1040 + 59 * 60 + 1, 0.75f},
        {"59 min 1 s without the flag", SessionPc(PC_STATUS_OPEN_TIME, kMonday1040), std::nullopt, &unrounded,
         0, false, kMonday1040 + 59 * 60 + 1, 0.7375f},
        {"30 s with the flag is a minute", SessionPc(PC_STATUS_OPEN_TIME, kMonday1040), std::nullopt,
         &unrounded, 0, true, kMonday1040 + 30, 0.0125f},
        {"30 s without the flag", SessionPc(PC_STATUS_OPEN_TIME, kMonday1040), std::nullopt, &unrounded, 0,
         false, kMonday1040 + 30, 0.0f},
        {"slot without a price costs 0", SessionPc(PC_STATUS_OPEN_TIME, kMonday + 9 * kHour + 1800),
         std::nullopt, &gap, 0, false, kMonday + 11 * kHour + 1800, 0.75f},
        {"bonus moves the start", bonus, Member(5.0f), &unrounded, 0, false, kMonday1040 + 70 * 60, 0.75f},
        {"bonus beyond the elapsed time", bonus, Member(5.0f), &rounded, 0, true, kMonday1040 + 5 * 60, 0.0f},
        {"capped at the member's balance", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), Member(0.5f),
         &rounded, 0, true, kMonday1040 + 2 * kHour, 0.5f},
        {"negative balance is no credit", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), Member(-1.0f),
         &rounded, 0, true, kMonday1040 + 2 * kHour, 0.0f},
        {"no member: no cap", SessionPc(PC_STATUS_OPEN_TIME, kMonday1040), std::nullopt, &rounded, 0, true,
         kMonday1040 + 10 * kHour, 7.5f},
        {"checkout counts to the planned end", checkout, Member(5.0f), &rounded, 0, true,
         kMonday1040 + 5 * kHour, 0.4f},
        {"30 more minutes of a time limit", timeLimit, std::nullopt, &rounded, 30, false, kMonday1040 + 60,
         0.4f},
        {"extra minutes without a start", available, std::nullopt, &rounded, 30, false, kMonday1040, 0.15f},
        {"extra minutes under a minute", available, std::nullopt, &rounded, 0, false, kMonday1040, 0.0f},
        {"admin group any case", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), Member(5.0f, L"aDmIn"),
         &rounded, 0, true, kMonday1040 + kHour, 0.0f},
        {"status 8", SessionPc(PC_STATUS_FREE_SESSION, kMonday1040), Member(5.0f), &rounded, 30, true,
         kMonday1040 + kHour, 0.0f},
        {"status 0", SessionPc(PC_STATUS_OFFLINE, kMonday1040), Member(5.0f), &rounded, 0, true,
         kMonday1040 + kHour, 0.0f},
        {"status 1", SessionPc(PC_STATUS_AVAILABLE, kMonday1040), Member(5.0f), &rounded, 0, true,
         kMonday1040 + kHour, 0.0f},
        {"status 4", SessionPc(PC_STATUS_MAINTENANCE, kMonday1040), Member(5.0f), &rounded, 0, true,
         kMonday1040 + kHour, 0.0f},
        {"status 4 with extra minutes", SessionPc(PC_STATUS_MAINTENANCE, kMonday1040), std::nullopt, &rounded,
         60, false, kMonday1040, 0.8f},
        {"no price", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), Member(5.0f), nullptr, 0, true,
         kMonday1040 + kHour, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MemberInfo* member = c.member ? &*c.member : nullptr;
        EXPECT_EQ(ComputePcCost(c.pc, member, c.price, c.extra, c.flag, At(c.now)), c.expected);
    }
}

TEST_F(TariffTest, DynamicCurveCostCases)
{
    // The cost follows the straight line between points: 90 minutes give 1 + 0.5 * 30 / 60 = 1.25,
    // rounded to 1.3. Past the last point the same slope goes on: 150 minutes give 1.75, rounded
    // to 1.8, and 600 give 5.5.
    const PriceInfo curve = CurvePrice(L"60,1|120,1.5");
    struct Case {
        const char* label;
        PcInfo pc;
        const wchar_t* points;
        int extra;
        int64_t now;
        float expected;
    };
    // 60 planned and 60 extra minutes reach the 120-minute point at 1.5; less the 1.0 held, 0.5
    // remains. The copy without a planned end expects 0 instead.
    PcInfo limited = SessionPc(PC_STATUS_TIME_LIMIT, kMonday1040);
    limited.disconnTime = kMonday1040 + 60 * 60;
    limited.balance = 1.0f;
    PcInfo unplanned = limited;
    unplanned.disconnTime = 0;
    PcInfo inBonus = SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040);
    inBonus.bonus = 10;
    const std::vector<Case> cases = {
        {"between two points", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), L"60,1|120,1.5", 0,
         kMonday1040 + 90 * 60, 1.3f},
        {"beyond the last point", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), L"60,1|120,1.5", 0,
         kMonday1040 + 150 * 60, 1.8f},
        {"a started minute counts whole", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), L"60,1|120,1.5",
         0, kMonday1040 + 29 * 60 + 1, 0.5f},
        {"not capped at the balance", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), L"60,1|120,1.5", 0,
         kMonday1040 + 10 * kHour, 5.5f},
        {"extra minutes less the money held", limited, L"60,1|120,1.5", 60, kMonday1040, 0.5f},
        {"extra minutes without a planned end", unplanned, L"60,1|120,1.5", 60, kMonday1040, 0.0f},
        {"last minute of a bonus", inBonus, L"60,1|120,1.5", 0, kMonday1040 + 9 * 60 + 30, 0.0f},
        {"first point of 0 minutes", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), L"0,1|120,1.5", 0,
         kMonday1040 + 90 * 60, 0.0f},
        {"a curve without points", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), L"", 0,
         kMonday1040 + 90 * 60, 0.0f},
    };
    // A balance of 1.0 lies below several expected costs, which shows that the cap of the week
    // table does not apply to a curve.
    const MemberInfo member = Member(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PriceInfo price = curve;
        price.dynamicPrice = c.points;
        EXPECT_EQ(ComputePcCost(c.pc, &member, &price, c.extra, false, At(c.now)), c.expected);
    }
}

TEST_F(TariffTest, MoneyToTimeCases)
{
    // From 10:40, 20 priced minutes pass, then 167 free hours, then 21 more priced minutes the
    // next Monday.
    PriceInfo gap = DefaultPrice(); // only Monday 10:00-10:59 has a price
    gap.price1Position = L"|34|";
    PriceInfo unpriced;
    unpriced.price1 = 1.0f;
    struct Case {
        const char* label;
        PriceInfo price;
        float money;
        int expected;
    };
    // The week table walk adds a float price minute by minute until it reaches the money. 1.00 /
    // 0.0125 is 80, but the sum of 80 steps stays just short, so the result is 81. On a curve the
    // money past a point is spent at the next point's average rate: 1.25 gives 60 + 0.25 / (1.5 /
    // 120) = 80.
    const std::vector<Case> cases = {
        {"1.00 at 0.75 an hour", DefaultPrice(), 1.0f, 81},
        {"2.00 at 0.75 an hour", DefaultPrice(), 2.0f, 160},
        {"5.00 at 0.75 an hour", DefaultPrice(), 5.0f, 401},
        {"no money", DefaultPrice(), 0.0f, 0},
        {"negative money", DefaultPrice(), -1.0f, 0},
        {"0.50 at 0.75 an hour", DefaultPrice(), 0.5f, 41},
        {"free hours are passed over", gap, 0.5f, 41 + 167 * 60},
        {"no hour priced: a week", unpriced, 5.0f, 7 * 24 * 60},
        {"curve between points", CurvePrice(L"60,1|120,1.5"), 1.25f, 80},
        {"curve beyond the last point", CurvePrice(L"60,1|120,1.5"), 2.0f, 160},
        {"money equal to a point's", CurvePrice(L"60,1|120,1.5"), 1.0f, 60},
        {"curve below the first point", CurvePrice(L"60,1|120,1.5"), 0.5f, 30},
        {"curve with a point of 0 minutes", CurvePrice(L"0,1|120,1.5"), 1.25f, 0},
        {"curve without points", CurvePrice(L""), 1.25f, 0},
        {"curve of points of money 0", CurvePrice(L"60,0|120,0"), 1.25f, 0},
        {"curve far beyond its points", CurvePrice(L"60,1"), 1.0e9f, kMaxTariffMinutes},
        {"negative money on a curve", CurvePrice(L"60,1|120,1.5"), -1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The start is the third argument, Monday 10:40, and not the clock's midnight; the row
        // with free hours would give another count from midnight.
        EXPECT_EQ(ComputeMoneyToTime(c.price, c.money, kMonday1040, At(kMonday)), c.expected);
    }
}

// A float total stops growing near 262144 at 0.0125 a minute: such money buys time without
// end, and the walk ends a week after the last growth rather than running on.
TEST_F(TariffTest, MoneyTheWalkCannotSpendGivesTheMinutesCountedThen)
{
    // From 262144 upwards neighbouring floats are 0.03125 apart, so adding 0.0125 rounds back to
    // the same total. Both amounts lie above that point and therefore end at the same minute.
    const int minutes = ComputeMoneyToTime(DefaultPrice(), 1.0e6f, kMonday1040, At(kMonday));
    // Exact arithmetic would need 262144 * 60 / 0.75 minutes. Rounded steps of the float total can
    // be larger than 0.0125 and get there sooner, hence the factor of one half.
    EXPECT_GT(minutes, 262144 * 60 / 0.75 * 0.5);
    EXPECT_LT(minutes, kMaxTariffMinutes);
    EXPECT_EQ(ComputeMoneyToTime(DefaultPrice(), 1.0e9f, kMonday1040, At(kMonday)), minutes);
}

TEST_F(TariffTest, BalanceMinutesCases)
{
    // On this curve 2.00 would buy 24 minutes; the expected 160 comes from the week table instead.
    PriceInfo curve = CurvePrice(L"60,5");
    PriceInfo gap = DefaultPrice();
    gap.price1Position = L"|34|";
    // The walk begins at connTime, while the clock passed below stands at midnight.
    const PcInfo pc = SessionPc(PC_STATUS_MEMBER_SESSION, kMonday + 10 * kHour);
    PcInfo noAccount = pc;
    noAccount.loginAccount.clear();
    struct Case {
        const char* label;
        PcInfo pc;
        std::optional<MemberInfo> member;
        std::optional<PriceInfo> price;
        int expected;
    };
    const std::vector<Case> cases = {
        {"2.00 at 0.75 an hour", pc, Member(2.0f), DefaultPrice(), 160},
        {"a curve price walks its week table", pc, Member(2.0f), curve, 160},
        {"hours without a price add nothing", SessionPc(PC_STATUS_MEMBER_SESSION, kMonday1040), Member(0.5f),
         gap, 41 + 167 * 60},
        {"status other than 2", SessionPc(PC_STATUS_TIME_LIMIT, pc.connTime), Member(2.0f), DefaultPrice(),
         0},
        {"status 8", SessionPc(PC_STATUS_FREE_SESSION, pc.connTime), Member(2.0f), DefaultPrice(), 0},
        {"no account", noAccount, Member(2.0f), DefaultPrice(), 0},
        {"no member", pc, std::nullopt, DefaultPrice(), 0},
        {"admin member", pc, Member(2.0f, L"ADMIN"), DefaultPrice(), 0},
        {"no price", pc, Member(2.0f), std::nullopt, 0},
        {"balance 0", pc, Member(0.0f), DefaultPrice(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The pointers refer to the optionals inside the row, which outlive the call.
        EXPECT_EQ(ComputeBalanceMinutes(c.pc, c.member ? &*c.member : nullptr, c.price ? &*c.price : nullptr,
                                        At(kMonday)),
                  c.expected);
    }
}

TEST_F(TariffTest, TimeToMoneyCases)
{
    // From 10:40 the first full hour falls in slot 34, which has no price here; the remaining 30
    // minutes take slot 35 and cost 0.375.
    PriceInfo gap = DefaultPrice();
    gap.price1Position = L"|35|";
    struct Case {
        const char* label;
        PriceInfo price;
        int minutes;
        float expected;
    };
    // Past a point, minutes cost the next point's average rate: 90 minutes give 1 + 30 * 1.5 / 120
    // = 1.375. This differs from ComputePcCost, which follows the slope between points and reaches
    // 1.25. Beyond the last point its own average rate goes on: 1.5 + 30 * 0.0125 = 1.875.
    const std::vector<Case> cases = {
        {"90 minutes at 0.75 an hour, not rounded", DefaultPrice(), 90, 1.125f},
        {"an hour without a price costs 0", gap, 90, 0.375f},
        {"0 minutes", DefaultPrice(), 0, 0.0f},
        {"negative minutes", DefaultPrice(), -30, 0.0f},
        {"curve between points", CurvePrice(L"60,1|120,1.5"), 90, 1.375f},
        {"curve beyond the last point", CurvePrice(L"60,1|120,1.5"), 150, 1.875f},
        {"curve 0 minutes", CurvePrice(L"60,1|120,1.5"), 0, 0.0f},
        {"curve with a point of 0 minutes", CurvePrice(L"0,1|120,1.5"), 90, 0.0f},
        {"curve with a point of money 0", CurvePrice(L"60,0|120,1.5"), 90, 0.0f},
        {"curve without points", CurvePrice(L""), 90, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ComputeTimeToMoney(c.price, c.minutes, At(kMonday1040)), c.expected);
    }
}

// Rows and requests at the ends of their ranges: every result stays finite and in range (the
// sanitizer build also proves that no arithmetic on them overflows).
TEST_F(TariffTest, ExtremeTimesMinutesAndAmountsStayInRange)
{
    const int64_t times[] = {INT64_MIN, kMonday1040, INT64_MAX};
    const int counts[] = {INT_MIN, 0, INT_MAX};
    PriceInfo week = DefaultPrice();
    week.price2 = FLT_MAX;
    week.price2Position = L"|0|";
    week.round = -1.0f;
    // The first two amounts differ by 6e38, more than FLT_MAX, so their difference taken in float
    // would be infinite.
    PriceInfo curve = CurvePrice(L"1,3e38|2,-3e38|3,0");
    const MemberInfo member = Member(-FLT_MAX);
    for (const PriceInfo* price : {&week, &curve}) {
        for (const int64_t conn : times) {
            for (const int64_t disconn : times) {
                for (const int64_t now : times) {
                    for (const int count : counts) {
                        for (const int status : {PC_STATUS_CHECKOUT, PC_STATUS_OPEN_TIME}) {
                            PcInfo pc = SessionPc(status, conn);
                            pc.disconnTime = disconn;
                            // INT_MAX minutes no longer fit 32 bits once turned into seconds.
                            pc.bonus = INT_MAX;
                            pc.balance = FLT_MAX;
                            const float cost = ComputePcCost(pc, &member, price, count, true, At(now));
                            ASSERT_TRUE(std::isfinite(cost));
                            pc.status = PC_STATUS_MEMBER_SESSION;
                            // With the negative balance above, the cap would bring a member's week
                            // table cost to 0; the largest balance lets the full cost through to
                            // the check.
                            const MemberInfo rich = Member(FLT_MAX);
                            ASSERT_TRUE(
                                std::isfinite(ComputePcCost(pc, &rich, price, count, false, At(now))));
                        }
                        ASSERT_TRUE(std::isfinite(ComputeTimeToMoney(*price, count, At(now))));
                    }
                }
            }
        }
        for (const float money : {-FLT_MAX, 5.0f}) {
            // Start and clock lie at opposite ends of the range, so a difference between them
            // would overflow 64 bits.
            const int minutes = ComputeMoneyToTime(*price, money, INT64_MAX, At(INT64_MIN));
            ASSERT_GE(minutes, 0);
            ASSERT_LE(minutes, kMaxTariffMinutes);
        }
    }
}

// Money bought and spent back again: the curve's two conversions are inverse to each other.
TEST_F(TariffTest, CurveConversionsAreInverse)
{
    const PriceInfo curve = CurvePrice(L"60,1|120,1.5");
    // The lengths fall before, on, between and beyond the points. For 90 minutes the money is
    // 1.375, and back again 60 + 0.375 / 0.0125 = 90. Both directions must keep the same rate rule
    // for this to hold.
    for (int minutes : {30, 60, 90, 120, 150, 600}) {
        SCOPED_TRACE(minutes);
        const float money = ComputeTimeToMoney(curve, minutes, At(kMonday));
        EXPECT_EQ(ComputeMoneyToTime(curve, money, kMonday, At(kMonday)), minutes);
    }
}

} // namespace
