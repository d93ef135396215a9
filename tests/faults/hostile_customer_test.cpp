// What a hostile customer at a café PC, or a stranger on the LAN, tries against the running
// service: keeping an operator's rights after the PC session, setting a staff account's first
// password, taking over another PC's session, unbounded money and PC rows, and the smaller
// holes. Every attempt is refused and changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "billing/support/EmulatedPc.h"
#include "faults/support/BillingClient.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "platform/TextCodec.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kNoPermission = "-ERR You have no permission to do this.\r\n";
constexpr const char* kMoneyRange = "-ERR The amount must be between -1000000 and 1000000.\r\n";
constexpr int kConsoleHost = 200;

// Opens the PC's command channel and answers its first batch with the host name; the batch's
// last command (hidegamedisk) is answered too, so the service has taken the name in.
PcChannel RegisterChannel(const std::string& source, const std::string& name)
{
    PcChannel channel = OpenChannel(EmulatedPc(source, kBillingPort));
    EXPECT_EQ(channel.ReadLine(), "servercmd checkconnect\r\n");
    channel.Write("normal connection\r\n");
    EXPECT_EQ(channel.ReadLine(), "servercmd systeminfo\r\n");
    channel.Write("hostname=" + name + "&mac=00-11\r\n");
    EXPECT_EQ(channel.ReadLine().value_or("").substr(0, 23), "servercmd hidegamedisk ");
    channel.Write("+OK\r\n");
    return channel;
}

// The service of a fresh program folder, with the administrator logged in at a console.
class HostileCustomer : public BillingPortTest {
protected:
    void SetUp() override
    {
        BillingPortTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(run_.service.Start());
        ASSERT_TRUE(LogInOperator(console_, kAdminPair));
    }

    // Adds the account with the balance and, from the administrator's console, its password.
    void AddAccount(const std::string& account, const std::string& group, const std::string& balance = "10")
    {
        ASSERT_TRUE(Acknowledged(
            Ask(console_, "memberaddnew " + account + "\tpw\t1\t\t\t\t\t\t\t" + balance + "\t" + group + "\t\tfault")));
        ASSERT_TRUE(Acknowledged(Ask(console_, "memberchangepassword " + account + "\t\tpw\t1\tfault")));
    }
    // Adds the account and leaves it without a password.
    void AddAccountWithoutPassword(const std::string& account, const std::string& group)
    {
        ASSERT_TRUE(Acknowledged(
            Ask(console_, "memberaddnew " + account + "\tpw\t1\t\t\t\t\t\t\t10\t" + group + "\t\tfault")));
    }
    [[nodiscard]] int MemberId(const std::string& account) const
    {
        const std::vector<std::string> fields = RecordFields(Ask(console_, "membergetlistbyname " + account));
        return fields.empty() ? 0 : std::atoi(fields[0].c_str());
    }
    [[nodiscard]] MemberInfo StoredMember(const std::string& account)
    {
        FolderDatabase db(run_.folder);
        MemberInfo member;
        EXPECT_EQ(db.Db().MemberGetListByName(platform::FromUtf8(account), member), 1) << account;
        return member;
    }
    [[nodiscard]] PcInfo StoredPc(const std::string& name)
    {
        FolderDatabase db(run_.folder);
        PcInfo pc;
        (void)db.Db().PcGetListByName(platform::FromUtf8(name), pc);
        return pc;
    }

    LoopbackService run_;
    const std::string console_ = LoopbackAddress(kConsoleHost);
};

// However the PC session of an operator's address ends, the operator's rights end with it: the
// member who logs in at that PC next gets none of them.
TEST_F(HostileCustomer, OperatorRightsEndWithThePcSessionOfTheirAddress)
{
    AddAccount("till1", "Cashier");
    const std::string till = LoopbackAddress(10);
    ASSERT_TRUE(LogInOperator(till, "till1|pw"));
    const struct {
        const char* how;
        int host;
        // Who ends the session, and how (the address follows).
        bool byCashier;
    } cases[] = {
        {"the console names its own address", 20, false},
        {"a Cashier checks the console's PC out", 21, true},
    };
    for (const auto& c : cases) {
        const std::string address = LoopbackAddress(c.host);
        const std::string member = "m" + std::to_string(c.host);
        const std::string admin = "a" + std::to_string(c.host);
        AddAccount(member, "Member");
        AddAccount(admin, "Admin");
        ASSERT_TRUE(LogInOperator(address, admin + "|pw")) << c.how;
        const std::string checkOut = "admincheckout fault\t" + address + "\t0\t0\t";
        const Reply ended = Ask(c.byCashier ? till : address, checkOut);
        EXPECT_TRUE(Acknowledged(ended)) << c.how << ": " << ended.text;
        ASSERT_TRUE(Acknowledged(Ask(address, "login " + member + "|pw"))) << c.how;
        const int id = MemberId(member);
        EXPECT_EQ(Ask(address, "membertopup " + std::to_string(id) + "\t500\tfault").text, kNoPermission) << c.how;
        EXPECT_EQ(Ask(address, "pricedelete Default\tfault").text, kNoPermission) << c.how;
        EXPECT_FLOAT_EQ(StoredMember(member).balance, 10.0f) << c.how;
    }
}

// No stranger sets the first password of a staff account, on either word; a member's account
// created without a password still gets its first one from its PC.
TEST_F(HostileCustomer, AStaffAccountsFirstPasswordComesFromAnAdminOnly)
{
    const std::string stranger = LoopbackAddress(30);
    ASSERT_TRUE(Acknowledged(Ask(stranger, "updatesysteminfo hostname=PC-STRANGER")));
    const struct {
        const char* account;
        const char* group;
        const char* word;
        bool opens;
    } cases[] = {
        {"newadmin", "Admin", "memberchangepassword", false}, {"newadmin2", "Admin", "changepassword", false},
        {"newtill", "Cashier", "memberchangepassword", false}, {"newtill2", "Cashier", "changepassword", false},
        {"newmember", "Member", "memberchangepassword", true}, {"newmember2", "Member", "changepassword", true},
    };
    for (const auto& c : cases) {
        AddAccountWithoutPassword(c.account, c.group);
        const std::string word = c.word;
        const std::string request =
            word + " " + c.account + "\t\tmine" + (word == "changepassword" ? "" : "\t1\t");
        const Reply reply = Ask(stranger, request);
        EXPECT_EQ(reply.text, c.opens ? "+OK The password was changed successfully.\r\n" : kNoPermission)
            << request;
        if (!c.opens) {
            EXPECT_FALSE(Acknowledged(Ask(stranger, "loginadmin " + std::string(c.account) + "|mine"))) << request;
        }
    }
    // The Admin's console sets it.
    ASSERT_TRUE(Acknowledged(Ask(console_, "memberchangepassword newtill\t\tpw\t1\tfault")));
    EXPECT_TRUE(LogInOperator(stranger, "newtill|pw"));
}

// A PC answering "systeminfo" with another PC's name takes neither its row nor its session
// while that PC is in a session or has its command channel open; once it has neither, the
// name moves (a PC that got a new address).
TEST_F(HostileCustomer, APcCannotTakeOverTheNameOfAPcInUse)
{
    const std::string owner = LoopbackAddress(40);
    const std::string hostile = LoopbackAddress(41);
    AddAccount("alice", "Member");
    {
        PcChannel ownerChannel = RegisterChannel(owner, "CAFE-07");
        // Its channel is open: the name stays.
        PcChannel taker = RegisterChannel(hostile, "CAFE-07");
        EXPECT_EQ(taker.ReadLine(300ms), std::nullopt) << "the hostile PC was unlocked";
        EXPECT_EQ(platform::ToUtf8(StoredPc("CAFE-07").ip), owner);
    }
    // A session runs: the name stays, and so does the session.
    ASSERT_TRUE(Acknowledged(Ask(owner, "login alice|pw")));
    {
        PcChannel taker = RegisterChannel(hostile, "CAFE-07");
        EXPECT_EQ(taker.ReadLine(300ms), std::nullopt) << "the hostile PC was unlocked";
    }
    EXPECT_EQ(platform::ToUtf8(StoredPc("CAFE-07").ip), owner);
    EXPECT_TRUE(Refused(Ask(hostile, "checkout alice|pw")));
    EXPECT_EQ(StoredPc("CAFE-07").loginAccount, L"alice");
    EXPECT_NE(run_.folder.Log().find("names PC CAFE-07, which is in use at " + owner), std::string::npos);

    // Without session and channel the PC may show up at a new address; the service notices the
    // closed channel within a second or two.
    ASSERT_TRUE(Acknowledged(Ask(owner, "checkout alice|pw")));
    for (int attempt = 0; attempt < 20 && platform::ToUtf8(StoredPc("CAFE-07").ip) != hostile; ++attempt) {
        (void)RegisterChannel(hostile, "CAFE-07");
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(platform::ToUtf8(StoredPc("CAFE-07").ip), hostile);
}

// Money from the wire is finite and within a million; a balance stays where a float keeps the
// cent. A refusal says why and changes nothing.
TEST_F(HostileCustomer, MoneyBeyondItsRangeIsRefusedAndChangesNothing)
{
    AddAccount("rich", "Member");
    const std::string id = std::to_string(MemberId("rich"));
    const std::string huge(400, '9');
    const struct {
        std::string request;
        const char* reply;
    } cases[] = {
        {"membertopup " + id + "\t1e309\tfault", kMoneyRange},
        {"membertopup " + id + "\t" + huge + "\tfault", kMoneyRange},
        {"membertopup " + id + "\t-1e39\tfault", kMoneyRange},
        {"membertopup " + id + "\t1000000.5\tfault", kMoneyRange},
        {"membertopupfix " + id + "\t10\t1e309\tfault", kMoneyRange},
        {"membertopup " + id + "\t131062\tfault", "-ERR The balance must stay between -131072 and 131072.\r\n"},
        {"memberaddnew poor\tpw\t1\t\t\t\t\t\t\t1e309\tMember\t\tfault", kMoneyRange},
        {"memberaddnew poor\tpw\t1\t\t\t\t\t\t\t200000\tMember\t\tfault",
         "-ERR The balance must stay between -131072 and 131072.\r\n"},
        {"productaddnew Gold\tFood\t1\t1.00\t1e39\tfault", kMoneyRange},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(console_, c.request).text, c.reply) << c.request;
    EXPECT_FLOAT_EQ(StoredMember("rich").balance, 10.0f);
    EXPECT_EQ(RecordFields(Ask(console_, "membergetlistbyname poor")).size(), 0u);
    EXPECT_EQ(RecordFields(Ask(console_, "productgetlistbyname Gold")).size(), 0u);
    // Within the range the top-up is made.
    EXPECT_TRUE(Acknowledged(Ask(console_, "membertopup " + id + "\t131061\tfault")));
    EXPECT_FLOAT_EQ(StoredMember("rich").balance, 131071.0f);
}

// PC names are at most 64 characters on every path, and the PC rows stop at their limit.
TEST_F(HostileCustomer, PcRowsAndTheirNamesAreBounded)
{
    {
        FolderDatabase db(run_.folder);
        const int rows = db.Db().PcCount();
        db.Db().Execute(L"DELETE FROM table_config WHERE config_key = 'MaxPcCount'");
        ExecuteBound(db.Db(), L"INSERT INTO table_config (config_key, config_value) VALUES ('MaxPcCount', ?)",
                     std::to_wstring(rows + 3));
    }
    const std::string longest(64, 'N');
    const struct {
        std::string name;
        bool stored;
    } names[] = {
        {std::string(3000, 'L'), false}, {longest + "X", false}, {longest, true},
        {"EXTRA-1", true},               {"EXTRA-2", true},      {"EXTRA-3", false},
    };
    int host = 50;
    for (const auto& n : names) {
        // By the request, and by the channel's answer from another address.
        const std::string source = LoopbackAddress(host++);
        EXPECT_TRUE(Acknowledged(Ask(source, "updatesysteminfo hostname=" + n.name)));
        EXPECT_EQ(StoredPc(n.name).ip == platform::FromUtf8(source), n.stored) << n.name.substr(0, 70);
        const std::string other = LoopbackAddress(host++);
        (void)RegisterChannel(other, n.name);
        EXPECT_EQ(StoredPc(n.name).ip == platform::FromUtf8(other), n.stored) << n.name.substr(0, 70);
    }
    EXPECT_NE(run_.folder.Log().find("PC EXTRA-3 not added, the PC list is full"), std::string::npos);
}

// An unknown price is not "deleted", and a Cashier learns nothing of a staff account's state.
TEST_F(HostileCustomer, SmallerAnswersTellTheTruthAndNothingMore)
{
    EXPECT_EQ(Ask(console_, "pricedelete NoSuchPrice\tfault").text, "-ERR The price does not exist.\r\n");
    {
        FolderDatabase db(run_.folder);
        EXPECT_EQ(db.Db().ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_event = 'PRICEDELETE'"), 0);
    }
    AddAccount("till2", "Cashier");
    const std::string till = LoopbackAddress(60);
    ASSERT_TRUE(LogInOperator(till, "till2|pw"));
    EXPECT_EQ(Ask(till, "membergetstatus ADMIN").text, kNoPermission);
    EXPECT_EQ(Ask(till, "membergetstatus till2").text, kNoPermission);
    EXPECT_TRUE(Acknowledged(Ask(console_, "membergetstatus ADMIN")));
}

} // namespace
