/*
 * Checks the member operations against a fresh test database: login, adding, updating, deleting,
 * searching, top-ups and photos. Most tests add members and PCs through the fixture, call one
 * operation and compare both its message and the stored rows. An operation returns 1 on success
 * and 0 on refusal, and a refusal must leave the rows as they were. Several tests also place a PC
 * in a session, because a member's name, deletion and top-up all have effects there.
 */
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Md5.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/MemberPhoto.h"
#include "records/PcInfo.h"
#include "records/TopupMinutes.h"
#include "records/support/DataTestDatabase.h"

namespace {

// Adds to the shared database fixture a way to read a balance, a text of all member rows for
// before-and-after comparisons, and the path of the photo folder.
class MemberOperationsTest : public DataTestDatabase {
protected:
    // Reads the stored row anew on each call. The check is EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    static float Balance(int memberId)
    {
        MemberInfo member;
        EXPECT_EQ(g_localDB.MemberGet(memberId, member), 1);
        return member.balance;
    }

    // Every member row, photo size included.
    static std::vector<std::wstring> Members()
    {
        // The length of the photo stands for its bytes, which is enough to notice one being added
        // or removed. A null in any column would make the text of the whole row null, since ||
        // passes null on.
        return Column(
            L"SELECT member_id || ' ' || member_account || ' ' || member_group_name || ' ' || "
            L"member_balance || ' ' || member_last_name || ' ' || length(member_photo) FROM table_member "
            L"ORDER BY member_id");
    }

    std::filesystem::path PhotoFolder() const { return folder_.Path() / "Photos"; }
};

TEST_F(MemberOperationsTest, LoginChecksInOrder)
{
    // Every setup is run with an id bound, so even the one that changes nothing needs a parameter;
    // it sets the id to itself.
    constexpr SqlText kNoChange = L"UPDATE table_member SET member_id = member_id WHERE member_id = ?";
    const int bob = AddMember(L"bob", 5.0f);
    std::wstring message;
    // The password given here is not stored, so logging in with that same text later fails with
    // "Password is empty."
    ASSERT_EQ(g_localDB.MemberAddNew(L"fresh", L"ignored", 1, L"3001/01/01", L"", L"", L"", L"", L"", 9.0f,
                                     L"Member", L"", message),
              1);
    // The setups add up on the same row, so the order matters. "inactive" switches bob off, and
    // "expired" has to switch him on again for the date to be what refuses him. The impossible
    // dates 2020/13/45 and 2020/2/30 and the word "never" all count as no expiry. Of the balances,
    // 0 is refused and 0.01 is enough.
    const struct {
        const char* what;
        SqlText setup; // run with bob's id bound
        const wchar_t* account;
        const wchar_t* password;
        int result;
        const wchar_t* message;
    } cases[] = {
        {"unknown account", kNoChange, L"nobody", L"secret", 0, L"The account does not exist."},
        {"never set", kNoChange, L"fresh", L"ignored", 0, L"Password is empty."},
        {"wrong password", kNoChange, L"bob", L"wrong", 0, L"Invalid password."},
        {"allowed, any case of account", kNoChange, L"BOB", L"secret", 1, L""},
        {"upper-case digest",
         L"UPDATE table_member SET member_password = upper(member_password) WHERE member_id = ?", L"bob",
         L"secret", 1, L""},
        {"inactive", L"UPDATE table_member SET member_is_active = 0 WHERE member_id = ?", L"bob", L"secret",
         0, L"The account you entered is not active."},
        {"expired",
         L"UPDATE table_member SET member_is_active = 1, member_expire_time = '2020/1/1' WHERE member_id = ?",
         L"bob", L"secret", 0, L"The account has expired."},
        {"no date", L"UPDATE table_member SET member_expire_time = '2020/13/45' WHERE member_id = ?", L"bob",
         L"secret", 1, L""},
        {"day past the month",
         L"UPDATE table_member SET member_expire_time = '2020/2/30' WHERE member_id = ?", L"bob", L"secret",
         1, L""},
        {"never", L"UPDATE table_member SET member_expire_time = 'never' WHERE member_id = ?", L"bob",
         L"secret", 1, L""},
        {"balance 0", L"UPDATE table_member SET member_balance = 0 WHERE member_id = ?", L"bob", L"secret", 0,
         L"Your account has insufficient balance."},
        {"balance 0.01", L"UPDATE table_member SET member_balance = 0.01 WHERE member_id = ?", L"bob",
         L"secret", 1, L""},
    };
    for (const auto& c : cases) {
        ExecuteBound(g_localDB, c.setup, bob);
        // A successful login is expected to show an empty message, so the text of the case before
        // must not remain.
        message.clear();
        EXPECT_EQ(g_localDB.MemberCheckLogin(c.account, c.password, message), c.result) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST_F(MemberOperationsTest, NewAccountsStartWithoutPasswordAndStaffBalanceOne)
{
    std::wstring message;
    // The group is given in lower case and with a balance of 50, yet 1 is stored, so the staff
    // rule applies whatever the case of the name.
    ASSERT_EQ(g_localDB.MemberAddNew(L"cash", L"typed", 1, L"3001/01/01", L"L", L"F", L"e", L"p", L"i", 50.0f,
                                     L"cashier", L"", message),
              1);
    EXPECT_EQ(message, L"A new member was added successfully!");
    MemberInfo member;
    ASSERT_EQ(g_localDB.MemberGetListByName(L"CASH", member), 1);
    EXPECT_FLOAT_EQ(member.balance, 1.0f);
    // What is stored is the digest of an empty text and not of "typed"; the login test above shows
    // such an account being turned away.
    EXPECT_EQ(member.password, GetMd5Text(L""));
    EXPECT_EQ(
        g_localDB.MemberAddNew(L"Cash", L"", 1, L"", L"", L"", L"", L"", L"", 0.0f, L"Member", L"", message),
        0);
    EXPECT_EQ(message, L"The desired user name exists already!");
    // The two rows are ADMIN and "cash"; the refused "Cash" added none.
    EXPECT_EQ(g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_member"), 2);
}

TEST_F(MemberOperationsTest, DeleteRefusalsAndDelete)
{
    const int bob = AddMember(L"bob", 5.0f);
    const int ann = AddMember(L"ann", 5.0f);
    // The PC holds "Ann" while the member is "ann": the check for an account in use must match in
    // any case.
    AddPc(L"PC07", L"10.0.0.7", 2, L"Ann");
    const int admin =
        g_localDB.ExecuteScalar(L"SELECT member_id FROM table_member WHERE member_account = 'ADMIN'");
    // The three refusals come first and bob's deletion last, so the list after the loop shows that
    // just one row went.
    const struct {
        int id;
        int result;
        const wchar_t* message;
    } cases[] = {
        {999, 0, L"Get member info failed!"},
        {admin, 0, L"You cannot delete the administrator account!"},
        {ann, 0, L"This account is being been used at PC[PC07], you cannot delete it."},
        {bob, 1, L"The member was deleted successfully!"},
    };
    for (const auto& c : cases) {
        std::wstring message;
        EXPECT_EQ(g_localDB.MemberDelete(c.id, message), c.result) << c.id;
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(Column(L"SELECT member_account FROM table_member ORDER BY member_id"),
              (std::vector<std::wstring>{L"ADMIN", L"ann"}));
}

TEST_F(MemberOperationsTest, UpdateRenamesTheSessionAndLeavesTheBalance)
{
    const int bob = AddMember(L"bob", 5.0f);
    AddMember(L"ann", 5.0f);
    AddPc(L"PC01", L"10.0.0.1", 2, L"bob");
    const int admin =
        g_localDB.ExecuteScalar(L"SELECT member_id FROM table_member WHERE member_account = 'ADMIN'");
    std::wstring message;
    // Passes a balance of 99 every time, which lets the test show further down that an update does
    // not store it.
    const auto update = [&](int id, const std::wstring& account) {
        return g_localDB.MemberUpdate(id, account, 1, L"3001/01/01", L"New", L"Name", L"e", L"p", L"i", 99.0f,
                                      L"Member", L"", message);
    };
    const std::vector<std::wstring> before = Members();
    EXPECT_EQ(update(999, L"x"), 0);
    EXPECT_EQ(message, L"Member ID is invalid.");
    EXPECT_EQ(update(admin, L"ADMIN"), 0);
    EXPECT_EQ(message, L"You cannot change administrator's account.");
    // Another member's name clashes in any case, here "ANN" with "ann".
    EXPECT_EQ(update(bob, L"ANN"), 0);
    EXPECT_EQ(message, L"The desired user name exists already!");
    EXPECT_EQ(Members(), before);

    ASSERT_EQ(update(bob, L"robert"), 1);
    EXPECT_EQ(message, L"The member information was updated successfully.");
    // The PC's session follows the new name; otherwise it would point to an account that no longer
    // exists.
    EXPECT_EQ(Column(L"SELECT pc_login_account FROM table_pc"), std::vector<std::wstring>{L"robert"});
    MemberInfo member;
    ASSERT_EQ(g_localDB.MemberGet(bob, member), 1);
    EXPECT_EQ(member.account, L"robert");
    EXPECT_EQ(member.lastName, L"New");
    // The balance is still the 5 bob began with and not the 99 passed in, so money cannot be
    // changed by editing a member.
    EXPECT_FLOAT_EQ(member.balance, 5.0f);
    // The old password still works under the new name, as the rename leaves the digest alone.
    EXPECT_EQ(g_localDB.MemberCheckLogin(L"robert", L"secret", message), 1) << message;
}

TEST_F(MemberOperationsTest, PasswordChangeWithAndWithoutCheck)
{
    AddMember(L"bob", 5.0f);
    std::wstring message;
    // With 0 as the fourth argument the old password is compared, so a wrong one is refused.
    EXPECT_EQ(g_localDB.MemberChangePassword(L"bob", L"wrong", L"new", 0, message), 0);
    EXPECT_EQ(message, L"Old password does not match.");
    // The 1 stands for a change without that comparison, but the account must exist all the same.
    EXPECT_EQ(g_localDB.MemberChangePassword(L"nobody", L"", L"new", 1, message), 0);
    EXPECT_EQ(message, L"The account does not exist.");
    ASSERT_EQ(g_localDB.MemberChangePassword(L"BOB", L"secret", L"new", 0, message), 1);
    EXPECT_EQ(message, L"The password was changed successfully.");
    EXPECT_EQ(g_localDB.MemberCheckLogin(L"bob", L"new", message), 1) << message;
}

TEST_F(MemberOperationsTest, ListsSearchWithBoundPatternsInGroupOrder)
{
    AddMember(L"zed", 1.0f, L"Member");
    AddMember(L"amy", 1.0f, L"Member");
    AddMember(L"o'neil", 1.0f, L"Guest");
    std::vector<MemberInfo> list;
    // Captures the list by reference, so each call gives the names from the latest search.
    const auto accounts = [&] {
        std::vector<std::wstring> names;
        for (const MemberInfo& member : list) {
            names.push_back(member.account);
        }
        return names;
    };
    ASSERT_EQ(g_localDB.MemberGetListAll(list), 1);
    // The order is by group name and then by account: Admin, Guest, Member, and within Member amy
    // before zed although zed was added first.
    EXPECT_EQ(accounts(), (std::vector<std::wstring>{L"ADMIN", L"o'neil", L"amy", L"zed"}));
    ASSERT_EQ(g_localDB.MemberGetListBySearch(L"'", list), 1);
    EXPECT_EQ(accounts(), std::vector<std::wstring>{L"o'neil"});
    // The text is bound as a value, so it is searched for literally: the call succeeds and finds
    // nobody, where SQL built from it would have matched every row.
    ASSERT_EQ(g_localDB.MemberGetListBySearch(L"' OR 1=1 --", list), 1);
    EXPECT_TRUE(list.empty());
    // This search also looks at the group name, which is why "guest" finds o'neil.
    ASSERT_EQ(g_localDB.MemberGetListBySearch(L"guest", list), 1);
    EXPECT_EQ(accounts(), std::vector<std::wstring>{L"o'neil"});
    ASSERT_EQ(g_localDB.MemberGetListBySearchAndType(L"guest", L"", list), 1);
    EXPECT_TRUE(list.empty()); // the group is no search field here
    // An empty search text matches everyone, so the group alone picks the rows.
    ASSERT_EQ(g_localDB.MemberGetListBySearchAndType(L"", L"Member", list), 1);
    EXPECT_EQ(accounts(), (std::vector<std::wstring>{L"amy", L"zed"}));
    ASSERT_EQ(g_localDB.MemberGetListBySearchAndType(L"z", L"Member", list), 1);
    EXPECT_EQ(accounts(), std::vector<std::wstring>{L"zed"});
}

// Two threads add 500 times 1 to the same balance. If a top-up read the balance and wrote it back
// in separate steps, some additions could be lost and the sum would fall short of 1000.
TEST_F(MemberOperationsTest, ConcurrentTopupsAllCount)
{
    const int bob = AddMember(L"bob", 0.0f);
    const auto topUp = [bob] {
        for (int i = 0; i < 500; ++i) {
            std::wstring message;
            EXPECT_EQ(g_localDB.MemberTopup(bob, 1.0f, message), 1);
        }
    };
    std::thread first(topUp);
    std::thread second(topUp);
    // Both threads must have ended before the balance is read, and a thread object destroyed
    // without a join would end the program.
    first.join();
    second.join();
    EXPECT_FLOAT_EQ(Balance(bob), 1000.0f);
}

TEST_F(MemberOperationsTest, TopupRefusalsAndStaff)
{
    const int admin =
        g_localDB.ExecuteScalar(L"SELECT member_id FROM table_member WHERE member_account = 'ADMIN'");
    std::wstring message;
    EXPECT_EQ(g_localDB.MemberTopup(999, 5.0f, message), 0);
    EXPECT_EQ(message, L"Invalid member! Please select a member first.");
    EXPECT_EQ(g_localDB.MemberTopup(admin, 5.0f, message), 1);
    EXPECT_EQ(message, L"Account Top-up was successful.");
    // The top-up of 5 reports success, yet the balance reads 1, the same fixed value a new cashier
    // gets.
    EXPECT_FLOAT_EQ(Balance(admin), 1.0f);
}

// Stands in for the price calculation with easy numbers: 10 minutes for each unit paid by the
// group Member, and -1 for any other group.
int FixedMinutes(CppSQLite3DB&, const PcInfo&, const std::wstring& group, float amount)
{
    return group == L"Member" ? static_cast<int>(amount * 10.0f) : -1;
}

TEST_F(MemberOperationsTest, TopupLengthensOnlyAMemberSession)
{
    const int bob = AddMember(L"bob", 1.0f);
    const int ann = AddMember(L"ann", 1.0f);
    // The two PCs differ in their state, 2 and 5, and only the first counts as a member session
    // that a top-up lengthens. Its "BOB" also shows that the account is matched in any case.
    const int inSession = AddPc(L"PC01", L"10.0.0.1", 2, L"BOB");
    const int openTime = AddPc(L"PC02", L"10.0.0.2", 5, L"ann");
    // Gives both PCs the same planned end, 1000, so any shift can be read off directly.
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_disconn_time = 1000");
    // The function is shared by the whole process, so it has to be cleared again below. The calls
    // in between use EXPECT, so that a failure still reaches that line.
    SetTopupMinutesFunction(FixedMinutes);
    std::wstring message;
    EXPECT_EQ(g_localDB.MemberTopup(bob, 3.0f, message), 1);
    EXPECT_EQ(g_localDB.MemberTopup(bob, -2.0f, message), 1); // a charge: the planned end stays
    EXPECT_EQ(g_localDB.MemberTopup(ann, 3.0f, message), 1);
    SetTopupMinutesFunction(nullptr);
    PcInfo pc;
    ASSERT_EQ(g_localDB.PcGet(inSession, pc), 1);
    // The top-up of 3 gives 30 minutes, so 1800 seconds are added and the end moves from 1000 to
    // 2800. The charge of 2 did not shorten it.
    EXPECT_EQ(pc.disconnTime, 1000 + 30 * 60);
    ASSERT_EQ(g_localDB.PcGet(openTime, pc), 1);
    EXPECT_EQ(pc.disconnTime, 1000);
    // The balance takes both amounts: 1 + 3 - 2 = 2.
    EXPECT_FLOAT_EQ(Balance(bob), 2.0f);
}

TEST_F(MemberOperationsTest, StatusCountsSessionsOfTheAccount)
{
    AddPc(L"PC01", L"10.0.0.1", 2, L"bob");
    AddPc(L"PC02", L"10.0.0.2", 4, L"Bob");
    AddPc(L"PC03", L"10.0.0.3", 1, L"bob");
    // The PCs in states 2 and 4 count, in either spelling of the name; the one in state 1 does
    // not, although it still holds the account.
    EXPECT_EQ(g_localDB.MemberGetStatus(L"bob"), 2);
    EXPECT_EQ(g_localDB.MemberGetStatus(L"ann"), 0);
}

TEST_F(MemberOperationsTest, PhotoIsReadOnlyFromThePhotoFolder)
{
    std::filesystem::create_directories(PhotoFolder());
    WriteBytes(PhotoFolder() / "bob.png", {1, 2, 3});
    WriteBytes(folder_.Path() / "outside.png", {9, 9});
    // The link has a plain name inside the folder but leads outside it, so a check of the name
    // alone would let it through.
    std::filesystem::create_symlink(folder_.Path() / "outside.png", PhotoFolder() / "link.png");
    const int bob = AddMember(L"bob", 1.0f);
    const std::vector<std::wstring> before = Members();
    const std::wstring outside = (folder_.Path() / "outside.png").wstring();
    // Any path that is more than a bare file name is refused: an absolute one, one with a slash or
    // a backslash, and "..". Even "Photos/bob.png", which seems to name the real photo, is not
    // accepted.
    for (const std::wstring& path :
         {outside, std::wstring(L"../outside.png"), std::wstring(L"Photos/bob.png"), std::wstring(L".."),
          std::wstring(L"sub\\bob.png")}) {
        std::wstring message;
        EXPECT_EQ(g_localDB.MemberAddNew(L"eve", L"", 1, L"", L"", L"", L"", L"", L"", 0.0f, L"Guest", path,
                                         message),
                  0)
            << path;
        EXPECT_EQ(message, kPhotoNameRefused);
        EXPECT_EQ(g_localDB.MemberUpdate(bob, L"bob", 1, L"", L"X", L"", L"", L"", L"", 0.0f, L"Guest", path,
                                         message),
                  0)
            << path;
        EXPECT_EQ(message, kPhotoNameRefused);
    }
    // No "eve" was added and bob did not get the last name "X", so the refusal comes before
    // anything is written.
    EXPECT_EQ(Members(), before);

    std::wstring message;
    std::vector<uint8_t> photo;
    // A link out of the folder and a missing file give no photo.
    ASSERT_EQ(g_localDB.MemberUpdate(bob, L"bob", 1, L"", L"L", L"", L"", L"", L"", 0.0f, L"Member",
                                     L"link.png", message),
              1);
    // The update with the link succeeded, but it stored no photo, so there is none to read.
    EXPECT_EQ(g_localDB.MemberGetPhotoData(bob, photo, message), 0);
    // The name "eve" is still free, as each earlier attempt to add it was refused. A missing file
    // does not stop the member from being added.
    ASSERT_EQ(g_localDB.MemberAddNew(L"eve", L"", 1, L"", L"", L"", L"", L"", L"", 0.0f, L"Guest",
                                     L"missing.png", message),
              1);
    ASSERT_EQ(g_localDB.MemberUpdate(bob, L"bob", 1, L"", L"L", L"", L"", L"", L"", 0.0f, L"Member",
                                     L"bob.png", message),
              1);
    ASSERT_EQ(g_localDB.MemberGetPhotoData(bob, photo, message), 1);
    EXPECT_EQ(photo, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(MemberOperationsTest, PhotoBytesAreStoredForKnownMembersOnly)
{
    const int bob = AddMember(L"bob", 1.0f);
    std::wstring message;
    // An empty photo is refused even for a known member, so this call cannot be used to clear one.
    EXPECT_EQ(g_localDB.MemberUpdatePhoto(bob, {}, message), 0);
    EXPECT_EQ(message, L"Data error.");
    EXPECT_EQ(g_localDB.MemberUpdatePhoto(999, {7}, message), 0);
    EXPECT_EQ(message, L"Member ID is invalid.");
    // The zero in the middle shows that the bytes are stored by their length and not cut off like
    // text.
    ASSERT_EQ(g_localDB.MemberUpdatePhoto(bob, {7, 0, 8}, message), 1);
    std::vector<uint8_t> photo;
    ASSERT_EQ(g_localDB.MemberGetPhotoData(bob, photo, message), 1);
    EXPECT_EQ(photo, (std::vector<uint8_t>{7, 0, 8}));
}

} // namespace
