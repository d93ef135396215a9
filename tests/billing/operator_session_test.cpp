#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "billing/ServiceServer.h"
#include "billing/TariffOperations.h"
#include "billing/support/EmulatedPc.h"
#include "billing/support/LoopbackBilling.h"
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/support/DataTestDatabase.h"

namespace {

class OperatorSession : public DataTestDatabase {
protected:
    EmulatedPc Peer(const char* address) { return EmulatedPc(address, loopback_.Server().GetPort()); }
    // "event|pc|account|money|balance|description" of the session rows, in order.
    static std::vector<std::wstring> Reports()
    {
        return Column(L"SELECT report_event || '|' || report_pc_name || '|' || report_account || '|' || "
                      L"printf('%.2f', report_money) || '|' || printf('%.2f', report_balance) || '|' || "
                      L"report_description FROM table_report "
                      L"WHERE report_event IN ('LOGIN', 'CHECKOUT', 'CHANGE') ORDER BY rowid");
    }
    // The values used here are 1 for a free PC, 2 for a member's session, 4 for an Admin's, 5 for
    // open time without an account, 6 and 7 for a time and a money limit, and 8 for a free
    // session.
    static int Status(int pcId)
    {
        return g_localDB.ExecuteScalar(L"SELECT pc_status FROM table_pc WHERE pc_id = ?", pcId);
    }
    bool IsConsole(const wchar_t* address) { return loopback_.Server().Queues().IsConsole(address); }

    // As a member it is built after the database fixture's base class and destroyed before it.
    LoopbackBilling loopback_;
};

TEST_F(OperatorSession, AdminLogsInOnceAndOutOnItsOwnPc)
{
    const int own = AddPc(L"DESK", L"127.0.0.31");
    AddPc(L"DESK2", L"127.0.0.32");
    AddMember(L"boss2", 0.0f, L"Admin");
    AddMember(L"bob", 1.0f);
    const EmulatedPc desk = Peer("127.0.0.31");

    // The group is tested before the password.
    EXPECT_EQ(desk.Request("loginadmin bob|wrong\r\n"),
              "-ERR This account has no permission to login Vantrel Admin.\r\n");
    EXPECT_EQ(desk.Request("loginadmin boss2|wrong\r\n").substr(0, 4), "-ERR");
    EXPECT_FALSE(IsConsole(L"127.0.0.31"));
    // A failed login gives no rights: the same word is refused here and carried out after the
    // login below.
    EXPECT_EQ(desk.Request("pcgetclientonline 127.0.0.31\r\n"), "-ERR You have no permission to do this.\r\n");

    const std::string login = desk.Request("loginadmin boss2|secret\r\n");
    EXPECT_NE(login.find("username=boss2"), std::string::npos) << login;
    EXPECT_NE(login.find("membertype=Admin"), std::string::npos) << login;
    EXPECT_EQ(Status(own), 4);
    EXPECT_TRUE(IsConsole(L"127.0.0.31"));
    EXPECT_EQ(desk.Request("pcgetclientonline 127.0.0.31\r\n").substr(0, 3), "+OK");
    // Again from the same PC; from another PC it is refused.
    EXPECT_EQ(desk.Request("loginadmin boss2|secret\r\n").substr(0, 4), "+OK ");
    EXPECT_EQ(Peer("127.0.0.32").Request("loginadmin boss2|secret\r\n"),
              "-ERR This account is logged in on other machine, logout first.\r\n");
    EXPECT_FALSE(IsConsole(L"127.0.0.32"));

    // The op field claims another operator: the rows name the session's.
    EXPECT_EQ(desk.Request("admincheckout mallory\t\r\n"), "+OK CLIENTEXIT\r\n");
    EXPECT_EQ(Status(own), 1);
    EXPECT_FALSE(IsConsole(L"127.0.0.31"));
    EXPECT_EQ(desk.Request("pcgetclientonline 127.0.0.31\r\n"), "-ERR You have no permission to do this.\r\n");
    const std::vector<std::wstring> rows = Reports();
    // The rows are two logins, the checkout and the change. The repeated login from the same PC
    // wrote rows[1]; the one refused on DESK2 wrote none.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], L"LOGIN|DESK|boss2|0.00|0.00|");
    EXPECT_EQ(rows[2], L"CHECKOUT|DESK|boss2|0.00|0.00|By Vantrel Admin[boss2]");
    // An Admin's session costs nothing, and the books show no "-0.00".
    EXPECT_EQ(rows[3], L"CHANGE|DESK|boss2|0.00|0.00|Cost 0.00 Change 0.00. By Vantrel Admin[boss2]");
}

TEST_F(OperatorSession, SystemInfoRegistersAConsolePcButMovesNoRunningSession)
{
    // No operator session is needed for this word. The DNS servers arrive separated by a space and
    // are stored with a comma.
    EXPECT_EQ(Peer("127.0.0.31").Request("updatesysteminfo hostname=DESK&dns=1.1.1.1 8.8.8.8&mac=00-11\r\n"),
              "+OK\r\n");
    EXPECT_EQ(Column(L"SELECT pc_ip || '|' || pc_dns FROM table_pc WHERE pc_name = 'DESK'"),
              std::vector<std::wstring>{L"127.0.0.31|1.1.1.1,8.8.8.8"});
    // A new address of an idle PC is taken.
    EXPECT_EQ(Peer("127.0.0.32").Request("updatesysteminfo hostname=DESK\r\n"), "+OK\r\n");
    EXPECT_EQ(Column(L"SELECT pc_ip FROM table_pc WHERE pc_name = 'DESK'"), std::vector<std::wstring>{L"127.0.0.32"});

    // Status 5 means a session is running, so PC01 keeps its address. The reply is "+OK" all the
    // same, which is why the table has to be read.
    AddPc(L"PC01", L"127.0.0.11", 5);
    EXPECT_EQ(Peer("127.0.0.33").Request("updatesysteminfo hostname=PC01\r\n"), "+OK\r\n");
    EXPECT_EQ(Column(L"SELECT pc_ip FROM table_pc WHERE pc_name = 'PC01'"), std::vector<std::wstring>{L"127.0.0.11"});
}

// One checkout of a running session. payment is appended to the request as it stands, so its
// leading tab separates it from the address, and an empty string leaves the fields out altogether.
struct RealPayCase {
    const char* name;
    int status;
    const char* payment; // the fields after the address
    bool realPayCounts;
};

TEST_F(OperatorSession, RealPayCountsOnlyWhenPaidForASessionWithoutAccount)
{
    // The fields are the payment flag, the amount really paid and a discount note. The amount
    // counts in the first case alone; a flag of 0, a negative amount or missing fields fall back
    // to the computed cost.
    const RealPayCase cases[] = {
        {"open time, real pay", 5, "\t1\t2.50\tvip", true},
        {"open time, no payment flag", 5, "\t0\t2.50\tvip", false},
        {"open time, negative real pay", 5, "\t1\t-4.00\tvip", false},
        {"open time, no payment fields", 5, "", false},
    };
    for (const RealPayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty tables, so PC01 can be added again and exactly two report
        // rows are expected.
        ExecuteBound(g_localDB, L"DELETE FROM table_pc");
        ExecuteBound(g_localDB, L"DELETE FROM table_report");
        const int pc = AddPc(L"PC01", L"127.0.0.11", c.status);
        // Half a minute short of two hours: the cost counts whole minutes, so it stays the same
        // for the next 30 seconds, while the request is carried out.
        ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_conn_time = strftime('%s','now') - 7170 WHERE pc_id = ?",
                     pc);
        // Taken before the checkout, while the session is still running. Asking PcGetCost keeps
        // the test independent of the tariff, and a cost of zero would make the expected amounts
        // meaningless.
        const float cost = PcGetCost(g_localDB, pc, 0, 1);
        ASSERT_GT(cost, 0.0f);
        EXPECT_EQ(Peer("127.0.0.1").Request(std::string("admincheckout mallory\t127.0.0.11") + c.payment + "\r\n"),
                  "+OK CLIENTCHECKOUT\r\n");
        const std::vector<std::wstring> rows = Reports();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], L"CHECKOUT|PC01||0.00|0.00|By Vantrel Admin[boss]");
        // With a real payment the money column holds the 2.50 paid and the balance column the full
        // cost. Otherwise the money column holds the cost and the balance is 0.00, and neither the
        // payment nor the note is mentioned.
        const std::wstring expected =
            c.realPayCounts
                ? platform::Format(L"CHANGE|PC01||2.50|%.2f|Cost %.2f Real Pay 2.50 Change 0.00. Discount Note: "
                                   L"vip. By Vantrel Admin[boss]",
                                   cost, cost)
                : platform::Format(L"CHANGE|PC01||%.2f|0.00|Cost %.2f Change 0.00. By Vantrel Admin[boss]", cost,
                                   cost);
        EXPECT_EQ(rows[1], expected);
        EXPECT_EQ(Status(pc), 1);
    }
}

// The Admin adds the Cashier and sets its first password from the Admin's console: the till
// itself, without an operator session, may not.
TEST_F(OperatorSession, ACashierTheAdminAddsGetsItsFirstPasswordFromTheAdminAndLogsIn)
{
    AddPc(L"TILL", L"127.0.0.41");
    const EmulatedPc till = Peer("127.0.0.41");
    const EmulatedPc admin = Peer("127.0.0.1");
    EXPECT_EQ(admin.Request("memberaddnew till1\tpw\t1\t\t\t\t\t\t\t0\tCashier\t\tboss\r\n").substr(0, 3), "+OK");
    // The password sent with memberaddnew is not kept: the new account has none, and a login is
    // refused until one is set.
    EXPECT_EQ(till.Request("loginadmin till1|pw\r\n"), "-ERR Password is empty.\r\n");
    // Both words for changing a password are tried. The first password of an ordinary member may
    // be set before login, but this account belongs to a Cashier.
    EXPECT_EQ(till.Request("memberchangepassword till1\t\tpw\t1\t\r\n"), "-ERR You have no permission to do this.\r\n");
    EXPECT_EQ(till.Request("changepassword till1\t\tpw\r\n"), "-ERR You have no permission to do this.\r\n");
    EXPECT_EQ(admin.Request("memberchangepassword till1\t\tpw\t1\tboss\r\n").substr(0, 3), "+OK");
    const std::string login = till.Request("loginadmin till1|pw\r\n");
    EXPECT_NE(login.find("membertype=Cashier"), std::string::npos) << login;
}

TEST_F(OperatorSession, StartSessionPicksItsStatusAndRefusesABusyPc)
{
    AddMember(L"boss2", 0.0f, L"Admin");
    AddMember(L"bob", 5.0f);
    const int busy = AddPc(L"PC09", L"127.0.0.19", 6);
    const EmulatedPc console = Peer("127.0.0.1");
    const struct {
        const char* fields; // free flag and account
        int status;
    } cases[] = {{"0\tboss2", 4}, {"1\t", 8}, {"0\t", 5}, {"0\tbob", 2}};
    // An Admin account gives 4, the free flag 8, neither flag nor account 5, and a customer's
    // account 2.
    for (const auto& c : cases) {
        ExecuteBound(g_localDB, L"DELETE FROM table_pc WHERE pc_name = 'PC01'");
        const int pc = AddPc(L"PC01", L"127.0.0.11");
        (void)loopback_.Server().Queues().TakeServerCmds(inet_addr("127.0.0.11"));
        EXPECT_EQ(console.Request("startsession boss\t" + std::to_string(pc) + "\t" + c.fields + "\r\n"), "+OK \r\n")
            << c.fields;
        EXPECT_EQ(Status(pc), c.status) << c.fields;
        EXPECT_EQ(loopback_.Server().Queues().TakeServerCmds(inet_addr("127.0.0.11")),
                  std::vector<std::wstring>{L"systeminfo"});
    }
    // PC09 already runs a session with status 6; the refusal must leave it as it was.
    EXPECT_EQ(console.Request("startsession boss\t" + std::to_string(busy) + "\t0\t\r\n"),
              "-ERR This PC is locked using another account.\r\n");
    EXPECT_EQ(Status(busy), 6);
}

TEST_F(OperatorSession, OpenTimeStartsOnlyLimitSessions)
{
    const int timed = AddPc(L"PC01", L"127.0.0.11");
    const int paid = AddPc(L"PC02", L"127.0.0.12");
    const int member = AddPc(L"PC03", L"127.0.0.13", 2, L"bob");
    const EmulatedPc console = Peer("127.0.0.1");
    // The fields in rest are minutes, money and the status to start, so "60\t0\t6" asks for an
    // hour and "0\t5\t7" for a session worth 5.00.
    const auto open = [&](int pc, const char* rest) {
        return console.Request("opentime boss\t" + std::to_string(pc) + "\t" + rest + "\r\n");
    };
    // Statuses 8, 2 and 5 are not limit sessions, and the last request has the right status but
    // negative minutes.
    for (const char* refused : {"60\t0\t8", "60\t0\t2", "0\t5\t5", "-60\t0\t6"})
        EXPECT_EQ(open(timed, refused).substr(0, 5), "-ERR ") << refused;
    // The request is one that succeeds on a free PC below; here it fails because bob's session is
    // running.
    EXPECT_EQ(open(member, "60\t0\t6").substr(0, 5), "-ERR ");
    EXPECT_EQ(Status(timed), 1);
    EXPECT_EQ(Status(member), 2);

    // The price of 60 minutes, asked for while the PC is still free. A time limit session is
    // booked at this price, a money limit session at the amount itself.
    const float price = PcGetCost(g_localDB, timed, 60, 0);
    EXPECT_EQ(open(timed, "60\t0\t6"), "+OK \r\n");
    EXPECT_EQ(open(paid, "0\t5\t7"), "+OK \r\n");
    EXPECT_EQ(Status(timed), 6);
    EXPECT_EQ(Status(paid), 7);
    // Exactly two rows, so the refused requests were not booked.
    EXPECT_EQ(Reports(), (std::vector<std::wstring>{
                             platform::Format(L"LOGIN|PC01||%.2f|0.00|Start time limit session with 60 minutes.", price),
                             L"LOGIN|PC02||5.00|0.00|Start money limit session with 5.00 $.",
                         }));
}

TEST_F(OperatorSession, PositionIsStored)
{
    const int pc = AddPc(L"PC01", L"127.0.0.11");
    // The position is kept as the text that was sent, comma included.
    EXPECT_EQ(Peer("127.0.0.1").Request("updateposition " + std::to_string(pc) + "\t120,40\tboss\r\n"), "+OK \r\n");
    EXPECT_EQ(Column(L"SELECT pc_position FROM table_pc"), std::vector<std::wstring>{L"120,40"});
}

TEST_F(OperatorSession, TopUpsBookCustomerMoneyOnly)
{
    const int bob = AddMember(L"bob", 0.0f);
    const int till = AddMember(L"till2", 0.0f, L"Cashier");
    const EmulatedPc console = Peer("127.0.0.1");
    const auto rows = [] {
        return Column(L"SELECT report_account || '|' || printf('%.2f', report_money) || '|' || "
                      L"printf('%.2f', report_balance) || '|' || report_description FROM table_report "
                      L"WHERE report_event = 'TOPUP' ORDER BY rowid");
    };
    EXPECT_EQ(console.Request("membertopup " + std::to_string(bob) + "\t5\tmallory\r\n").substr(0, 4), "+OK ");
    EXPECT_EQ(console.Request("membertopup " + std::to_string(till) + "\t5\tboss\r\n").substr(0, 4), "+OK ");
    EXPECT_EQ(console.Request("membertopupfix " + std::to_string(bob) + "\t10\t8\tboss\r\n").substr(0, 4), "+OK ");
    // There is no member 999; the request fails and adds no row to the three expected below.
    EXPECT_EQ(console.Request("membertopup 999\t5\tboss\r\n").substr(0, 5), "-ERR ");
    // The staff top-up is described as 5.00 but booked as 0.00, so it does not count as income.
    // For the fixed top-up the 8.00 paid is booked, not the 10.00 credited. The balance column
    // repeats the booked money and is no running total: it shows 8.00 although bob was topped up
    // by 5.00 before.
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"bob|5.00|5.00|Top-up 5.00. By Vantrel Admin[boss]",
                                                 L"till2|0.00|0.00|Top-up 5.00. By Vantrel Admin[boss]",
                                                 L"bob|8.00|8.00|Top-up 10.00. Paid 8.00. By Vantrel Admin[boss]"}));

    // A Cashier tops up customers, not staff.
    loopback_.OpenOperatorSession(L"till", L"Cashier");
    EXPECT_EQ(console.Request("membertopup " + std::to_string(till) + "\t5\ttill\r\n"),
              "-ERR You have no permission to do this.\r\n");
    EXPECT_EQ(console.Request("membertopup " + std::to_string(bob) + "\t1\ttill\r\n").substr(0, 4), "+OK ");
    // One row more than before: bob's top-up was booked and the refused one was not.
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(OperatorSession, BonusMinutesWithinAWeek)
{
    const int pc = AddPc(L"PC01", L"127.0.0.11", 5);
    const EmulatedPc console = Peer("127.0.0.1");
    // A week has 7 * 24 * 60 = 10080 minutes, so 10081 is the first value too large; zero,
    // negative numbers and text that is no number are refused as well. The upper limit itself is
    // accepted below.
    for (const char* minutes : {"0", "-5", "10081", "x"}) {
        EXPECT_EQ(console.Request(std::string("addbonus 1\t") + minutes + "\tr\tboss\r\n").substr(0, 5), "-ERR ")
            << minutes;
    }
    EXPECT_TRUE(Column(L"SELECT rowid FROM table_report WHERE report_event = 'ADDBONUS'").empty());
    EXPECT_EQ(console.Request("addbonus " + std::to_string(pc) + "\t10080\tlate\tmallory\r\n").substr(0, 3), "+OK");
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT pc_bonus FROM table_pc WHERE pc_id = ?", pc), 10080);
    EXPECT_EQ(Column(L"SELECT report_description FROM table_report WHERE report_event = 'ADDBONUS'"),
              std::vector<std::wstring>{L"Bonus time: 10080 min. Reason:late. By Vantrel Admin[boss]"});
}

TEST_F(OperatorSession, MoveOnlyOntoAnotherFreePc)
{
    const int source = AddPc(L"PC01", L"127.0.0.11", 5);
    const int busy = AddPc(L"PC02", L"127.0.0.12", 6);
    const int free = AddPc(L"PC03", L"127.0.0.13");
    const EmulatedPc console = Peer("127.0.0.1");
    const auto move = [&](int from, int to) {
        return console.Request("moveclient " + std::to_string(from) + "\t" + std::to_string(to) + "\tmallory\r\n");
    };
    // Moving a PC onto itself or onto one in use must fail and leave both sessions as they were.
    EXPECT_EQ(move(source, source).substr(0, 5), "-ERR ");
    EXPECT_EQ(move(source, busy).substr(0, 5), "-ERR ");
    EXPECT_EQ(Status(source), 5);
    EXPECT_EQ(Status(busy), 6);

    // The session's status goes with it: the target takes over 5 and the source falls back to 1.
    EXPECT_EQ(move(source, free).substr(0, 3), "+OK");
    EXPECT_EQ(Status(source), 1);
    EXPECT_EQ(Status(free), 5);
    EXPECT_EQ(Column(L"SELECT report_pc_name || '|' || report_description FROM table_report "
                     L"WHERE report_event = 'MOVECLIENT'"),
              std::vector<std::wstring>{L"PC01|From: PC01. To:PC03. By Vantrel Admin[boss]"});
    // The target is asked for its system information and the source is told to lock its screen.
    // Each queue holds exactly one command, so the refused moves left nothing behind for these
    // PCs.
    ServerQueues& queues = loopback_.Server().Queues();
    EXPECT_EQ(queues.TakeServerCmds(inet_addr("127.0.0.13")), std::vector<std::wstring>{L"systeminfo"});
    EXPECT_EQ(queues.TakeServerCmds(inet_addr("127.0.0.11")), std::vector<std::wstring>{L"lockui"});
}

} // namespace
