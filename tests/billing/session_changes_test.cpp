/*
 * Checks the operations that change a PC's running session in the database: start, end, bonus
 * minutes and the move to another PC. Most tests write a SessionRow straight into the PC's
 * columns, call the operation and compare the row read back, so columns that should stay untouched
 * are checked along with the changed ones. A default SessionRow stands for a free PC. The
 * operations return 1 when they took effect and 0 when not, and some also give a message for the
 * operator. The clock is passed in as a TariffClock, which makes the planned ends exact.
 */
#include "billing/SessionChanges.h"

#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "billing/support/SessionRows.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

// Ten in the morning of the fixed Monday, in seconds; the expected times below are offsets from
// it.
constexpr int64_t kMonday1000 = kMonday + 10 * kHour;

// Two PCs, a member with 2.00, a staff account and the default price of 0.75 an hour all week.
class SessionChanges : public DataTestDatabase {
protected:
    SessionChanges() : first_(AddPc(L"PC01", L"10.0.0.1")), second_(AddPc(L"PC02", L"10.0.0.2"))
    {
        AddMember(L"bob", 2.0f);
        AddMember(L"ann", 7.5f);
        AddMember(L"boss", 1.0f, L"Admin");
    }

    FixedTimeZone zone_;
    const int first_;
    const int second_;
};

// One call of PcStartSession: the PC's row before it, the arguments, and the whole row expected
// after it. The row's values are account, status, start, planned end, money and bonus, in that
// order.
struct StartCase {
    const char* name;
    SessionRow before;
    int status;
    const wchar_t* account;
    int minutes;
    float money;
    int64_t now;
    SessionRow after;
};

// Status decides which argument counts: the account's balance for a member, the minutes for a time
// limit, the money for a money limit. Maintenance, open time and free sessions get no planned end
// (0), and open time drops the 5.00 passed in. Renewing a running time or money limit keeps its
// start and adds to what was there, while the free session begins anew at its own time and keeps
// only the 4 bonus minutes.
TEST_F(SessionChanges, StartSessionSetsMoneyStartAndPlannedEndByStatus)
{
    const int64_t t0 = kMonday1000;
    // Money the columns hold as the statement stores a float.
    const auto money = [](float value) { return static_cast<double>(value); };
    const StartCase cases[] = {
        // 2.00 at 0.75 an hour lasts 160 minutes; the member's balance is not held on the PC.
        {"member login",
         {},
         PC_STATUS_MEMBER_SESSION,
         L"bob",
         0,
         0.0f,
         t0,
         {L"bob", 2, t0, t0 + 160 * 60, 0.0, 0}},
        {"member without account row",
         {},
         PC_STATUS_MEMBER_SESSION,
         L"nobody",
         0,
         0.0f,
         t0,
         {L"nobody", 2, t0, t0, 0.0, 0}},
        // The price of 30 minutes, 0.375, rounded to 0.4.
        {"time limit", {}, PC_STATUS_TIME_LIMIT, L"", 30, 0.0f, t0, {L"", 6, t0, t0 + 1800, money(0.4f), 0}},
        // 30 more minutes: the start stays, the end moves on, the money becomes the hour's 0.8.
        {"time limit lengthened",
         {L"", 6, t0, t0 + 1800, money(0.4f), 0},
         PC_STATUS_TIME_LIMIT,
         L"",
         30,
         0.0f,
         t0 + 600,
         {L"", 6, t0, t0 + 3600, money(0.8f), 0}},
        {"money limit", {}, PC_STATUS_MONEY_LIMIT, L"", 0, 1.0f, t0, {L"", 7, t0, t0 + 81 * 60, 1.0, 0}},
        // 1.00 more buys 81 more minutes from the session's start.
        {"money limit topped up",
         {L"", 7, t0, t0 + 81 * 60, 1.0, 0},
         PC_STATUS_MONEY_LIMIT,
         L"",
         0,
         1.0f,
         t0 + 300,
         {L"", 7, t0, t0 + 162 * 60, 2.0, 0}},
        {"maintenance", {}, PC_STATUS_MAINTENANCE, L"boss", 0, 0.0f, t0, {L"boss", 4, t0, 0, 0.0, 0}},
        {"open time", {}, PC_STATUS_OPEN_TIME, L"", 0, 5.0f, t0, {L"", 5, t0, 0, 0.0, 0}},
        {"free session",
         {L"", 7, t0, t0 + 600, 3.0, 4},
         PC_STATUS_FREE_SESSION,
         L"",
         0,
         0.0f,
         t0 + 60,
         {L"", 8, t0 + 60, 0, 0.0, 4}},
    };
    for (const StartCase& c : cases) {
        // Overwrites what the previous case left, so the order of the cases does not matter.
        WriteSessionRow(first_, c.before);
        EXPECT_EQ(PcStartSession(g_localDB, c.status, first_, c.account, L"Default", c.minutes, c.money,
                                 TariffClock{c.now}),
                  1)
            << c.name;
        EXPECT_EQ(ReadSessionRow(first_), c.after) << c.name;
    }
}

// Minutes without end, and money that the float total at 0.75 an hour never reaches (its walk
// stops a week after the total stopped growing, 40 years on): the planned end stops at the end
// of the 32-bit columns instead of wrapping into the past.
TEST_F(SessionChanges, PlannedEndBeyondTheColumnsStopsAtTheirEnd)
{
    EXPECT_EQ(PcStartSession(g_localDB, PC_STATUS_TIME_LIMIT, first_, L"", L"Default", INT_MAX, 0.0f,
                             TariffClock{kMonday1000}),
              1);
    // INT_MAX minutes are about 129 billion seconds, far more than a 32-bit column can add to the
    // start.
    EXPECT_EQ(ReadSessionRow(first_).disconnTime, INT32_MAX);
    // Frees the PC again; otherwise the second start would find the time-limit session of the
    // first one still in the row.
    WriteSessionRow(first_, SessionRow{});
    EXPECT_EQ(PcStartSession(g_localDB, PC_STATUS_MONEY_LIMIT, first_, L"", L"Default", 0, 1.0e30f,
                             TariffClock{kMonday1000}),
              1);
    EXPECT_EQ(ReadSessionRow(first_), (SessionRow{L"", 7, kMonday1000, INT32_MAX, 1.0e30f, 0}));
}

// No PC has the id 99. The call reports 0, and both existing rows are read to show that the update
// hit neither of them.
TEST_F(SessionChanges, StartSessionOnAMissingPcWritesNothing)
{
    EXPECT_EQ(
        PcStartSession(g_localDB, PC_STATUS_OPEN_TIME, 99, L"", L"Default", 0, 0.0f, TariffClock{kMonday}),
        0);
    EXPECT_EQ(ReadSessionRow(first_), SessionRow{});
    EXPECT_EQ(ReadSessionRow(second_), SessionRow{});
}

// The session is found by the PC's address, not its id. Both PCs start with the same running
// session, so the second row shows that only the matching address is cleared, bonus and money
// included.
TEST_F(SessionChanges, EndSessionClearsEveryColumnOfThePcsAtTheAddress)
{
    const SessionRow running{L"bob", 2, kMonday, kMonday + 600, 1.5, 12};
    WriteSessionRow(first_, running);
    WriteSessionRow(second_, running);
    EXPECT_EQ(PcEndSession(g_localDB, L"10.0.0.1"), 1);
    EXPECT_EQ(ReadSessionRow(first_), SessionRow{});
    EXPECT_EQ(ReadSessionRow(second_), running);

    // Rows that lost their address share the empty one: it ends nothing.
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_ip = '' WHERE pc_id = ?", second_);
    EXPECT_EQ(PcEndSession(g_localDB, L""), 0);
    EXPECT_EQ(ReadSessionRow(second_), running);
}

// The sum is held between 0 and kMaxTariffMinutes: 5 - 10 gives 0, not -5. The last case adds
// INT_MAX to a bonus one below the upper bound, a sum that does not fit an int, and must end at
// the bound.
TEST_F(SessionChanges, AddBonusAddsToTheBonusWithinItsBounds)
{
    struct Case {
        int before;
        int minutes;
        int after;
    };
    for (const Case& c : {Case{0, 15, 15}, Case{5, 10, 15}, Case{20, -5, 15}, Case{5, -10, 0},
                          Case{kMaxTariffMinutes - 1, INT_MAX, kMaxTariffMinutes}}) {
        // The session around the bonus is the same each time; only the bonus column varies.
        WriteSessionRow(first_, {L"bob", 2, kMonday, kMonday + 600, 0.0, c.before});
        std::wstring message;
        EXPECT_EQ(AddBonus(g_localDB, first_, c.minutes, message), 1);
        EXPECT_EQ(message, L"Add bonus time succeed.");
        EXPECT_EQ(ReadSessionRow(first_).bonus, c.after) << c.before << " + " << c.minutes;
    }
    std::wstring message;
    EXPECT_EQ(AddBonus(g_localDB, 99, 10, message), 0);
    EXPECT_EQ(message, L"Getting client information has failed.");
}

// Two threads give 150 single minutes each to the same PC, so 300 must remain. If a bonus were
// read, raised and written back without protection, two calls could start from the same value and
// one minute would be lost.
TEST_F(SessionChanges, ConcurrentBonusesAllCount)
{
    WriteSessionRow(first_, {L"bob", 2, kMonday, kMonday + 600, 0.0, 0});
    constexpr int kPerThread = 150;
    const auto give = [this] {
        for (int i = 0; i < kPerThread; ++i) {
            std::wstring message;
            EXPECT_EQ(AddBonus(g_localDB, first_, 1, message), 1) << message;
        }
    };
    std::thread one(give);
    std::thread two(give);
    one.join();
    two.join();
    EXPECT_EQ(ReadSessionRow(first_).bonus, 2 * kPerThread);
}

// The target already has a session of its own, ann's with 3 bonus minutes. The move replaces all
// of it: the target ends with bob's 7, not with a sum of 10.
TEST_F(SessionChanges, MoveClientCarriesTheSessionAndFreesTheSource)
{
    WriteSessionRow(first_, {L"bob", 2, kMonday, kMonday + 600, 0.0, 7});
    WriteSessionRow(second_, {L"ann", 6, kMonday + 60, kMonday + 900, 0.5, 3});
    std::wstring message;
    EXPECT_EQ(MoveClient(g_localDB, first_, second_, message), 1);
    EXPECT_EQ(message, L"Move client succeed.");
    // The money as the PC read gives it: the logged-in member's balance.
    EXPECT_EQ(ReadSessionRow(second_), (SessionRow{L"bob", 2, kMonday, kMonday + 600, 2.0, 7}));
    EXPECT_EQ(ReadSessionRow(first_), SessionRow{});
}

// A move writes two rows, so it must happen whole or not at all. The first three cases are turned
// down with a message; the trigger then makes the second half fail after the target may already
// have been written.
TEST_F(SessionChanges, MoveClientThatCannotMoveLeavesBothPcsAsTheyWere)
{
    const SessionRow source{L"bob", 2, kMonday, kMonday + 600, 0.0, 7};
    const SessionRow target{L"ann", 6, kMonday + 60, kMonday + 900, 0.5, 3};
    struct Case {
        const char* name;
        int from;
        int to;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"missing source", 99, second_, L"Getting client information has failed."},
        {"missing target", first_, 99, L"Getting client information has failed."},
        {"same PC", first_, first_, L"The session is already on that PC."},
    };
    for (const Case& c : cases) {
        WriteSessionRow(first_, source);
        WriteSessionRow(second_, target);
        std::wstring message;
        EXPECT_EQ(MoveClient(g_localDB, c.from, c.to, message), 0) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(ReadSessionRow(first_), source) << c.name;
        EXPECT_EQ(ReadSessionRow(second_), target) << c.name;
    }

    // The source cannot be freed: the target does not keep a second copy of the session.
    g_localDB.Execute(L"CREATE TEMP TRIGGER refuse_free BEFORE UPDATE OF pc_status ON table_pc "
                      L"WHEN NEW.pc_status = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::wstring message;
    EXPECT_EQ(MoveClient(g_localDB, first_, second_, message), 0);
    EXPECT_EQ(message, L"Check out original client failed.");
    // The source still holds its money of 0.0 and the target ann's session, so the target's change
    // was undone with the failed one.
    EXPECT_EQ(ReadSessionRow(first_), source);
    EXPECT_EQ(ReadSessionRow(second_), target);
}

// With one shared address, freeing the source by address would clear the target as well, and the
// session just moved would be gone. The move has to tell the two PCs apart by id.
TEST_F(SessionChanges, MoveClientBetweenPcsSharingAnAddressKeepsTheMovedSession)
{
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_ip = ''");
    WriteSessionRow(first_, {L"bob", 2, kMonday, kMonday + 600, 0.0, 0});
    std::wstring message;
    EXPECT_EQ(MoveClient(g_localDB, first_, second_, message), 1) << message;
    EXPECT_EQ(ReadSessionRow(second_).account, L"bob");
    EXPECT_EQ(ReadSessionRow(first_), SessionRow{});
}

// The connection changes the text of status 1 only among these cases: a free PC that is not
// connected shows as Offline, while a member session or money limit keeps its text without a
// connection. Codes outside 0 to 8 read as Offline.
TEST(PcStatusText, CodesAndTheDisconnectedAvailablePc)
{
    struct Case {
        int status;
        bool connected;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, true, L"Offline"},         {1, true, L"Available"},  {1, false, L"Offline"},
        {2, false, L"Member Session"}, {3, true, L"Checkout"},   {4, true, L"Maintenance"},
        {5, true, L"Open Time"},       {6, true, L"Time Limit"}, {7, false, L"Money Limit"},
        {8, true, L"Free Session"},    {9, true, L"Offline"},    {-1, true, L"Offline"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PcStatusText(c.status, c.connected), c.text) << c.status << " " << c.connected;
    }
}

} // namespace
