// The session dialogs driven by control id against the built server program run in service
// mode on loopback, with café PCs registered from their own addresses: what each dialog shows,
// and what the service books for what the operator confirmed.
#include "console/session/DlgCheckOut.h"
#include "console/session/DlgStartLimitSession.h"
#include "console/session/DlgStartSession.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PcDialogTest.h"
#include "billing/TariffOperations.h"
#include "faults/support/ServiceProcess.h"
#include "platform/WindowMessages.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

// Puts a PC into a known state, opens a dialog on it, works the controls through ui::seam and the
// click helpers, then compares the dialog's texts with the PC state from Pc and the rows from
// Booked. ClickExpectingBox yields the text of the message box a click raised, so refusals and
// confirmations are checked by their wording. A check-out needs a fixed order: the session must be
// running, and aged where its cost matters, before PrepareCheckOut fills the CheckOutSession that
// CDlgCheckOut is built from. Booked rows accumulate during a test, so the tests look at the last
// rows or step over the operator's own login.
class SessionDialogs : public PcDialogTest {
protected:
    // Reads column 0 of the member list and sorts the names, so the expectations do not depend on
    // the row order of the control. The sort goes by character value, which puts capitals before
    // small letters: ADMIN comes before boss.
    static std::vector<std::wstring> Accounts(const ui::Dialog& dialog)
    {
        const auto& list = dialog.Control<ui::ListView>(CDlgStartSession::kMembers);
        std::vector<std::wstring> accounts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            accounts.push_back(list.GetItemText(row, 0));
        std::sort(accounts.begin(), accounts.end());
        return accounts;
    }
};

// The six members differ in group, balance and the optional last argument of AddMember, and
// between them cover who is listed in which mode. cash, in the cashier group, and dave, added with
// a last argument of 0, must appear in neither list.
TEST_F(SessionDialogs, StartSessionListsTheMembersOfItsModeAndStartsTheChosenOnesSession)
{
    const int pc = AddPc(21);
    AddMember(L"bob", L"Member", 10.0f);
    AddMember(L"carol", L"Member", 0.0f);
    AddMember(L"gina", L"Guest", 2.0f);
    AddMember(L"cash", L"cashier", 5.0f);
    AddMember(L"dave", L"Member", 5.0f, 0);
    AddMember(L"boss", L"ADMIN", 0.0f);

    {
        // The second argument selects the mode. ADMIN is expected although this test never adds
        // it, so that account is already there when the test starts.
        CDlgStartSession adminMode(pc, true);
        Open(adminMode);
        EXPECT_EQ(Accounts(adminMode), (std::vector<std::wstring>{L"ADMIN", L"boss"}));
        adminMode.DestroyWindow();
    }
    CDlgStartSession dialog(pc, false);
    Open(dialog);
    EXPECT_EQ(Accounts(dialog), (std::vector<std::wstring>{L"bob", L"carol", L"gina"}));
    const auto& list = dialog.Control<ui::ListView>(CDlgStartSession::kMembers);
    EXPECT_EQ(list.GetColumnCount(), 10);
    const int bob = RowNamed(dialog, CDlgStartSession::kMembers, L"bob");
    EXPECT_EQ(list.GetItemText(bob, 1), L"Enable");
    EXPECT_EQ(list.GetItemText(bob, 3), L"10.00");

    // No row has been chosen yet, so OK must stop at the missing selection.
    EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Please select a member first.");
    // carol is listed although her balance is 0.00. The balance is only checked on OK, and the
    // dialog stays open for another choice.
    ui::seam::ChooseItem(dialog, CDlgStartSession::kMembers,
                         RowNamed(dialog, CDlgStartSession::kMembers, L"carol"));
    EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Your account has insufficient balance.");

    // The list follows the service: a deleted member leaves it at the next tick, the chosen
    // row stays chosen.
    ui::seam::ChooseItem(dialog, CDlgStartSession::kMembers,
                         RowNamed(dialog, CDlgStartSession::kMembers, L"bob"));
    // gina is deleted straight through g_remoteDB, behind the dialog's back. Sending WM_TIMER by
    // hand then runs the refresh at once, without waiting for the real timer.
    MemberInfo gina;
    ASSERT_EQ(g_remoteDB.MemberGetListByName(L"gina", gina), 1);
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberDelete(gina.id, message), 1) << platform::ToUtf8(message);
    dialog.SendMessage(ui::WM_TIMER, CDlgStartSession::kRefreshTimer);
    EXPECT_EQ(Accounts(dialog), (std::vector<std::wstring>{L"bob", L"carol"}));
    // bob's row is looked up again instead of reusing the index from before the refresh, because a
    // changed list may have moved him.
    ASSERT_EQ(list.GetSelectedRows(), std::vector<int>{RowNamed(dialog, CDlgStartSession::kMembers, L"bob")});
    ui::seam::SaveScreenshot(dialog, "dialog-start-session");

    EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Session was started successfully.");
    EXPECT_FALSE(dialog.IsWindow());
    const PcInfo started = Pc(pc);
    EXPECT_EQ(started.status, PC_STATUS_MEMBER_SESSION);
    EXPECT_EQ(started.loginAccount, L"bob");
    // Only the newest LOGIN row is compared, since the operator's login is booked under the same
    // name.
    const std::vector<BookedRow> logins = Booked(L"LOGIN");
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(logins.back().account, L"bob");
    EXPECT_EQ(logins.back().pcName, L"PC-21");

    // The PC is taken now: the service's refusal is shown and the dialog stays.
    CDlgStartSession again(pc, false);
    Open(again);
    ui::seam::ChooseItem(again, CDlgStartSession::kMembers,
                         RowNamed(again, CDlgStartSession::kMembers, L"carol"));
    // erin joins after the dialog has opened and can only be chosen once the tick has brought her
    // in. Her 3.00 gets her past the balance check that stops carol, so the refusal that follows
    // is about the PC and not about money.
    AddMember(L"erin", L"Member", 3.0f);
    again.SendMessage(ui::WM_TIMER, CDlgStartSession::kRefreshTimer);
    ui::seam::ChooseItem(again, CDlgStartSession::kMembers,
                         RowNamed(again, CDlgStartSession::kMembers, L"erin"));
    EXPECT_EQ(ClickExpectingBox(again, ui::IDOK), L"This PC is locked using another account.");
    EXPECT_TRUE(again.IsWindow());
    EXPECT_EQ(Pc(pc).loginAccount, L"bob");
    again.DestroyWindow();
}

// The amount given is per PC: 5.00 for three PCs makes 15.00 to pay. Money handed over above that
// is shown as the return and must not end up in any session.
TEST_F(SessionDialogs, MoneyLimitForEachPcIsDueInAllAndWhatIsOverIsGivenBack)
{
    const std::vector<int> pcs{AddPc(21), AddPc(22), AddPc(23)};
    CDlgStartLimitSession dialog(pcs, 0, 5.0f, PC_STATUS_MONEY_LIMIT, false);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kCost), L"5.00");
    EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kCount), L"3");
    EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kToPay), L"15.00");
    EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kPcName), L"PC-21");
    EXPECT_FALSE(Enabled(dialog, ui::IDOK));
    struct Case {
        const wchar_t* paid;
        bool payable;
        const wchar_t* returned;
    };
    // The cases sit around the 15.00 due: one cent short, a negative sum whose size alone would be
    // enough, text that is no number, the exact sum, and 5.00 too much. While the sum is not
    // payable the return stays at 0.00 instead of going negative. The order matters, because the
    // last case leaves 20 in the field and OK enabled for the click after the loop.
    for (const Case& c :
         {Case{L"14.99", false, L"0.00"}, Case{L"-20", false, L"0.00"}, Case{L"abc", false, L"0.00"},
          Case{L"15", true, L"0.00"}, Case{L"20", true, L"5.00"}}) {
        SCOPED_TRACE(c.paid);
        ui::seam::TypeInto(dialog, CDlgStartLimitSession::kPaid, c.paid);
        EXPECT_EQ(Enabled(dialog, ui::IDOK), c.payable);
        EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kReturnCharge), c.returned);
    }
    ui::seam::SaveScreenshot(dialog, "dialog-start-limit-session");
    ClickExpectingNoBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(Moneys(Booked(L"LOGIN")).size(), 4u); // the operator's own login first
    // Each PC gets its own row with its own 5.00, not the 15.00 due or the 20.00 handed over. The
    // comparison starts at the second entry to step over the operator's login.
    const std::vector<std::wstring> moneys = Moneys(Booked(L"LOGIN"));
    EXPECT_EQ(std::vector<std::wstring>(moneys.begin() + 1, moneys.end()),
              (std::vector<std::wstring>{L"PC-21 5.00", L"PC-22 5.00", L"PC-23 5.00"}));
    for (const int pc : pcs) {
        EXPECT_EQ(Pc(pc).status, PC_STATUS_MONEY_LIMIT);
        EXPECT_EQ(MoneyText(Pc(pc).balance), L"5.00");
    }
}

// With the last constructor argument true, the sum paid sets the cost instead of the other way
// round. 10.00 over three PCs is 3.33 each, which leaves one cent over; the last PC takes it, so
// 3.33 + 3.33 + 3.34 is again 10.00.
TEST_F(SessionDialogs, PrepaidSumIsSharedToTheCentAndARefusedPcIsNamedWithItsMoney)
{
    const std::vector<int> pcs{AddPc(21), AddPc(22), AddPc(23)};
    {
        CDlgStartLimitSession dialog(pcs, 0, 0.0f, PC_STATUS_MONEY_LIMIT, true);
        Open(dialog);
        // No cost was given and nothing has been paid, so there is nothing to share out yet and OK
        // stays disabled.
        EXPECT_FALSE(Enabled(dialog, ui::IDOK));
        ui::seam::TypeInto(dialog, CDlgStartLimitSession::kPaid, L"10");
        EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kCost), L"3.33");
        EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kToPay), L"10.00");
        ClickExpectingNoBox(dialog, ui::IDOK);
    }
    std::vector<std::wstring> moneys = Moneys(Booked(L"LOGIN"));
    EXPECT_EQ(std::vector<std::wstring>(moneys.end() - 3, moneys.end()),
              (std::vector<std::wstring>{L"PC-21 3.33", L"PC-22 3.33", L"PC-23 3.34"}));

    // A member's session on the second of three free PCs: the two others start, the second is
    // named with what the customer gets back for it.
    const std::vector<int> more{AddPc(24), AddPc(25), AddPc(26)};
    AddMember(L"bob", L"Member", 10.0f);
    // The member session must be running before OK is clicked, as it is what makes the service
    // refuse PC-25.
    StartMemberSession(more[1], L"bob");
    CDlgStartLimitSession dialog(more, 0, 0.0f, PC_STATUS_MONEY_LIMIT, true);
    Open(dialog);
    ui::seam::TypeInto(dialog, CDlgStartLimitSession::kPaid, L"10");
    // Only the start and the end of the summary are compared; the reason for the refusal stands
    // between them and is left open.
    const std::wstring summary = ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_TRUE(summary.starts_with(L"Started 2 of 3 PCs.\nPC-25: ")) << platform::ToUtf8(summary);
    EXPECT_TRUE(summary.ends_with(L" Give back 3.33.")) << platform::ToUtf8(summary);
    EXPECT_FALSE(dialog.IsWindow());
    moneys = Moneys(Booked(L"LOGIN"));
    // The shares stay as they were dealt out by position: the refused PC's 3.33 goes back to the
    // customer and is not spread over the others, and PC-26 still carries the odd cent. 3.33 +
    // 3.34 started and 3.33 returned make up the 10.00.
    EXPECT_EQ(std::vector<std::wstring>(moneys.end() - 2, moneys.end()),
              (std::vector<std::wstring>{L"PC-24 3.33", L"PC-26 3.34"}));
    EXPECT_EQ(Pc(more[1]).status, PC_STATUS_MEMBER_SESSION);
}

TEST_F(SessionDialogs, TimeLimitCostsWhatTheTariffAsksForTheMinutes)
{
    const std::vector<int> pcs{AddPc(21), AddPc(22)};
    // The expected price is asked from the tariff rather than written down, so the test holds for
    // whatever tariff is set up. A price of zero would let the comparisons below pass without
    // proving anything, hence the assertion.
    const float perPc = PcGetCost(g_remoteDB, pcs.front(), 60, 0);
    ASSERT_GT(perPc, 0.0f);
    CDlgStartLimitSession dialog(pcs, 60, 0.0f, PC_STATUS_TIME_LIMIT, false);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kCost), MoneyText(perPc));
    EXPECT_EQ(Text(dialog, CDlgStartLimitSession::kToPay), MoneyText(2 * perPc));
    ui::seam::TypeInto(dialog, CDlgStartLimitSession::kPaid, MoneyText(2 * perPc));
    ClickExpectingNoBox(dialog, ui::IDOK);
    for (const int pc : pcs) {
        EXPECT_EQ(Pc(pc).status, PC_STATUS_TIME_LIMIT);
        EXPECT_GT(Pc(pc).disconnTime, Pc(pc).connTime);
    }
    const std::vector<BookedRow> logins = Booked(L"LOGIN");
    EXPECT_EQ(logins.back().description, L"Start time limit session with 60 minutes.");
}

// The cost of an open time session keeps growing while the dialog is open. The rule tested here is
// that the operator is never charging a sum that was not on the screen: a changed cost is shown
// first, and only the next OK books it.
TEST_F(SessionDialogs, OpenTimeCheckOutChargesTheCostTheDialogShowedLast)
{
    const int pc = AddPc(21);
    StartOpenTime(pc);
    AgeSession(pc, 120);
    CheckOutSession session;
    std::wstring message;
    ASSERT_EQ(PrepareCheckOut(pc, session, message), 1) << platform::ToUtf8(message);
    EXPECT_EQ(session.mode, CheckOutMode::OpenTime);
    EXPECT_TRUE(session.discountAllowed);
    // The cost must be above zero, or paying 0 further down would be enough and the refusal would
    // not appear.
    ASSERT_GT(session.cost, 0.0f);

    CDlgCheckOut dialog(session);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kPcName), L"PC-21");
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kCost), MoneyText(session.cost));
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kPrePaidLabel), L"Paid");
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kChange), L"");
    EXPECT_TRUE(Shown(dialog, CDlgCheckOut::kDiscountPay));
    EXPECT_FALSE(Shown(dialog, CDlgCheckOut::kRealPay));
    // Nothing has been paid in advance for open time, so the field must accept typing. For a
    // session paid beforehand the same field is read-only.
    EXPECT_FALSE(dialog.Control<ui::Edit>(CDlgCheckOut::kPrePaid).GetStyle() & ui::ES_READONLY);

    ui::seam::TypeInto(dialog, CDlgCheckOut::kPrePaid, L"0");
    EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), L"Paid is not enough!");
    // A negative sum is rejected as invalid money, with a different text from a valid sum that is
    // too small.
    ui::seam::TypeInto(dialog, CDlgCheckOut::kPrePaid, L"-100");
    EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), kInvalidMoneyText);
    ui::seam::TypeInto(dialog, CDlgCheckOut::kPrePaid, L"100");
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kChange), MoneyText(100.0f - session.cost));
    ui::seam::SaveScreenshot(dialog, "dialog-check-out-open-time");

    // Left open for ten minutes more: OK shows the new cost first and charges nothing yet.
    AgeSession(pc, 600);
    const std::wstring changed = ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_TRUE(changed.starts_with(L"The cost has changed from " + MoneyText(session.cost)))
        << platform::ToUtf8(changed);
    ASSERT_TRUE(dialog.IsWindow());
    // Read after the first OK, this is the cost the operator has now seen. The row booked by the
    // second OK is compared with it and not with session.cost, which still holds the earlier cost.
    const std::wstring shownCost = Text(dialog, CDlgCheckOut::kCost);
    EXPECT_NE(shownCost, MoneyText(session.cost));
    EXPECT_EQ(Pc(pc).status, PC_STATUS_OPEN_TIME);
    EXPECT_TRUE(Booked(L"CHANGE").empty());

    ClickExpectingNoBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    const std::vector<BookedRow> changes = Booked(L"CHANGE");
    // Exactly one row also shows that the first OK left nothing behind.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(MoneyText(changes.front().money), shownCost);
    EXPECT_EQ(Pc(pc).status, PC_STATUS_AVAILABLE);
}

TEST_F(SessionDialogs, DiscountPayAsksForANoteAndBooksTheRealPayWithTheNoteCleaned)
{
    const int pc = AddPc(21);
    RemoteArguments arguments;
    // The session is started by sending the command directly, without the start dialog, with a
    // money limit of 5.00. That sum is what the check-out later shows as Pre-paid.
    Send(L"opentime", arguments.Operator().Int(pc).Int(0).Money(5.0f).Int(PC_STATUS_MONEY_LIMIT));
    CheckOutSession session;
    std::wstring message;
    ASSERT_EQ(PrepareCheckOut(pc, session, message), 1);
    EXPECT_EQ(session.mode, CheckOutMode::Plain);
    CDlgCheckOut dialog(session);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kPrePaidLabel), L"Pre-paid");
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kPrePaid), L"5.00");
    EXPECT_TRUE(dialog.Control<ui::Edit>(CDlgCheckOut::kPrePaid).GetStyle() & ui::ES_READONLY);
    ui::seam::Click(dialog, CDlgCheckOut::kDiscountPay);
    EXPECT_TRUE(Shown(dialog, CDlgCheckOut::kRealPay));
    EXPECT_TRUE(Shown(dialog, CDlgCheckOut::kDiscountNote));
    // The change is now counted from the real pay: 5.00 paid in advance less 4.50 gives 0.50.
    ui::seam::TypeInto(dialog, CDlgCheckOut::kRealPay, L"4.5");
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kChange), L"0.50");
    // Answering No to the question about the missing note must leave the dialog open and book
    // nothing, so that a note can still be entered.
    EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK, ui::IDNO),
              L"You are using discount pay without a discount note! Are you sure to continue?");
    ASSERT_TRUE(dialog.IsWindow());
    EXPECT_TRUE(Booked(L"CHANGE").empty());
    // The tab, the carriage return and the line feed each become one space, which is why the
    // booked note has two spaces between bus and regular.
    ui::seam::TypeInto(dialog, CDlgCheckOut::kDiscountNote, L"late\tbus\r\nregular");
    ui::seam::SaveScreenshot(dialog, "dialog-check-out-discount");
    ClickExpectingNoBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    const std::vector<BookedRow> changes = Booked(L"CHANGE");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(changes.front().description.find(L"Real Pay 4.50"), std::wstring::npos)
        << platform::ToUtf8(changes.front().description);
    EXPECT_NE(changes.front().description.find(L"Discount Note: late bus  regular."), std::wstring::npos)
        << platform::ToUtf8(changes.front().description);
}

// A member pays from the balance, so there is no change to hand out and no discount to offer. The
// controls for both must be hidden, not just empty.
TEST_F(SessionDialogs, MemberCheckOutShowsTheBalanceWithoutChange)
{
    const int pc = AddPc(21);
    AddMember(L"bob", L"Member", 10.0f);
    StartMemberSession(pc, L"bob");
    AgeSession(pc, 90); // the cost stays for the half minute to the next started one
    CheckOutSession session;
    std::wstring message;
    ASSERT_EQ(PrepareCheckOut(pc, session, message), 1);
    EXPECT_EQ(session.mode, CheckOutMode::Member);
    EXPECT_FALSE(session.discountAllowed);
    CDlgCheckOut dialog(session);
    Open(dialog);
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kPrePaidLabel), L"Balance");
    EXPECT_EQ(Text(dialog, CDlgCheckOut::kUserName), L"bob");
    for (const int hidden : {CDlgCheckOut::kChange, CDlgCheckOut::kChangeLabel, CDlgCheckOut::kDiscountPay,
                             CDlgCheckOut::kRealPay, CDlgCheckOut::kDiscountNote}) {
        EXPECT_FALSE(Shown(dialog, hidden)) << hidden;
    }
    ui::seam::SaveScreenshot(dialog, "dialog-check-out-member");
    ClickExpectingNoBox(dialog, ui::IDOK);
    EXPECT_EQ(Pc(pc).status, PC_STATUS_AVAILABLE);

    // A PC that has gone from the service is named so, and nothing is prepared.
    std::wstring gone;
    // No PC has this id. The call reports it by returning 0 and filling the message, where the
    // successful calls above return 1.
    EXPECT_EQ(PrepareCheckOut(9999, session, gone), 0);
    EXPECT_EQ(gone, kNoClientText);
}

} // namespace
