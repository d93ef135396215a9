/*
 * Drives the billing service over loopback the way client PCs do, and checks the reply text, the
 * rows left in the database and the commands queued for other PCs. A test adds PCs and members,
 * sends request lines from a 127.0.0.x address that stands for one PC, and reads list replies back
 * as maps. Sessions age by moving their stored start time into the past, so charges arise without
 * waiting. Operator pop-ups go to a launcher that only records them. The service and the tests
 * work on the same database, so what one writes the other sees at the next request.
 */
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "billing/ClientSessionCommands.h"
#include "billing/UserSessionLauncher.h"
#include "billing/ServiceServer.h"
#include "billing/support/EmulatedPc.h"
#include "billing/TariffOperations.h"
#include "billing/support/LoopbackBilling.h"
#include "framework/QueryString.h"
#include "platform/Format.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/ProductInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

// Stands in for the launcher that would start a pop-up process and keeps the argument vectors in
// call order. Launch may run on a thread of the service while the test reads, so both methods take
// the mutex.
class RecordingLauncher final : public UserSessionLauncher {
public:
    bool Launch(const std::vector<std::wstring>& arguments) override
    {
        const std::lock_guard lock(mutex_);
        launched_.push_back(arguments);
        // Reports success, so the caller goes on as if the pop-up had been started.
        return true;
    }
    std::vector<std::vector<std::wstring>> Launched()
    {
        const std::lock_guard lock(mutex_);
        // The returned copy is made before the lock is released, so a later launch cannot change
        // what the test compares.
        return launched_;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::wstring>> launched_;
};

// "+OK <list>\r\n" read back as its map; empty for any other reply.
QueryMap SessionOf(const std::string& reply)
{
    QueryMap map;
    // The 6 is the four characters of "+OK " plus the two of the line end: for "+OK a=1\r\n", 9
    // characters long, substr(4, 3) gives "a=1". Both checks passing means at least 6 characters,
    // so the subtraction cannot wrap.
    if (reply.starts_with("+OK ") && reply.ends_with("\r\n"))
        ParseQueryString(platform::FromAnsi(reply.substr(4, reply.size() - 6)), map);
    return map;
}

class ClientSession : public DataTestDatabase {
protected:
    int Port() { return loopback_.Server().GetPort(); }
    // The service recognises a PC by the address its connection comes from, so this address must
    // match the one given to AddPc; an address that was not added plays an unknown PC.
    EmulatedPc Pc(const char* address) { return EmulatedPc(address, Port()); }

    static float Balance(const std::wstring& account)
    {
        MemberInfo member;
        EXPECT_EQ(g_localDB.MemberGetListByName(account, member), 1);
        return member.balance;
    }
    // "event|pc|account|balance|description" of every report row, in order.
    static std::vector<std::wstring> Reports()
    {
        // The filter keeps other kinds of report out of the row counts that tests assert. Balances
        // are printed with two decimals so that rows compare as plain text.
        return Column(L"SELECT report_event || '|' || report_pc_name || '|' || report_account || '|' || "
                      L"printf('%.2f', report_balance) || '|' || report_description FROM table_report "
                      L"WHERE report_event IN ('LOGIN', 'CHECKOUT', 'CHANGE', 'CHANGEPASSWORD') ORDER BY rowid");
    }
    // Values met in these tests: 1 after a checkout, 2 with a member logged in, 4 with an admin, 5
    // for open time.
    static int Status(int pcId)
    {
        return g_localDB.ExecuteScalar(L"SELECT pc_status FROM table_pc WHERE pc_id = ?", pcId);
    }
    static void StartedHoursAgo(int pcId, int hours)
    {
        // The start time is in seconds, so 2 hours takes 7200 off it and the session is charged as
        // if it had run that much longer.
        ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_conn_time = pc_conn_time - ? WHERE pc_id = ?",
                     hours * 3600, pcId);
    }
    std::vector<std::wstring> Queued(const char* address)
    {
        // Taking empties the PC's list, so a second call returns only what was queued since the
        // first.
        return loopback_.Server().Queues().TakeServerCmds(inet_addr(address));
    }

    // The order of these three members matters: the launcher must exist before it is swapped in,
    // and the swap must be in place before the service starts. Destruction runs in reverse, so the
    // service goes first.
    std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
    platform::ScopedReplacement<UserSessionLauncher> fakeLauncher_{OperatorPopupLauncher(), launcher_};
    LoopbackBilling loopback_;
};

TEST_F(ClientSession, MemberLogsInRefreshesAndChecksOut)
{
    const int pc = AddPc(L"PC01", L"127.0.0.11");
    AddMember(L"bob", 10.0f);
    const EmulatedPc client = Pc("127.0.0.11");

    const QueryMap login = SessionOf(client.Request("login bob|secret\r\n"));
    // Names a missing key in the failure text before at() below throws on it.
    for (const wchar_t* key : {L"username", L"price", L"balance", L"status", L"totalminute", L"leftminute",
                               L"membertype", L"starttime", L"duration"})
        EXPECT_TRUE(login.contains(key)) << platform::ToUtf8(key);
    EXPECT_EQ(login.at(L"username"), L"bob");
    EXPECT_EQ(login.at(L"status"), L"2");
    EXPECT_EQ(login.at(L"balance"), L"10.00");
    EXPECT_EQ(login.at(L"membertype"), L"Member");
    EXPECT_NE(login.at(L"starttime"), L"0");
    EXPECT_GT(std::stoi(login.at(L"totalminute")), 0);

    const QueryMap refresh = SessionOf(client.Request("updateinfo \r\n"));
    // The nine session keys of the login answer plus seven that carry settings, such as
    // maxdisconnecttimemin.
    EXPECT_EQ(refresh.size(), 16u);
    EXPECT_EQ(refresh.at(L"username"), L"bob");
    EXPECT_EQ(refresh.at(L"status"), L"2");
    EXPECT_EQ(refresh.at(L"maxdisconnecttimemin"), L"30");

    StartedHoursAgo(pc, 2);
    // The refresh shows the balance left after what the session cost so far.
    const float before = PcGetCost(g_localDB, pc, 0, 0);
    // The cost grows with the clock, so it is read on both sides of the request and the shown
    // balance may match either reading. Otherwise a step of the cost during the request would fail
    // the test.
    const QueryMap later = SessionOf(client.Request("updateinfo \r\n"));
    const float after = PcGetCost(g_localDB, pc, 0, 0);
    EXPECT_GT(before, 0.0f);
    const std::wstring balance = later.at(L"balance");
    EXPECT_TRUE(balance == platform::Format(L"%.2f", 10.0f - before) ||
                balance == platform::Format(L"%.2f", 10.0f - after))
        << platform::ToUtf8(balance);
    EXPECT_EQ(later.at(L"price"), login.at(L"price"));
    EXPECT_EQ(client.Request("checkout bob|x\r\n"), "+OK CLIENTCHECKOUT\r\n");
    const std::vector<std::wstring> rows = Reports();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], L"LOGIN|PC01|bob|0.00|");
    EXPECT_EQ(rows[1], L"CHECKOUT|PC01|bob|0.00|");
    // The charge depends on the tariff and the clock, so it is derived from the stored balance. If
    // 8.50 is left, 1.50 was charged, and the CHANGE row must show -1.50 as its balance and "Cost
    // 1.50 Change 0.00" as its description.
    const float charged = 10.0f - Balance(L"bob");
    EXPECT_GT(charged, 0.0f);
    EXPECT_EQ(rows[2], L"CHANGE|PC01|bob|" + platform::Format(L"%.2f", -charged) + L"|" +
                           platform::Format(L"Cost %.2f Change 0.00", charged));
    EXPECT_EQ(Status(pc), 1);
}

TEST_F(ClientSession, SecondPcLoginEndsTheFirstSessionAndLocksItsPc)
{
    const int first = AddPc(L"PC01", L"127.0.0.11");
    const int second = AddPc(L"PC02", L"127.0.0.12");
    AddMember(L"bob", 10.0f);
    ASSERT_EQ(SessionOf(Pc("127.0.0.11").Request("login bob|secret\r\n")).at(L"status"), L"2");
    // An hour of use gives the first session a cost. The PC's queue is then emptied, so whatever
    // is found there later was put there by the login on the second PC.
    StartedHoursAgo(first, 1);
    (void)Queued("127.0.0.11");

    const QueryMap login = SessionOf(Pc("127.0.0.12").Request("login bob|secret\r\n"));
    const float charged = 10.0f - Balance(L"bob");
    EXPECT_GT(charged, 0.0f);
    // The answer carries the balance after the older session's charge.
    EXPECT_EQ(login.at(L"balance"), platform::Format(L"%.2f", 10.0f - charged));
    EXPECT_EQ(Status(first), 1);
    EXPECT_EQ(Status(second), 2);
    // Only the PC that lost the session is told to lock; the one where the member now sits gets
    // nothing.
    EXPECT_EQ(Queued("127.0.0.11"), std::vector<std::wstring>{L"lockui"});
    EXPECT_TRUE(Queued("127.0.0.12").empty());
    const std::vector<std::wstring> rows = Reports();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], L"CHECKOUT|PC01|bob|0.00|");
    // This description ends with a full stop, unlike the one written when the member asks for the
    // checkout. The comparison is exact, so each path has to keep its own wording.
    EXPECT_EQ(rows[2], L"CHANGE|PC01|bob|" + platform::Format(L"%.2f", -charged) + L"|" +
                           platform::Format(L"Cost %.2f Change 0.00.", charged));
    EXPECT_EQ(rows[3], L"LOGIN|PC02|bob|0.00|");
}

TEST_F(ClientSession, LoginAgainOnTheSamePcChargesAndRestartsWithoutLockingIt)
{
    const int pc = AddPc(L"PC01", L"127.0.0.11");
    AddMember(L"bob", 10.0f);
    ASSERT_EQ(SessionOf(Pc("127.0.0.11").Request("login bob|secret\r\n")).at(L"status"), L"2");
    StartedHoursAgo(pc, 1);
    const QueryMap again = SessionOf(Pc("127.0.0.11").Request("login bob|secret\r\n"));
    EXPECT_EQ(again.at(L"status"), L"2");
    EXPECT_LT(Balance(L"bob"), 10.0f);
    EXPECT_EQ(again.at(L"balance"), platform::Format(L"%.2f", Balance(L"bob")));
    // The queue was not emptied earlier in this test, so this shows that neither login sent the PC
    // a lock command.
    EXPECT_TRUE(Queued("127.0.0.11").empty());
    EXPECT_EQ(Reports().size(), 4u); // LOGIN, CHECKOUT, CHANGE, LOGIN
}

TEST_F(ClientSession, LoginRefusalsChangeNothing)
{
    AddPc(L"PC01", L"127.0.0.11", 5); // open time, no account
    AddPc(L"PC02", L"127.0.0.12", 2, L"amy");
    AddPc(L"PC03", L"127.0.0.13", 4, L"boss");
    AddPc(L"PC04", L"127.0.0.14");
    AddMember(L"bob", 10.0f);
    AddMember(L"amy", 10.0f);
    AddMember(L"boss", 0.0f, L"Admin");
    // Each request runs against the PCs set up above. A member is refused at a PC in open time or
    // in use by another account. The admin, already at PC03, is refused at PC04, whereas a
    // member's older session would be ended and the login accepted.
    const struct {
        const char* address;
        const char* request;
        const char* reply;
    } cases[] = {
        {"127.0.0.19", "login bob|secret\r\n", "-ERR Getting client information has failed.\r\n"},
        {"127.0.0.14", "login nobody|secret\r\n", "-ERR Getting account information has failed.\r\n"},
        {"127.0.0.11", "login bob|secret\r\n", "-ERR This PC is locked using another account.\r\n"},
        {"127.0.0.12", "login bob|secret\r\n", "-ERR This PC is locked using another account.\r\n"},
        {"127.0.0.14", "login boss|secret\r\n",
         "-ERR This account is logged in on other machine, logout first.\r\n"},
        // The pair's account must be the one at the PC.
        {"127.0.0.12", "checkout bob|x\r\n", "-ERR Please visit the counter to complete your checkout.\r\n"},
        {"127.0.0.11", "checkout |x\r\n", "-ERR Please visit the counter to complete your checkout.\r\n"},
        {"127.0.0.14", "changepassword bob\tsecret\r\n", "-ERR Invalid parameter.\r\n"},
        {"127.0.0.19", "notifywarning x\r\n", "-ERR Getting client information has failed.\r\n"},
    };
    // One string holds the status and account of every PC, such as "2amy" for PC02, so a single
    // comparison after the refusals shows a change to any of them.
    const std::vector<std::wstring> before =
        Column(L"SELECT group_concat(pc_status || pc_login_account, ',') FROM table_pc");
    for (const auto& c : cases)
        EXPECT_EQ(Pc(c.address).Request(c.request), c.reply) << c.request;
    // Only the error mark is checked here; the wording for a wrong password is left open.
    EXPECT_NE(Pc("127.0.0.14").Request("login bob|wrong\r\n").find("-ERR "), std::string::npos);
    EXPECT_EQ(Column(L"SELECT group_concat(pc_status || pc_login_account, ',') FROM table_pc"), before);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Balance(L"amy"), 10.0f);
}

TEST_F(ClientSession, AdminLoginHasNoTimeLimitAndMayLogInAgainOnItsPc)
{
    AddPc(L"PC04", L"127.0.0.14");
    AddMember(L"boss", 0.0f, L"Admin");
    // The second round logs in while the first session is still running, which an admin may do on
    // the same PC.
    for (int round = 0; round < 2; ++round) {
        const QueryMap login = SessionOf(Pc("127.0.0.14").Request("login boss|secret\r\n"));
        ASSERT_FALSE(login.empty()) << round;
        EXPECT_EQ(login.at(L"status"), L"4");
        EXPECT_EQ(login.at(L"totalminute"), L"0");
        EXPECT_EQ(login.at(L"leftminute"), L"0");
    }
    EXPECT_TRUE(Queued("127.0.0.14").empty());
    // An admin's checkout is answered with CLIENTEXIT, where a member's gets CLIENTCHECKOUT.
    EXPECT_EQ(Pc("127.0.0.14").Request("checkout boss|\r\n"), "+OK CLIENTEXIT\r\n");
}

TEST_F(ClientSession, UpdateInfoOfAnUnknownAddressAndOfAnOpenTimeSession)
{
    // No PC has this address, yet the refresh is answered with defaults instead of the error that
    // a login from an unknown address gets.
    const QueryMap unknown = SessionOf(Pc("127.0.0.30").Request("updateinfo \r\n"));
    const QueryMap expected{{L"username", L""}, {L"price", L"Default"}, {L"balance", L"0.00"},
                            {L"status", L"0"}, {L"totalminute", L"0"}, {L"leftminute", L"0"},
                            {L"membertype", L"Guest"}, {L"starttime", L"0"}, {L"duration", L""},
                            {L"maxdisconnecttimemin", L"30"}, {L"checktimeend", L"1"}, {L"timeendmin", L"10"},
                            {L"aftercheckout", L"0"}, {L"checktimeidle", L"1"}, {L"timeidlemin", L"10"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(unknown.at(key), value) << platform::ToUtf8(key);
    EXPECT_TRUE(unknown.at(L"timeendmessage").starts_with(L"Your time is about to finish."));

    // Changed only after the defaults were checked: the idle limit is 10 above and must be 25
    // below.
    ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeIdleMin", L"25"), 1);
    const int pc = AddPc(L"PC05", L"127.0.0.15", 5);
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_conn_time = strftime('%s','now') - 7200 WHERE pc_id = ?", pc);
    const QueryMap open = SessionOf(Pc("127.0.0.15").Request("updateinfo \r\n"));
    EXPECT_EQ(open.at(L"username"), L"Open Time");
    EXPECT_EQ(open.at(L"status"), L"5");
    EXPECT_EQ(open.at(L"timeidlemin"), L"25");
    EXPECT_GT(std::stof(open.at(L"balance")), 0.0f);
    // Open time is paid at the counter.
    EXPECT_EQ(Pc("127.0.0.15").Request("checkout |x\r\n"),
              "-ERR Please visit the counter to complete your checkout.\r\n");
    EXPECT_EQ(Status(pc), 5);
}

TEST_F(ClientSession, UpdateInfoShowsEachChangeAtTheNextRefresh)
{
    (void)AddPc(L"PC01", L"127.0.0.11");
    AddMember(L"bob", 10.0f);
    const EmulatedPc client = Pc("127.0.0.11");
    const auto refresh = [&client] { return SessionOf(client.Request("updateinfo \r\n")); };
    struct Change {
        const char* name;
        // ASSERT macros need a function returning void. A failed one leaves only the lambda, and
        // the loop still goes on to the comparison after it.
        std::function<void()> make;
        const wchar_t* key;
        std::wstring shown;
    };
    // The entries run in order and build on each other: the group change needs bob logged in to be
    // visible, and the checkout has to come last because it clears the name.
    const Change changes[] = {
        {"a setting", [] { ASSERT_EQ(g_localDB.ConfigUpdate(L"TimeEndMin", L"7"), 1); }, L"timeendmin", L"7"},
        {"a login", [&client] { ASSERT_TRUE(client.Request("login bob|secret\r\n").starts_with("+OK")); },
         L"username", L"bob"},
        {"the plan's name", [] { g_localDB.Execute(L"UPDATE table_price SET price_name = 'Evening', price_member_group = 'Member'"); }, L"price",
         L"Evening"},
        {"the member's group",
         [] { g_localDB.Execute(L"UPDATE table_member SET member_group_name = 'Staff' WHERE member_account = 'bob'"); },
         L"membertype", L"Staff"},
        {"a checkout", [&client] { ASSERT_EQ(client.Request("checkout bob|x\r\n"), "+OK CLIENTCHECKOUT\r\n"); },
         L"username", L""},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Asked twice before the change, as the PC does every few seconds.
        const QueryMap before = refresh();
        // Two equal answers before the change show that the new value comes from the change
        // itself. An answer kept for repeated requests must therefore not outlive the data it was
        // made from.
        EXPECT_EQ(refresh().at(change.key), before.at(change.key));
        change.make();
        EXPECT_EQ(refresh().at(change.key), change.shown);
    }
}

TEST_F(ClientSession, ChangePassword)
{
    AddPc(L"PC01", L"127.0.0.11");
    AddMember(L"bob", 1.0f);
    EXPECT_EQ(Pc("127.0.0.11").Request("changepassword bob\twrong\tnew1\r\n").substr(0, 5), "-ERR ");
    EXPECT_EQ(Pc("127.0.0.11").Request("changepassword bob\tsecret\tnew1\r\n"),
              "+OK The password was changed successfully.\r\n");
    // Exactly one row: the attempt with the wrong old password left no report.
    EXPECT_EQ(Reports(), std::vector<std::wstring>{L"CHANGEPASSWORD|PC01|bob|0.00|"});
    EXPECT_EQ(SessionOf(Pc("127.0.0.11").Request("login bob|new1\r\n")).at(L"status"), L"2");
}

TEST_F(ClientSession, GiveOrderRefusesCountsThatAreNoPositiveNumber)
{
    AddPc(L"PC01", L"127.0.0.11", 2, L"bob");
    std::wstring message;
    // The order for two below costs 3.00, which is 2 times the last figure, 1.5, and not the 0.8
    // before it.
    ASSERT_EQ(g_localDB.ProductAddNew({-1, L"Tea", L"Drink", 5, 0.8f, 1.5f}, message), 1) << message;
    loopback_.Server().Queues().AddConsole(L"127.0.0.2");
    loopback_.Server().Queues().AddConsole(L"127.0.0.3");
    // Besides zero, negative and non-numeric text, this covers a number with a tail, an empty
    // count and a value too large for a 32-bit int.
    for (const char* count : {"0", "-3", "abc", "2x", "", "99999999999"}) {
        EXPECT_EQ(Pc("127.0.0.11").Request(std::string("giveorder Tea\t") + count + "\r\n"),
                  "-ERR The count must be a positive number.\r\n")
            << count;
    }
    EXPECT_EQ(Pc("127.0.0.11").Request("giveorder Tea\r\n"), "-ERR Invalid parameter.\r\n");
    EXPECT_EQ(Pc("127.0.0.11").Request("giveorder Coffee\t1\r\n"),
              "-ERR Getting product information has failed.\r\n");
    EXPECT_EQ(Pc("127.0.0.19").Request("giveorder Tea\t1\r\n"), "-ERR Getting client information has failed.\r\n");
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_order"), 0);

    EXPECT_EQ(Pc("127.0.0.11").Request("giveorder Tea\t2\r\n"), "+OK Order was added successfully!\r\n");
    EXPECT_EQ(Column(L"SELECT order_name || ',' || order_count || ',' || order_member || ',' || order_pc || ',' || "
                     L"printf('%.2f', order_cost) FROM table_order"),
              std::vector<std::wstring>{L"Tea,2,bob,PC01,3.00"});
    // Each console is told once. The queues were not read before, so a single entry also shows
    // that the refused orders announced nothing.
    EXPECT_EQ(Queued("127.0.0.2"), std::vector<std::wstring>{L"orderupdate PC01"});
    EXPECT_EQ(Queued("127.0.0.3"), std::vector<std::wstring>{L"orderupdate PC01"});
}

TEST_F(ClientSession, OperatorPopupIsOneArgumentVector)
{
    ASSERT_EQ(g_localDB.ConfigUpdate(L"CheckNotifyLogin", L"1"), 1);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"NotifyLoginPath", L"/nonexistent/ring.wav"), 1);
    ASSERT_EQ(g_localDB.ConfigUpdate(L"CheckNotifyWarning", L"1"), 1);
    AddPc(L"PC01", L"127.0.0.11");
    AddPc(L"PC02", L"127.0.0.12");
    AddMember(L"bob", 5.0f);
    // The account name contains quotes and text that looks like an option. In the expected vector
    // the quotes are gone and the rest stays inside the one -msg argument, so it cannot become a
    // -soundpath of its own.
    AddMember(L"x\" -soundpath=/etc/passwd \"", 5.0f);

    ASSERT_EQ(SessionOf(Pc("127.0.0.11").Request("login bob|secret\r\n")).at(L"status"), L"2");
    ASSERT_FALSE(SessionOf(Pc("127.0.0.12").Request("login x\" -soundpath=/etc/passwd \"|secret\r\n")).empty());
    EXPECT_EQ(Pc("127.0.0.11").Request("notifywarning x\r\n"), "+OK\r\n");
    // A second warning within the minute shows no second pop-up.
    EXPECT_EQ(Pc("127.0.0.11").Request("notifywarning x\r\n"), "+OK\r\n");

    const std::wstring exe = platform::ExecutablePath();
    const std::vector<std::vector<std::wstring>> expected{
        {exe, L"-notification", L"-msg=Member - bob just logged in, on PC01.", L"-soundpath="},
        {exe, L"-notification", L"-msg=Member - x -soundpath=/etc/passwd  just logged in, on PC02.",
         L"-soundpath="},
        {exe, L"-notification", L"-msg=PC01 has 10 minutes left in current session.", L"-soundpath="},
    };
    // Compares count and order as well: two logins and one warning, although the second warning
    // was also answered with +OK.
    EXPECT_EQ(launcher_->Launched(), expected);
}

} // namespace
