// The bonus and move dialogs driven by control id against the built server program run in
// service mode on loopback, with café PCs registered from their own addresses.
#include "console/session/DlgBonusTime.h"
#include "console/session/DlgMoveClient.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PcDialogTest.h"
#include "billing/support/EmulatedPc.h"
#include "faults/support/ServiceProcess.h"
#include "platform/WindowMessages.h"
#include "platform/ui/ListView.h"

namespace {

// The tests register PCs by host number with AddPc, start sessions through the service, and drive
// the two dialogs on the returned ids. Results are checked outside the dialog, in the PC's record
// through Pc and in the event log through Booked, so a dialog that merely looks right does not
// pass. MakeAvailable writes straight into the folder's database, so it has to run before the
// dialog that should see the new status is opened.
class BonusAndMove : public PcDialogTest {
protected:
    // A PC whose client has registered: free and ready for a session.
    void MakeAvailable(int pcId)
    {
        FolderDatabase db = Database();
        (void)ExecuteBound(db.Db(), L"UPDATE table_pc SET pc_status = 1 WHERE pc_id = ?", pcId);
    }
    // The rows of the candidate list: "name status group address", in list order.
    static std::vector<std::wstring> Rows(const CDlgMoveClient& dialog)
    {
        const auto& list = dialog.Control<ui::ListView>(CDlgMoveClient::kCandidates);
        std::vector<std::wstring> rows;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            std::wstring text;
            // The separator is added from the second column on, so the text does not begin with a
            // space.
            for (int column = 0; column < list.GetColumnCount(); ++column)
                text += (column ? L" " : L"") + list.GetItemText(row, column);
            rows.push_back(text);
        }
        return rows;
    }
};

TEST_F(BonusAndMove, BonusMinutesAreCheckedBeforeAnythingIsSent)
{
    const int pc = AddPc(21);
    StartOpenTime(pc);
    CDlgBonusTime dialog({pc});
    Open(dialog);
    // The defaults matter to the tests below: 10 minutes, the internet breakdown chosen, and the
    // free reason locked until Other is chosen.
    EXPECT_EQ(dialog.Control<ui::Edit>(CDlgBonusTime::kMinutes).GetWindowText(), L"10");
    EXPECT_TRUE(dialog.Control<ui::Button>(CDlgBonusTime::kInternetBreakdown).GetCheck());
    EXPECT_FALSE(Enabled(dialog, CDlgBonusTime::kOtherReason));
    struct Case {
        const wchar_t* minutes;
        const wchar_t* message;
    };
    // Zero and negative numbers have a message of their own, ahead of the range message. "1O" ends
    // in a letter, 10081 is one above the limit, and 99999999999 does not fit a 32-bit int and so
    // counts as no integer at all.
    for (const Case& c : {Case{L"0", L"Ineffective bonus time."}, Case{L"-5", L"Ineffective bonus time."},
                          Case{L"1O", L"Please enter an integer."}, Case{L"", L"Please enter an integer."},
                          Case{L"2.5", L"Please enter an integer."},
                          Case{L"10081", L"Please enter an integer between 1 and 10080."},
                          Case{L"99999999999", L"Please enter an integer."}}) {
        SCOPED_TRACE(c.minutes);
        ui::seam::TypeInto(dialog, CDlgBonusTime::kMinutes, c.minutes);
        // A refused value leaves the dialog open, so one dialog serves all the cases in turn.
        EXPECT_EQ(ClickExpectingBox(dialog, ui::IDOK), c.message);
        EXPECT_TRUE(dialog.IsWindow());
    }
    EXPECT_TRUE(Booked(L"ADDBONUS").empty());
    EXPECT_EQ(Pc(pc).bonus, 0);
    dialog.DestroyWindow();
}

TEST_F(BonusAndMove, BonusGoesToEveryPcWithTheChosenReasonAndARefusedPcIsNamed)
{
    const std::vector<int> pcs{AddPc(21), AddPc(22)};
    for (const int pc : pcs)
        StartOpenTime(pc);
    {
        CDlgBonusTime dialog(pcs);
        Open(dialog);
        ui::seam::Click(dialog, CDlgBonusTime::kOther);
        ASSERT_TRUE(Enabled(dialog, CDlgBonusTime::kOtherReason));
        // This text stays in the field when the reason is switched back, and the booked
        // descriptions below must show the internet breakdown instead.
        ui::seam::TypeInto(dialog, CDlgBonusTime::kOtherReason, L"not sent");
        ui::seam::Click(dialog, CDlgBonusTime::kInternetBreakdown);
        EXPECT_FALSE(Enabled(dialog, CDlgBonusTime::kOtherReason));
        ui::seam::TypeInto(dialog, CDlgBonusTime::kMinutes, L"15");
        // When every PC accepts, the dialog closes without a message.
        ClickExpectingNoBox(dialog, ui::IDOK);
        EXPECT_FALSE(dialog.IsWindow());
    }
    std::vector<BookedRow> bonuses = Booked(L"ADDBONUS");
    ASSERT_EQ(bonuses.size(), 2u);
    // Only the beginning is compared here; the operator who follows "By " is checked in full
    // further down.
    for (const BookedRow& row : bonuses)
        EXPECT_TRUE(row.description.starts_with(L"Bonus time: 15 min. Reason:Internet breakdown.. By "))
            << platform::ToUtf8(row.description);
    for (const int pc : pcs)
        EXPECT_EQ(Pc(pc).bonus, 15);

    // A pasted TAB or line break in the free reason cannot shift the operator's field; a PC
    // that has gone is named once the others have their bonus.
    CDlgBonusTime dialog({pcs[0], 9999});
    Open(dialog);
    ui::seam::Click(dialog, CDlgBonusTime::kOther);
    // The tab, the carriage return and the line feed each become one space, so the description
    // booked below has one space after "power" and two after "cut".
    ui::seam::TypeInto(dialog, CDlgBonusTime::kOtherReason, L"power\tcut\r\nagain");
    ui::seam::TypeInto(dialog, CDlgBonusTime::kMinutes, L"5");
    ui::seam::SaveScreenshot(dialog, "dialog-bonus-time");
    // One box sums up both PCs. Only its beginning is compared, because the text after "9999: " is
    // the reason for the refusal.
    const std::wstring summary = ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_TRUE(summary.starts_with(L"Bonus time was given on 1 of 2 PCs.\n9999: "))
        << platform::ToUtf8(summary);
    bonuses = Booked(L"ADDBONUS");
    // Two rows from the first dialog and one from this one; the PC that is gone gets none. Booked
    // returns rows in the order written, so the last is the new one.
    ASSERT_EQ(bonuses.size(), 3u);
    EXPECT_EQ(bonuses.back().description,
              L"Bonus time: 5 min. Reason:power cut  again. By Vantrel Admin[ADMIN]")
        << platform::ToUtf8(bonuses.back().description);
    // Bonus time adds up: 15 + 5 = 20.
    EXPECT_EQ(Pc(pcs[0]).bonus, 20);
}

TEST_F(BonusAndMove, MoveOffersFreePcsAndMovesTheSessionOnlyWhenTheServiceAccepts)
{
    const int source = AddPc(21);
    const int connected = AddPc(22);
    const int registered = AddPc(23);
    const int neverSeen = AddPc(24);
    const int busy = AddPc(25);
    StartOpenTime(source);
    StartOpenTime(busy);
    MakeAvailable(connected);
    MakeAvailable(registered);
    // Only this PC holds a connection to the service. PC-23 has the same status in the database,
    // yet the list shows it as Offline.
    PcChannel channel = OpenChannel(EmulatedPc("127.0.0.22", kBillingPort));
    ASSERT_TRUE(channel.Valid());
    // The service may take note of the connection a little later than it is opened, so the dialog
    // is opened only once the PC counts as online.
    ASSERT_TRUE(ui::seam::WaitFor([] { return g_remoteDB.PcGetClientOnline(L"127.0.0.22") > 0; }, 10000));

    CDlgMoveClient dialog(source);
    Open(dialog);
    std::vector<std::wstring> rows = Rows(dialog);
    // Sorted because the test is about which PCs are offered, not their order. The source itself
    // and the busy PC-25 are missing; PCs without a connection are still offered.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"PC-22 Available Default 127.0.0.22",
                                               L"PC-23 Offline Default 127.0.0.23",
                                               L"PC-24 Offline Default 127.0.0.24"}));
    EXPECT_FALSE(Enabled(dialog, ui::IDOK));
    ui::seam::ChooseItem(dialog, CDlgMoveClient::kCandidates,
                         RowNamed(dialog, CDlgMoveClient::kCandidates, L"PC-23"));
    EXPECT_TRUE(Enabled(dialog, ui::IDOK));
    ui::seam::SaveScreenshot(dialog, "dialog-move-client");

    // The chosen PC starts a session of its own before Move: the service refuses, the dialog
    // stays, and the PC leaves the list at the next tick.
    StartOpenTime(registered);
    const std::wstring refusal = ClickExpectingBox(dialog, ui::IDOK);
    EXPECT_FALSE(refusal.empty());
    ASSERT_TRUE(dialog.IsWindow());
    // The timer message is sent by hand, so the test need not wait for a real tick. Losing the
    // chosen row also disables Move again.
    dialog.SendMessage(ui::WM_TIMER, CDlgMoveClient::kRefreshTimer);
    EXPECT_EQ(RowNamed(dialog, CDlgMoveClient::kCandidates, L"PC-23"), -1);
    EXPECT_FALSE(Enabled(dialog, ui::IDOK));
    // This is the session PC-23 started itself; the refused move left the source's session where
    // it was.
    EXPECT_EQ(Pc(registered).status, PC_STATUS_OPEN_TIME);
    EXPECT_EQ(Pc(source).status, PC_STATUS_OPEN_TIME);

    ui::seam::ChooseItem(dialog, CDlgMoveClient::kCandidates,
                         RowNamed(dialog, CDlgMoveClient::kCandidates, L"PC-22"));
    ClickExpectingNoBox(dialog, ui::IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(Pc(connected).status, PC_STATUS_OPEN_TIME);
    // Either free state will do, as long as the session has left the source.
    EXPECT_TRUE(Pc(source).status == PC_STATUS_OFFLINE || Pc(source).status == PC_STATUS_AVAILABLE);
    const std::vector<BookedRow> moves = Booked(L"MOVECLIENT");
    // Two moves were tried and one is booked: the refused one leaves no row.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves.front().description.starts_with(L"From: PC-21. To:PC-22. "))
        << platform::ToUtf8(moves.front().description);
    (void)neverSeen;
}

} // namespace
