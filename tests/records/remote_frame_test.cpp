/*
 * Checks which command word and tab-separated arguments the operations of g_remoteDB send and what
 * they make of the answer. A fake channel takes the place of the link: a call on g_remoteDB ends
 * in its SendCommand, which stores the request and gives back the scripted answer. A test sets the
 * channel's fields, makes the call and compares the stored requests or the values the caller
 * received. The installed channel is global, so the fixture sets it for one test and clears it
 * afterwards.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/RemoteChannel.h"

namespace {

// Records each request and answers with the scripted result, text and record lines.
class FakeChannel : public RemoteChannel {
public:
    struct Request {
        std::wstring word;
        std::wstring arguments;
    };

    // A result of 0 leaves reply untouched, and records and bytes are filled only for a result of
    // 1. Either pointer may be null when the caller does not want that part.
    int SendCommand(const std::wstring& word, const std::wstring& arguments, std::wstring& reply,
                    std::vector<std::wstring>* records, std::vector<uint8_t>* bytes) override
    {
        // Stored before the result is looked at, so requests with a scripted failure are recorded
        // as well.
        requests.push_back({word, arguments});
        if (result != 0) {
            reply = replyText;
        }
        if (result == 1 && records) {
            *records = lines;
        }
        // Bytes are handed out for this one word, so a photo requested under another word would
        // come back empty.
        if (result == 1 && bytes && word == L"membergetphoto") {
            *bytes = photo;
        }
        return result;
    }
    // Appears as the last argument of those requests that name the operator.
    std::wstring OperatorAccount() const override { return L"op"; }
    std::wstring OperatorGroup() const override { return group; }

    std::vector<Request> requests;
    int result = 1;
    std::wstring replyText = L"done";
    std::vector<std::wstring> lines;
    std::vector<uint8_t> photo;
    std::wstring group = L"Admin";
};

class RemoteFrameTest : public ::testing::Test {
protected:
    // The channel is passed as a plain pointer and stays owned by the fixture. The destructor body
    // runs before channel_ is destroyed, so the global pointer is cleared while the object still
    // exists.
    RemoteFrameTest() { SetRemoteChannel(&channel_); }
    ~RemoteFrameTest() override { SetRemoteChannel(nullptr); }

    FakeChannel channel_;
};

struct RequestCase {
    const char* what;
    // The lambdas hold references to locals of the test, so they may only be called while that
    // function runs.
    std::function<void()> call;
    const wchar_t* word;
    const wchar_t* arguments;
};

TEST_F(RemoteFrameTest, EachOperationSendsItsWordAndFields)
{
    std::wstring m;
    PcInfo pc;
    GroupInfo group;
    MemberInfo member;
    std::vector<PcInfo> pcs;
    std::vector<GroupInfo> groups;
    std::vector<MemberInfo> members;
    // Arguments are compared as text, so field order, empty fields and number format all count. An
    // empty text keeps its tab, and tabs or line ends inside a text become blanks so that it stays
    // one field. MemberAddNew and MemberTopup write money with six decimals, as 2.500000, but
    // MemberUpdate with two, as 2.50. Changes end with the operator's account, and so do some
    // lists; lookups by id or name and searches do not.
    const RequestCase cases[] = {
        {"pcdelete", [&] { g_remoteDB.PcDelete(7); }, L"pcdelete", L"7\top"},
        {"pcgetlistall", [&] { g_remoteDB.PcGetListAll(pcs); }, L"pcgetlistall", L"op"},
        {"pcget", [&] { g_remoteDB.PcGet(3, pc); }, L"pcget", L"3"},
        {"pcgetlistbyname", [&] { g_remoteDB.PcGetListByName(L"PC01", pc); }, L"pcgetlistbyname", L"PC01"},
        {"search, empty group", [&] { g_remoteDB.PcGetListBySearchAndType(L"a", L"", pcs); },
         L"pcgetlistbysearchandtype", L"a\t"},
        {"pcupdategroup", [&] { g_remoteDB.PcUpdateGroup(3, L"VIP"); }, L"pcupdategroup", L"3\tVIP\top"},
        {"pcgetclientonline", [&] { (void)g_remoteDB.PcGetClientOnline(L"10.0.0.1"); }, L"pcgetclientonline",
         L"10.0.0.1"},
        {"pcgroupaddnew, TAB cleaned", [&] { g_remoteDB.PcGroupAddNew(L"a\tb", L"", m); }, L"pcgroupaddnew",
         L"a b\t\top"},
        {"pcgroupdelete", [&] { g_remoteDB.PcGroupDelete(L"VIP", m); }, L"pcgroupdelete", L"VIP\top"},
        {"pcgroupupdate", [&] { g_remoteDB.PcGroupUpdate(4, L"n", L"d", m); }, L"pcgroupupdate",
         L"4\tn\td\top"},
        {"pcgroupgetlistall", [&] { g_remoteDB.PcGroupGetListAll(groups); }, L"pcgroupgetlistall", L"op"},
        {"pcgroupget", [&] { g_remoteDB.PcGroupGet(4, group); }, L"pcgroupget", L"4"},
        {"memberaddnew: %f, the photo goes as bytes",
         [&] {
             g_remoteDB.MemberAddNew(L"acct", L"pw", 1, L"3001/01/01", L"L", L"F", L"e", L"p", L"i", 2.5f,
                                     L"Guest", L"", m);
         },
         L"memberaddnew", L"acct\tpw\t1\t3001/01/01\tL\tF\te\tp\ti\t2.500000\tGuest\t\top"},
        {"memberupdate: %.2f",
         [&] {
             g_remoteDB.MemberUpdate(5, L"acct", 0, L"3001/01/01", L"L", L"F", L"e", L"p", L"i", 2.5f,
                                     L"Guest", L"", m);
         },
         L"memberupdate", L"5\tacct\t0\t3001/01/01\tL\tF\te\tp\ti\t2.50\tGuest\t\top"},
        {"memberdelete", [&] { g_remoteDB.MemberDelete(5, m); }, L"memberdelete", L"5\top"},
        {"membergetlistall", [&] { g_remoteDB.MemberGetListAll(members); }, L"membergetlistall", L"op"},
        {"memberget", [&] { g_remoteDB.MemberGet(5, member); }, L"memberget", L"5"},
        {"membergetlistbyname", [&] { g_remoteDB.MemberGetListByName(L"bob", member); },
         L"membergetlistbyname", L"bob"},
        {"membergetlistbysearch", [&] { g_remoteDB.MemberGetListBySearch(L"b", members); },
         L"membergetlistbysearch", L"b"},
        {"membergetlistbysearchandtype",
         [&] { g_remoteDB.MemberGetListBySearchAndType(L"", L"Gold", members); },
         L"membergetlistbysearchandtype", L"\tGold"},
        {"memberchangepassword", [&] { g_remoteDB.MemberChangePassword(L"a", L"o", L"n", 1, m); },
         L"memberchangepassword", L"a\to\tn\t1\top"},
        {"membertopup: %f", [&] { g_remoteDB.MemberTopup(5, 1.5f, m); }, L"membertopup", L"5\t1.500000\top"},
        {"membergetstatus", [&] { (void)g_remoteDB.MemberGetStatus(L"bob"); }, L"membergetstatus", L"bob"},
        {"membergroupaddnew", [&] { g_remoteDB.MemberGroupAddNew(L"Gold", L"x", m); }, L"membergroupaddnew",
         L"Gold\tx\top"},
        {"membergroupupdate, empty description", [&] { g_remoteDB.MemberGroupUpdate(2, L"n", L"", m); },
         L"membergroupupdate", L"2\tn\t\top"},
        {"membergroupgetlistall without operator", [&] { g_remoteDB.MemberGroupGetListAll(groups); },
         L"membergroupgetlistall", L""},
        {"configupdate, line ends cleaned",
         [&] { g_remoteDB.ConfigUpdate(L"TimeEndMessage", L"two\r\nlines"); }, L"configupdate",
         L"TimeEndMessage\ttwo  lines\top"},
        {"configgetbykey", [&] { g_remoteDB.ConfigGetByKey(L"HideGameDisk", group); }, L"configgetbykey",
         L"HideGameDisk"},
    };
    for (const RequestCase& c : cases) {
        // Emptied for each case, so the size of 1 proves that this call sent exactly one command.
        channel_.requests.clear();
        c.call();
        ASSERT_EQ(channel_.requests.size(), 1u) << c.what;
        EXPECT_EQ(channel_.requests[0].word, c.word) << c.what;
        EXPECT_EQ(channel_.requests[0].arguments, c.arguments) << c.what;
    }
}

TEST_F(RemoteFrameTest, ResultAndMessageComeFromTheLink)
{
    // The result is passed on unchanged, negative codes included. The message is replaced for the
    // results 1, -1, -2 and -3, while at 0 the caller's own text stays.
    const struct {
        int result;
        const wchar_t* reply;
        const wchar_t* message;
    } cases[] = {
        {1, L"New pc group added successfully!", L"New pc group added successfully!"},
        {-1, L"Connect server failed.", L"Connect server failed."},
        {-2, L"Network send failed.", L"Network send failed."},
        {-3, L"Group name already exists!", L"Group name already exists!"},
        {0, L"never shown", L"untouched"},
    };
    for (const auto& c : cases) {
        channel_.result = c.result;
        channel_.replyText = c.reply;
        std::wstring message = L"untouched";
        EXPECT_EQ(g_remoteDB.PcGroupAddNew(L"VIP", L"", message), c.result);
        EXPECT_EQ(message, c.message);
    }
    // PcGetClientOnline does not pass the code on: -2 from the link comes out as -1.
    channel_.result = -2;
    EXPECT_EQ(g_remoteDB.PcGetClientOnline(L"10.0.0.1"), -1);
}

TEST_F(RemoteFrameTest, WithoutALinkNothingIsSent)
{
    SetRemoteChannel(nullptr);
    std::wstring message = L"untouched";
    // Starts with one entry, so that the check for an empty list shows it is cleared even when
    // nothing is sent.
    std::vector<PcInfo> pcs(1);
    EXPECT_EQ(g_remoteDB.MemberTopup(1, 5.0f, message), 0);
    EXPECT_EQ(g_remoteDB.PcGetListAll(pcs), 0);
    EXPECT_EQ(message, L"untouched");
    EXPECT_TRUE(pcs.empty());
    // Without a link this call gives -1, where the two calls above give 0.
    EXPECT_EQ(g_remoteDB.PcGetClientOnline(L"10.0.0.1"), -1);
    EXPECT_TRUE(channel_.requests.empty());
}

TEST_F(RemoteFrameTest, RecordLinesAreParsedAndCashiersSeeNoStaff)
{
    MemberInfo staff;
    staff.id = 1;
    staff.account = L"ADMIN";
    staff.group = L"admin";
    MemberInfo cashier = staff;
    cashier.id = 2;
    cashier.group = L"Cashier";
    MemberInfo bob = staff;
    bob.id = 3;
    bob.account = L"bob";
    bob.group = L"Member";
    // The second line has two fields where a member line needs twelve. It is skipped and the three
    // others still arrive, replacing the five entries that list starts with.
    channel_.lines = {FormatMemberInfo(staff), L"too\tfew", FormatMemberInfo(cashier), FormatMemberInfo(bob)};
    std::vector<MemberInfo> list(5);
    ASSERT_EQ(g_remoteDB.MemberGetListAll(list), 1);
    EXPECT_EQ(list.size(), 3u);
    // The operator is now a cashier, recognised here in capitals. The records with the groups
    // admin and Cashier drop out, although the channel still delivers the same lines, so the
    // filter works on the receiving side.
    channel_.group = L"CASHIER";
    ASSERT_EQ(g_remoteDB.MemberGetListBySearch(L"", list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].account, L"bob");

    // Not found: a count of 0, result 1, the record left as it was.
    channel_.lines.clear();
    PcInfo pc;
    EXPECT_EQ(g_remoteDB.PcGet(12, pc), 1);
    // Id 0 and group Default are what a fresh PcInfo holds, so result 1 alone does not prove that
    // a record was found.
    EXPECT_EQ(pc.id, 0);
    EXPECT_EQ(pc.group, L"Default");
}

TEST_F(RemoteFrameTest, PhotoBytesComeBack)
{
    channel_.photo = {1, 2, 3};
    std::vector<uint8_t> photo;
    EXPECT_EQ(g_remoteDB.MemberGetPhoto(4, photo), 1);
    EXPECT_EQ(photo, (std::vector<uint8_t>{1, 2, 3}));
    channel_.photo.clear();
    // The link answers 1 again, but without bytes the operation returns 0, so here a 1 means that
    // there is a photo.
    EXPECT_EQ(g_remoteDB.MemberGetPhoto(4, photo), 0);
    // The second call sent its request as well, so the 0 comes from the empty answer and not from
    // a call that stopped early.
    ASSERT_EQ(channel_.requests.size(), 2u);
    EXPECT_EQ(channel_.requests[0].arguments, L"4");
}

} // namespace
