// The session-expiry watcher over a fresh database in a temporary program folder, with its
// clock replaced.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "billing/ServiceServer.h"
#include "billing/SessionChanges.h"
#include "billing/SessionExpiryWatcher.h"
#include "billing/support/EmulatedPc.h"
#include "billing/support/LoopbackBilling.h"
#include "billing/support/SessionRows.h"
#include "framework/WorkerPool.h"
#include "platform/LocalAddresses.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

// Monday 12:00:00 UTC.
constexpr int64_t kNoon = kMonday + 12 * kHour;
// Must be the address given to the PC in the fixture's constructor, since queued commands are
// fetched by address.
constexpr const char* kPcAddress = "127.0.0.41";

// Each test writes the session row of one PC and runs a pass at a time it chooses. The time is an
// argument of Pass(), so only the test of the service's own job has to replace the clock.
class ExpiryWatcher : public DataTestDatabase {
protected:
    // The base fixture is constructed first, so AddPc can already write to the database here.
    ExpiryWatcher() : pc_(AddPc(L"PC41", L"127.0.0.41")) {}

    // "event|account|money|balance|description" of the watcher's rows, in order.
    static std::vector<std::wstring> Reports()
    {
        // Amounts are printed with two decimals so that they can be compared as text. Ordering by
        // rowid keeps the order of writing, which the tests rely on when they expect CHECKBALANCE
        // before CHANGE.
        return Column(
            L"SELECT report_event || '|' || report_account || '|' || printf('%.2f', report_money) || '|' || "
            L"printf('%.2f', report_balance) || '|' || report_description FROM table_report "
            L"WHERE report_event IN ('CHECKBALANCE', 'CHANGE') ORDER BY rowid");
    }
    static float Balance(const std::wstring& account)
    {
        MemberInfo member;
        EXPECT_EQ(g_localDB.MemberGetListByName(account, member), 1);
        return member.balance;
    }
    // Returns the number of sessions that the pass ended. The clock stands still at now for the
    // whole pass.
    int Pass(CServiceServer& server, int64_t now)
    {
        return EndExpiredSessions(server, [now] { return now; });
    }
    // Takes the commands out of the queue, so a second call returns only what was queued since.
    std::vector<std::wstring> Queued(CServiceServer& server)
    {
        return server.Queues().TakeServerCmds(inet_addr(kPcAddress));
    }

    FixedTimeZone zone_;
    const int pc_;
};

TEST_F(ExpiryWatcher, EndsAtTheFirstPassAfterPlannedEndAndBonus)
{
    AddMember(L"bob", 3.4f);
    // The last value is the bonus in minutes: a planned end at 12:00 and a bonus of 5 put the real
    // end at 12:05:00.
    WriteSessionRow(pc_, {L"bob", PC_STATUS_MEMBER_SESSION, kNoon - kHour, kNoon, 0.0, 5});
    CServiceServer server;

    // The test is strict: at 12:05:00 the session still runs.
    EXPECT_EQ(Pass(server, kNoon + 5 * 60), 0);
    EXPECT_EQ(ReadSessionRow(pc_).status, PC_STATUS_MEMBER_SESSION);
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(Queued(server).empty());

    EXPECT_EQ(Pass(server, kNoon + 5 * 60 + 1), 1);
    EXPECT_EQ(ReadSessionRow(pc_), SessionRow{});
    // A member session that runs to its end takes the whole balance, here 3.40, whatever the hours
    // used would cost. The balance column of the CHANGE row holds the difference, not the new
    // balance.
    EXPECT_EQ(Reports(),
              (std::vector<std::wstring>{L"CHECKBALANCE|bob|0.00|0.00|Your account has insufficient balance.",
                                         L"CHANGE|bob|0.00|-3.40|Cost 3.40 Change 0.00"}));
    EXPECT_NEAR(Balance(L"bob"), 0.0f, 0.001f);
    EXPECT_EQ(Queued(server), std::vector<std::wstring>{L"lockui"});

    // An ended PC is not touched again.
    EXPECT_EQ(Pass(server, kNoon + kHour), 0);
    EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(ExpiryWatcher, WatchesEveryStatusButOfflineAvailableAdminOpenTimeAndFree)
{
    struct Case {
        int status;
        bool ended;
    };
    // The 9 stands for a status outside the named ones. It is ended too, so the watcher must
    // exclude certain statuses and not list those it ends.
    const Case cases[] = {
        {PC_STATUS_OFFLINE, false},       {PC_STATUS_AVAILABLE, false},
        {PC_STATUS_MEMBER_SESSION, true}, {PC_STATUS_CHECKOUT, true},
        {PC_STATUS_MAINTENANCE, false},   {PC_STATUS_OPEN_TIME, false},
        {PC_STATUS_TIME_LIMIT, true},     {PC_STATUS_MONEY_LIMIT, true},
        {PC_STATUS_FREE_SESSION, false},  {9, true},
    };
    CServiceServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each row is a minute past its end and has no bonus, so the status alone decides the
        // outcome.
        WriteSessionRow(pc_, {L"", c.status, kNoon - kHour, kNoon - 60, 0.0, 0});
        EXPECT_EQ(Pass(server, kNoon), c.ended ? 1 : 0);
        EXPECT_EQ(ReadSessionRow(pc_).status, c.ended ? PC_STATUS_AVAILABLE : c.status);
        // Reading the queue in every round also empties it, so the next case does not find this
        // one's command.
        EXPECT_EQ(Queued(server),
                  c.ended ? std::vector<std::wstring>{L"lockui"} : std::vector<std::wstring>{});
    }
}

TEST_F(ExpiryWatcher, TimeLimitWithoutAccountGetsBothRowsAndChargesNobody)
{
    // Bob has no part in the session. He is there to show that a row without an account does not
    // charge some other member.
    AddMember(L"bob", 5.0f);
    WriteSessionRow(pc_, {L"", PC_STATUS_TIME_LIMIT, kNoon - kHour, kNoon, 0.75, 0});
    CServiceServer server;
    EXPECT_EQ(Pass(server, kNoon + 1), 1);
    EXPECT_EQ(Reports(),
              (std::vector<std::wstring>{L"CHECKBALANCE||0.00|0.00|Your account has insufficient balance.",
                                         L"CHANGE||0.00|-0.75|Cost 0.75 Change 0.00"}));
    EXPECT_EQ(ReadSessionRow(pc_), SessionRow{});
    EXPECT_EQ(Queued(server), std::vector<std::wstring>{L"lockui"});
    EXPECT_FLOAT_EQ(Balance(L"bob"), 5.0f);
}

TEST_F(ExpiryWatcher, LargeBonusDoesNotWrapIntoExpiry)
{
    PcInfo pc;
    pc.disconnTime = kNoon;
    // The bonus is in minutes and has to be multiplied by 60 in 64 bits. In 32 bits the product
    // would wrap to -60 and place the end a minute before noon; the real end is about 4000 years
    // away.
    pc.bonus = std::numeric_limits<int>::max();
    EXPECT_FALSE(HasSessionExpired(pc, kNoon + 10 * 365 * 24 * kHour));
    pc.bonus = 0;
    EXPECT_FALSE(HasSessionExpired(pc, kNoon));
    EXPECT_TRUE(HasSessionExpired(pc, kNoon + 1));
}

TEST_F(ExpiryWatcher, NegativeBalanceIsNotPaidIn)
{
    AddMember(L"bob", 0.0f);
    std::wstring message;
    MemberInfo bob;
    ASSERT_EQ(g_localDB.MemberGetListByName(L"bob", bob), 1);
    // The negative top-up brings the balance below zero, to -1.50.
    ASSERT_EQ(g_localDB.MemberTopup(bob.id, -1.5f, message), 1);
    WriteSessionRow(pc_, {L"bob", PC_STATUS_MEMBER_SESSION, kNoon - kHour, kNoon, 0.0, 0});
    CServiceServer server;
    EXPECT_EQ(Pass(server, kNoon + 1), 1);
    EXPECT_FLOAT_EQ(Balance(L"bob"), -1.5f);
    // Charging the whole balance would mean a cost of -1.50, which would raise the balance to
    // zero. The cost is held at 0.00 and the debt stays.
    EXPECT_EQ(Reports().back(), L"CHANGE|bob|0.00|0.00|Cost 0.00 Change 0.00");
}

// A price only on Monday 10:00-10:59: a member logging in at midnight is not charged his
// balance seconds later, neither for the planned end the tariff gives nor for a row whose
// planned end equals its start.
TEST_F(ExpiryWatcher, UnpricedHourAtTheStartDoesNotTakeTheBalance)
{
    PriceRow price;
    price.name = L"Gap";
    price.price1Position = L"|10|";
    AddPriceRow(price);
    AddMember(L"bob", 2.0f);
    TariffClock midnight;
    midnight.now = kMonday;
    ASSERT_EQ(PcStartSession(g_localDB, PC_STATUS_MEMBER_SESSION, pc_, L"bob", L"Gap", 0, 0.0f, midnight), 1);
    // The balance cannot be used up before the priced hour begins, so the planned end must lie
    // after 10:00.
    ASSERT_GT(ReadSessionRow(pc_).disconnTime, kMonday + 10 * kHour);
    CServiceServer server;
    EXPECT_EQ(Pass(server, kMonday + 30), 0);
    EXPECT_EQ(ReadSessionRow(pc_).status, PC_STATUS_MEMBER_SESSION);

    // Such a row is ended, and charged the half minute used at the PC's price (0.75 an hour,
    // rounded up to 0.10), not the 2.00.
    WriteSessionRow(pc_, {L"bob", PC_STATUS_MEMBER_SESSION, kMonday, kMonday, 0.0, 0});
    EXPECT_EQ(Pass(server, kMonday + 30), 1);
    // Thirty seconds at 0.75 an hour come to 0.00625. Rounded up to 0.10, that leaves 1.90 of the
    // 2.00.
    EXPECT_NEAR(Balance(L"bob"), 1.9f, 0.001f);
    EXPECT_EQ(Reports().back(), L"CHANGE|bob|0.00|-0.10|Cost 0.10 Change 0.00");
}

// The service's own job, with the clock replaced: a pass only once 3 seconds have passed.
TEST_F(ExpiryWatcher, ServicePassesEveryThreeSecondsOfItsClock)
{
    // The session is already over when the service starts, so only the three-second interval can
    // hold back its end.
    WriteSessionRow(pc_, {L"", PC_STATUS_TIME_LIMIT, kNoon - kHour, kNoon - 60, 0.0, 0});
    // The test writes this value while the service's job reads it, hence the atomic. The shared
    // pointer lets the clock's function hold it as well.
    auto now = std::make_shared<std::atomic<int64_t>>(kNoon);
    // Declared before the server, so the replacement is in place when the job starts and is undone
    // only after the server has been destroyed.
    const platform::ScopedReplacement<ExpiryWatcherClock> clock(
        CurrentExpiryWatcherClock(),
        std::make_shared<ExpiryWatcherClock>(ExpiryWatcherClock{[now] { return now->load(); }}));
    const platform::ScopedReplacement<platform::AddressSource> noAddresses(
        platform::LocalAddressSource(), std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{}));
    ASSERT_TRUE(StartWorkerPool());
    // Port 0 lets the system pick a free port. The short wait step makes the job look at the clock
    // many times within the sleeps below, about 40 times in 200 ms.
    CServiceServer server(ServerOptions{.port = 0, .jobWaitStep = std::chrono::milliseconds(5)});
    ASSERT_EQ(server.Start(L"127.0.0.1"), 1);

    // Many steps of the job see the clock 2 seconds on: no pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now->store(kNoon + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadSessionRow(pc_).status, PC_STATUS_TIME_LIMIT);

    now->store(kNoon + 3);
    // Waits for up to 500 x 10 ms = 5 seconds but stops as soon as the PC is free, so a slow
    // machine does not fail the test.
    for (int i = 0; i < 500 && ReadSessionRow(pc_).status != PC_STATUS_AVAILABLE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadSessionRow(pc_).status, PC_STATUS_AVAILABLE);
    server.Stop();
}

// A checkout from the PC while passes run: one charge, one CHANGE row, whoever comes first.
TEST_F(ExpiryWatcher, CheckoutDuringPassesChargesOnce)
{
    AddMember(L"bob", 3.4f);
    LoopbackBilling loopback;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The count of CHANGE rows below covers the whole table, so rows of earlier rounds have to
        // go.
        ExecuteBound(g_localDB, L"DELETE FROM table_report");
        std::wstring message;
        MemberInfo bob;
        ASSERT_EQ(g_localDB.MemberGetListByName(L"bob", bob), 1);
        // Brings the balance back to 3.40 whatever the last round charged: from 0.00 it adds 3.40.
        ASSERT_EQ(g_localDB.MemberTopup(bob.id, 3.4f - bob.balance, message), 1);
        WriteSessionRow(pc_, {L"bob", PC_STATUS_MEMBER_SESSION, kNoon - kHour, kNoon, 0.0, 0});

        std::atomic<bool> done{false};
        std::thread checkout([&] {
            (void)EmulatedPc(kPcAddress, loopback.Server().GetPort()).Request("checkout bob|x\r\n");
            done = true;
        });
        // Passes repeat until the checkout has been answered, so the two meet at different points
        // in each round.
        for (int i = 0; i < 1000 && !done; ++i)
            (void)Pass(loopback.Server(), kNoon + 1);
        // After the join, one more pass ends the session in case neither side has done so yet.
        checkout.join();
        (void)Pass(loopback.Server(), kNoon + 1);

        const std::vector<std::wstring> rows =
            Column(L"SELECT report_balance FROM table_report WHERE report_event = 'CHANGE'");
        ASSERT_EQ(rows.size(), 1u);
        // The expected balance comes from the reported difference, so the check holds whoever
        // ended the session: a row of -3.40 must leave 0.00. A second charge without a row would
        // break the sum.
        EXPECT_NEAR(Balance(L"bob"), 3.4f + std::stof(rows[0]), 0.001f);
        EXPECT_EQ(ReadSessionRow(pc_).status, PC_STATUS_AVAILABLE);
    }
}

} // namespace
