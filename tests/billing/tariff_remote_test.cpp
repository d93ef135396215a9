/*
 * Checks the tariff twice: computed directly on g_localDB, and asked for through g_remoteDB over
 * the console link to a billing service on loopback. The fixture fills a fresh database with PCs,
 * members and prices; a case writes a session row, asks for the value and resets the row. Local
 * calls get a fixed TariffClock. Remote costs are worked out at the service's own time, so their
 * sessions are written relative to the wall clock. Costs and money come over the link with two
 * decimals, which is why some cases hold a separate expected value.
 */
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "billing/TariffOperations.h"
#include "billing/support/LoopbackBilling.h"
#include "billing/support/SessionRows.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"
#include "records/support/DataTestDatabase.h"

namespace {

// Monday 12:05:30: the worked session began at 10:40:00.
constexpr int64_t kMonday1205 = kMonday + 12 * kHour + 5 * 60 + 30;
constexpr int64_t kMonday1000 = kMonday + 10 * kHour;
// The last hour of the price week: slots count from Sunday 00:00, so Saturday 23:00 is 6 x 24 + 23
// = 167 and the next hour is slot 0.
constexpr int64_t kSaturday2300 = kMonday + 5 * 24 * kHour + 23 * kHour;

// The PCs of a fresh database: the Default group, VIP (the curve's), Corner (the wrap's).
constexpr int kPlainPc = 1;
constexpr int kVipPc = 2;
constexpr int kCornerPc = 3;

// The prices and accounts of the cases, the billing service on a loopback port and the
// console link pointed at it: on g_remoteDB the tariff goes through both.
class TariffRemote : public DataTestDatabase {
protected:
    TariffRemote()
    {
        // The cases refer to PCs by these constants, so the ids have to come out in this order.
        EXPECT_EQ(AddPc(L"PC01", L"10.0.0.1"), kPlainPc);
        EXPECT_EQ(AddPc(L"PC02", L"10.0.0.2", 1, L"", L"VIP"), kVipPc);
        EXPECT_EQ(AddPc(L"PC03", L"10.0.0.3", 1, L"", L"Corner"), kCornerPc);
        std::wstring message;
        // Added before ann, who is put into this group.
        EXPECT_EQ(g_localDB.MemberGroupAddNew(L"Gold", L"", message), 1) << message;
        AddMember(L"bob", 5.0f);
        AddMember(L"ann", 1.0f, L"Gold");
        AddMember(L"poor", 0.5f);
        AddMember(L"owing", 1.0f);
        AddMember(L"boss", 1.0f, L"Admin");
        // Replaces the balance of 1.0 given above with a debt.
        ExecuteBound(g_localDB,
                     L"UPDATE table_member SET member_balance = -1 WHERE member_account = 'owing'");
        // The points (60, 1) and (120, 1.5) for Gold members on VIP PCs.
        AddPriceRow({.name = L"Curve",
                     .dynamicEnable = 1,
                     .dynamicPrice = L"60,1|120,1.5",
                     .pcGroup = L"VIP",
                     .memberGroup = L"Gold"});
        // 2.00 in Sunday's first hour, 1.20 in every other.
        std::wstring rest = L"|";
        // Slot 0 is left to the first price, so each of the 168 slots has exactly one price.
        for (int slot = 1; slot < 168; ++slot) {
            rest += std::to_wstring(slot) + L"|";
        }
        AddPriceRow({.name = L"Wrap",
                     .price1 = 2.0f,
                     .price1Position = L"|0|",
                     .price2 = 1.2f,
                     .price2Position = rest,
                     .pcGroup = L"Corner"});
    }

    // Declared before service_, so UTC is set before the service starts, and the old zone returns
    // only after the service is gone. The hour slots the cases expect depend on this zone.
    FixedTimeZone zone_;
    LoopbackBilling service_;
};

// The base for sessions priced over the link, where the call passes no clock.
int64_t WallClock()
{
    return static_cast<int64_t>(std::time(nullptr));
}

struct CostCase {
    const char* name;
    int pc;
    // The PC's session as of "now"; the remote cases give it seconds of leeway.
    std::function<SessionRow(int64_t now)> session;
    int pcId; // another PC id than the row's, 0 for none
    int extraMinutes;
    int roundPartialMinute;
    float cost;          // computed on the service
    const wchar_t* wire; // as the console receives it
};

// A running session without a planned end and with nothing held on the PC; start is in seconds and
// bonus in minutes.
SessionRow Member(const wchar_t* account, int64_t start, int bonus = 0, int status = PC_STATUS_MEMBER_SESSION)
{
    return {account, status, start, 0, 0.0, bonus};
}

TEST_F(TariffRemote, PcCostOnTheServiceAndThroughTheConsoleLink)
{
    // 5130 seconds are 85 minutes and 30 seconds: 85 minutes, or 86 when the partial one counts.
    // The half minute also leaves the remote call 30 seconds before the result could change. A
    // bonus of 60 leaves 26 of the 86 minutes, 26 x 0.75 / 60 = 0.325, rounded up to 0.4; a bonus
    // of 100 covers them all.
    const CostCase cases[] = {
        // 1 hour at 0.75 and 26 (or 25) minutes: 1.075 (1.0625), rounded up to 1.1.
        {"worked session", kPlainPc, [](int64_t now) { return Member(L"bob", now - 5130); }, 0, 0, 1, 1.1f,
         L"1.10"},
        {"worked session, whole minutes", kPlainPc, [](int64_t now) { return Member(L"bob", now - 5130); }, 0,
         0, 0, 1.1f, L"1.10"},
        {"under a minute", kPlainPc, [](int64_t now) { return Member(L"bob", now - 50); }, 0, 0, 0, 0.0f,
         L"0.00"},
        {"under a minute, partial minute counted", kPlainPc,
         [](int64_t now) { return Member(L"bob", now - 50); }, 0, 0, 1, 0.1f, L"0.10"},
        {"bonus hour first", kPlainPc, [](int64_t now) { return Member(L"bob", now - 5130, 60); }, 0, 0, 1,
         0.4f, L"0.40"},
        {"bonus beyond the time used", kPlainPc, [](int64_t now) { return Member(L"bob", now - 5130, 100); },
         0, 0, 1, 0.0f, L"0.00"},
        {"admin member", kPlainPc, [](int64_t now) { return Member(L"boss", now - 5130); }, 0, 0, 1, 0.0f,
         L"0.00"},
        {"free session", kPlainPc,
         [](int64_t now) { return Member(L"bob", now - 5130, 0, PC_STATUS_FREE_SESSION); }, 0, 0, 1, 0.0f,
         L"0.00"},
        {"offline", kPlainPc, [](int64_t now) { return Member(L"bob", now - 5130, 0, PC_STATUS_OFFLINE); }, 0,
         0, 1, 0.0f, L"0.00"},
        {"available", kPlainPc,
         [](int64_t now) { return Member(L"bob", now - 5130, 0, PC_STATUS_AVAILABLE); }, 0, 0, 1, 0.0f,
         L"0.00"},
        {"maintenance", kPlainPc,
         [](int64_t now) { return Member(L"bob", now - 5130, 0, PC_STATUS_MAINTENANCE); }, 0, 0, 1, 0.0f,
         L"0.00"},
        {"capped at the balance", kPlainPc, [](int64_t now) { return Member(L"poor", now - 5130); }, 0, 0, 1,
         0.5f, L"0.50"},
        {"balance below 0 is no credit", kPlainPc, [](int64_t now) { return Member(L"owing", now - 5130); },
         0, 0, 1, 0.0f, L"0.00"},
        {"no pair price falls back to Default", kVipPc,
         [](int64_t now) { return Member(L"bob", now - 5130); }, 0, 0, 1, 1.1f, L"1.10"},
        // 1 + 30 x 0.5 / 60 = 1.25 and 1.5 + 30 x 0.5 / 60 = 1.75, rounded up.
        {"curve at 90 minutes", kVipPc, [](int64_t now) { return Member(L"ann", now - 90 * 60); }, 0, 0, 0,
         1.3f, L"1.30"},
        {"curve beyond its last point", kVipPc, [](int64_t now) { return Member(L"ann", now - 150 * 60); }, 0,
         0, 0, 1.8f, L"1.80"},
        {"curve lengthened without a planned end", kVipPc,
         [](int64_t now) { return Member(L"ann", now - 600, 0, PC_STATUS_TIME_LIMIT); }, 0, 30, 0, 0.0f,
         L"0.00"},
        // The hour 0.75 (0.8) less the 0.4 the PC holds for its first half.
        {"time limit lengthened", kPlainPc,
         [](int64_t now) { return SessionRow{L"", PC_STATUS_TIME_LIMIT, now - 600, now + 1200, 0.4f, 0}; }, 0,
         30, 0, 0.4f, L"0.40"},
        {"time limit on a free PC", kPlainPc, [](int64_t) { return SessionRow{}; }, 0, 30, 0, 0.4f, L"0.40"},
        // Saturday 23:00 at 1.20, then Sunday 00:00 at 2.00 (and Sunday 01:00 at 1.20).
        {"leftover minutes after slot 167", kCornerPc,
         [](int64_t) { return SessionRow{L"", PC_STATUS_TIME_LIMIT, kSaturday2300, kSaturday2300, 0.0, 0}; },
         0, 90, 0, 2.2f, L"2.20"},
        // 1.2 + 2.0 + 0.6 summed in float lies just above 3.8, so it rounds up to 3.9.
        {"full hours wrap to slot 0", kCornerPc,
         [](int64_t) { return SessionRow{L"", PC_STATUS_TIME_LIMIT, kSaturday2300, kSaturday2300, 0.0, 0}; },
         0, 150, 0, 3.9f, L"3.90"},
        {"no such PC", kPlainPc, [](int64_t now) { return Member(L"bob", now - 5130); }, 99, 0, 1, 0.0f,
         L"0.00"},
    };
    for (const CostCase& c : cases) {
        const int row = c.pc;
        // The case with id 99 still writes a session to a real PC, so a cost above 0 would show
        // that the wrong row was used.
        const int pcId = c.pcId != 0 ? c.pcId : row;
        WriteSessionRow(row, c.session(kMonday1205));
        EXPECT_FLOAT_EQ(
            PcGetCost(g_localDB, pcId, c.extraMinutes, c.roundPartialMinute, TariffClock{kMonday1205}),
            c.cost)
            << c.name;
        // Written anew, because a start on the fixed Monday would lie far back for the service,
        // which goes by the present time.
        WriteSessionRow(row, c.session(WallClock()));
        // Both sides are read from a text with two decimals, so they can be compared exactly; the
        // local result is a computed float and needs the tolerance.
        EXPECT_EQ(PcGetCost(g_remoteDB, pcId, c.extraMinutes, c.roundPartialMinute), ReadFloatField(c.wire))
            << c.name;
        // Several cases share a PC, so the next one must not find this session.
        WriteSessionRow(row, SessionRow{});
    }
}

TEST_F(TariffRemote, TimeToMoneyOnTheServiceAndThroughTheConsoleLink)
{
    struct Case {
        const wchar_t* price;
        int minutes;
        float money;
        float wire;
    };
    // 1.125, 1.375 and 1.875 are exact in binary and so are true ties: they go to the even digit,
    // 1.12, 1.38 and 1.88. Between its points the curve grows here by 1.5 / 120 a minute, giving
    // 1.375 at 90 minutes, while the session cost above uses the slope between the points and gets
    // 1.25. Neither result is rounded up to the price's 0.1 step.
    const Case cases[] = {
        // 0.75 + 30 x 0.75 / 60 = 1.125: two decimals on the wire, half to even.
        {L"Default", 90, 1.125f, 1.12f},
        {L"Default", 0, 0.0f, 0.0f},
        {L"Default", -30, 0.0f, 0.0f},
        // 1 + 1.5 x 30 / 120 and 1.5 + 30 x 1.5 / 120.
        {L"Curve", 90, 1.375f, 1.38f},
        {L"Curve", 150, 1.875f, 1.88f},
        {L"Curve", 0, 0.0f, 0.0f},
        {L"Nothing", 60, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ConvertTimeToMoney(g_localDB, c.price, c.minutes, TariffClock{kMonday1000}), c.money)
            << c.price << " " << c.minutes;
        EXPECT_EQ(ConvertTimeToMoney(g_remoteDB, c.price, c.minutes), c.wire) << c.price << " " << c.minutes;
    }
}

TEST_F(TariffRemote, MoneyToTimeWithThePriceFetchedLocallyOrFromTheService)
{
    struct Case {
        const wchar_t* price;
        float money;
        int minutes;
    };
    // At 0.75 an hour a minute costs 0.0125, so 1.00 should last 80 minutes; the sum falls just
    // short and one more minute is counted. On the curve 1.25 is the 1 of the first point plus 20
    // x 1.5 / 120, hence 60 + 20 = 80 minutes. An amount of 0 or less and an unknown price give 0.
    const Case cases[] = {
        // The float total after 80 minutes at 0.75 an hour is just below 1.00.
        {L"Default", 1.0f, 81}, {L"Default", 2.0f, 160}, {L"Default", 5.0f, 401},
        {L"Default", 0.0f, 0},  {L"Default", -1.0f, 0},  {L"Curve", 1.25f, 80},
        {L"Curve", 1.0f, 60},   {L"Curve", 2.0f, 160},   {L"Nothing", 1.0f, 0},
    };
    for (const Case& c : cases) {
        // Both calls get the same start and clock, so fetching the price from the service must not
        // change the minutes.
        for (CppSQLite3DB* db : {&g_localDB, &g_remoteDB}) {
            EXPECT_EQ(ConvertMoneyToTime(*db, c.price, c.money, kMonday1000, TariffClock{kMonday1000}),
                      c.minutes)
                << c.price << " " << c.money << (db == &g_remoteDB ? " remote" : " local");
        }
    }
}

TEST_F(TariffRemote, BalanceMinutesOfTheMemberLoggedIn)
{
    struct Case {
        const char* name;
        int pc;
        SessionRow session;
        int minutes;
    };
    // The minutes come from the member's balance: bob's 5.00 lasts 401 and ann's 1.00 lasts 81, as
    // in the conversion above. Statuses that do not draw on the balance give 0, and so does the
    // admin member, although boss has 1.00.
    const Case cases[] = {
        {"member session", kPlainPc, Member(L"bob", kMonday1000), 401},
        // The week table of the curve's price (0.75 an hour), not the curve's 60 minutes.
        {"dynamic price walks its week table", kVipPc, Member(L"ann", kMonday1000), 81},
        {"open time", kPlainPc, Member(L"bob", kMonday1000, 0, PC_STATUS_OPEN_TIME), 0},
        {"free session", kPlainPc, Member(L"bob", kMonday1000, 0, PC_STATUS_FREE_SESSION), 0},
        {"admin member", kPlainPc, Member(L"boss", kMonday1000), 0},
        {"no account", kPlainPc, Member(L"", kMonday1000), 0},
        {"unknown account", kPlainPc, Member(L"nobody", kMonday1000), 0},
        {"balance below 0", kPlainPc, Member(L"owing", kMonday1000), 0},
    };
    for (const Case& c : cases) {
        WriteSessionRow(c.pc, c.session);
        EXPECT_EQ(PcGetBalanceMinutes(g_localDB, c.pc, TariffClock{kMonday1000}), c.minutes) << c.name;
        WriteSessionRow(c.pc, SessionRow{});
    }
    // A PC without a row gives 0 as well, not an error.
    EXPECT_EQ(PcGetBalanceMinutes(g_localDB, 99, TariffClock{kMonday1000}), 0);
}

TEST_F(TariffRemote, ValueCommandsAnswerTwoLinesAndRefuseMissingFields)
{
    std::wstring reply;
    std::vector<std::wstring> lines;
    // The fields are separated by tabs. An unknown PC is not refused: the command succeeds with
    // the status in reply and the cost 0.00 as the one line after it.
    EXPECT_EQ(service_.Admin().SendCommand(L"pcgetcost", L"99\t0\t1", reply, &lines, nullptr), 1);
    EXPECT_EQ(reply, L"1");
    EXPECT_EQ(lines, std::vector<std::wstring>{L"0.00"});
    // Emptied by the test, so the next comparison holds only the lines of its own command.
    lines.clear();
    EXPECT_EQ(service_.Admin().SendCommand(L"converttimetomoney", L"Default\t90", reply, &lines, nullptr), 1);
    EXPECT_EQ(lines, std::vector<std::wstring>{L"1.12"});
    lines.clear();
    // The third field is missing. The refusal shows as -3, and reply then holds the message
    // instead of the status.
    EXPECT_EQ(service_.Admin().SendCommand(L"pcgetcost", L"1\t0", reply, &lines, nullptr), -3);
    EXPECT_EQ(reply, L"Invalid parameter.");
    EXPECT_EQ(service_.Admin().SendCommand(L"converttimetomoney", L"Default", reply, &lines, nullptr), -3);
    EXPECT_EQ(reply, L"Invalid parameter.");
}

} // namespace
