/*
 * Checks which commands a peer may give according to the session open at its address: none, a
 * Cashier's or an Admin's. Two tests walk the server's own command catalogue and ask RequiredRight
 * for each word, so a word added there is covered without editing the tests. The other two deal
 * with passwords, where the outcome also depends on the target account's group and on whether it
 * has a password yet. Refusals are checked by reply and by unchanged data.
 */
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>

#include "billing/OperatorRights.h"
#include "billing/ServiceServer.h"
#include "billing/support/EmulatedPc.h"
#include "billing/support/LoopbackBilling.h"
#include "billing/support/OperatorPeers.h"
#include "framework/Md5.h"
#include "platform/TextCodec.h"
#include "records/MemberInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

constexpr const char* kRefused = "-ERR You have no permission to do this.\r\n";

class OperatorRights : public OperatorPeers {
protected:
    // Reads the stored digest straight from the database. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    static std::wstring Digest(const std::wstring& account)
    {
        MemberInfo member;
        EXPECT_EQ(g_localDB.MemberGetListByName(account, member), 1);
        return member.password;
    }
};

// Fields that each word would act on: PC 1, member 1, addresses of the PC, amounts and flags.
std::string GatedRequest(std::string_view word)
{
    // The fields point at things that exist in the test, so a word let through by mistake would
    // have something to act on and would show up in Changes() or in the PC's queue.
    return std::string(word) + " boss\t1\t1\t127.0.0.11\t5\t1\t1\t1\t1\t1\t1\t1\t1\t1\r\n";
}

TEST_F(OperatorRights, EveryGatedWordIsRefusedWithoutASessionAndChangesNothing)
{
    AddPc(L"PC01", L"127.0.0.11", 2, L"bob");
    AddMember(L"bob", 5.0f);
    const int changes = Changes();
    const EmulatedPc stranger = Peer("127.0.0.21");
    int gated = 0;
    for (const CommandEntry& entry : kCommandCatalogue) {
        if (RequiredRight(entry.word) == OperatorRight::None)
            continue;
        ++gated;
        EXPECT_EQ(stranger.Request(GatedRequest(entry.text)), kRefused) << entry.text;
    }
    // Guards against a loop that skips nearly everything, for instance if RequiredRight began to
    // return None.
    EXPECT_GT(gated, 70);
    EXPECT_EQ(Changes(), changes);
    // Commands to a PC wait in a queue, not in the database, so Changes() would miss them.
    EXPECT_TRUE(loopback_.Server().Queues().TakeServerCmds(inet_addr("127.0.0.11")).empty());
    EXPECT_FALSE(loopback_.Server().Queues().IsConsole(L"127.0.0.21"));
}

TEST_F(OperatorRights, AdminWordsAndFreeSessionsAreRefusedToACashier)
{
    AddPc(L"PC01", L"127.0.0.11");
    OpenSession("127.0.0.22", L"till", L"Cashier");
    const int changes = Changes();
    const EmulatedPc cashier = Peer("127.0.0.22");
    for (const CommandEntry& entry : kCommandCatalogue) {
        if (RequiredRight(entry.word) == OperatorRight::Admin) {
            EXPECT_EQ(cashier.Request(GatedRequest(entry.text)), kRefused) << entry.text;
        }
    }
    // The fields are operator, PC, free flag and account: this asks for a free session on PC 1.
    EXPECT_EQ(cashier.Request("startsession till\t1\t1\t\r\n"), kRefused);
    EXPECT_EQ(Changes(), changes);
    // An operator word is carried out for the Cashier.
    EXPECT_EQ(cashier.Request("pcgetclientonline 127.0.0.11\r\n").substr(0, 3), "+OK");
}

TEST_F(OperatorRights, ACashierSetsNoStaffPassword)
{
    AddMember(L"boss2", 0.0f, L"Admin");
    AddMember(L"till2", 0.0f, L"Cashier");
    AddMember(L"bob", 0.0f);
    OpenSession("127.0.0.22", L"till", L"Cashier");
    const EmulatedPc cashier = Peer("127.0.0.22");
    for (const wchar_t* staff : {L"boss2", L"till2"}) {
        const std::wstring before = Digest(staff);
        // The fields are account, old password, new password, a flag and the operator. Flag 1 goes
        // with an empty old password here; the login test below sends 0 together with the old one.
        EXPECT_EQ(cashier.Request("memberchangepassword " + platform::ToUtf8(staff) + "\t\tnew\t1\ttill\r\n"),
                  kRefused);
        EXPECT_EQ(Digest(staff), before);
    }
    EXPECT_EQ(cashier.Request("memberchangepassword bob\t\tnew\t1\ttill\r\n").substr(0, 3), "+OK");
    EXPECT_EQ(Digest(L"bob"), GetMd5Text(L"new"));
}

TEST_F(OperatorRights, OnlyTheFirstPasswordIsSetWithoutTheOldOneBeforeLogin)
{
    AddMember(L"fresh", 0.0f, L"Member", L"");
    AddMember(L"bob", 0.0f);
    ASSERT_EQ(Digest(L"fresh"), GetMd5Text(L""));
    const EmulatedPc console = Peer("127.0.0.23");

    const std::wstring bobs = Digest(L"bob");
    EXPECT_EQ(console.Request("memberchangepassword bob\t\tmine\t1\t\r\n"), kRefused);
    EXPECT_EQ(Digest(L"bob"), bobs);
    // An unknown account gets the same refusal as one that has a password, so the reply does not
    // tell them apart.
    EXPECT_EQ(console.Request("memberchangepassword nobody\t\tmine\t1\t\r\n"), kRefused);

    EXPECT_EQ(console.Request("memberchangepassword fresh\t\tfirst\t1\t\r\n").substr(0, 3), "+OK");
    EXPECT_EQ(Digest(L"fresh"), GetMd5Text(L"first"));
    // Now it has one: the old password is needed.
    EXPECT_EQ(console.Request("memberchangepassword fresh\t\tsecond\t1\t\r\n"), kRefused);
    EXPECT_EQ(console.Request("memberchangepassword fresh\tfirst\tsecond\t0\t\r\n").substr(0, 3), "+OK");
    EXPECT_EQ(Digest(L"fresh"), GetMd5Text(L"second"));
}

} // namespace
