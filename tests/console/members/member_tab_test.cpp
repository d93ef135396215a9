// The member tab driven by control id against the built server program run in service mode on
// loopback, as an Admin and as a Cashier operator.
#include "console/members/DlgChangePassword.h"
#include "console/members/DlgChildMember.h"
#include "console/members/DlgMemberEdit.h"
#include "console/members/DlgTopupFix.h"

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "console/support/ConsoleService.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/MemberInfo.h"

namespace {

// Each test starts from anna, bob, carl and the Cashier kate, all created through g_remoteDB. A
// test opens the tab, reads column 0 with Accounts, marks rows with Select, sends a command by its
// control id, then compares the list and the message boxes with what is expected. Select only
// reaches rows the list already holds, so an account added while the tab is open needs
// RefreshMembers before it can be chosen.
class MemberTab : public ConsoleServiceTest {
protected:
    void SetUp() override
    {
        ConsoleServiceTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so without this
        // return the accounts would still be requested from a service that may not be running.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const wchar_t* account : {L"anna", L"bob", L"carl"})
            AddMember(account, L"Member");
        AddMember(L"kate", L"Cashier");
        std::wstring message;
        // kate was added with an empty password; "till" is what the Cashier part of the first test
        // logs in with.
        ASSERT_EQ(g_remoteDB.MemberChangePassword(L"kate", L"", L"till", 1, message), 1);
    }
    static void AddMember(const std::wstring& account, const std::wstring& group)
    {
        std::wstring message;
        ASSERT_EQ(g_remoteDB.MemberAddNew(account, L"", 1, L"3001/01/01", L"", L"", L"", L"", L"", 0.0f,
                                          group, L"", message),
                  1)
            << platform::ToUtf8(message);
    }
    static std::vector<std::wstring> Accounts(CDlgChildMember& tab)
    {
        auto& list = tab.Control<ui::ListView>(CDlgChildMember::kMembers);
        std::vector<std::wstring> accounts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            accounts.push_back(list.GetItemText(row, 0));
        return accounts;
    }
    // Every row is set, chosen or not, so an earlier selection does not carry over. A name without
    // a row is passed over silently.
    static void Select(CDlgChildMember& tab, const std::vector<std::wstring>& accounts)
    {
        auto& list = tab.Control<ui::ListView>(CDlgChildMember::kMembers);
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const bool chosen =
                std::find(accounts.begin(), accounts.end(), list.GetItemText(row, 0)) != accounts.end();
            // The last argument is the mask: only the selected bit changes, and 0u under that mask
            // clears it.
            list.SetItemState(row, chosen ? ui::LVIS_SELECTED : 0u, ui::LVIS_SELECTED);
        }
    }
    static bool Has(const std::vector<std::wstring>& list, const wchar_t* text)
    {
        // Each element is a std::wstring, so the comparison with the pointer is by text and not by
        // address.
        return std::find(list.begin(), list.end(), text) != list.end();
    }
};

TEST_F(MemberTab, ACashierSeesNoStaffAccountsAndCannotReachTheAdminsCommands)
{
    {
        // The Admin's tab lives in its own scope and is gone before LogIn changes the operator;
        // the second tab is created under kate.
        CDlgChildMember tab;
        Open(tab);
        const auto accounts = Accounts(tab);
        EXPECT_TRUE(Has(accounts, L"ADMIN"));
        EXPECT_TRUE(Has(accounts, L"kate"));
        EXPECT_TRUE(tab.Control<ui::Button>(CDlgChildMember::kManageGroup).IsWindowEnabled());
        auto& list = tab.Control<ui::ListView>(CDlgChildMember::kMembers);
        EXPECT_EQ(list.GetColumnWidth(static_cast<int>(CDlgChildMember::Column::Email)), 0);
        Select(tab, {L"anna"});
        EXPECT_TRUE(tab.IsCommandEnabled(CDlgChildMember::kTopupFix));
        // Select drops anna, so the three checks below hold for ADMIN alone.
        Select(tab, {L"ADMIN"});
        EXPECT_FALSE(tab.IsCommandEnabled(CDlgChildMember::kEdit));
        EXPECT_FALSE(tab.IsCommandEnabled(CDlgChildMember::kDelete));
        EXPECT_FALSE(tab.IsCommandEnabled(CDlgChildMember::kTopup));
        ui::seam::SaveScreenshot(tab, "console-member-tab");
        tab.DestroyWindow();
    }
    LogIn(L"kate", L"till");
    CDlgChildMember tab;
    Open(tab);
    const auto accounts = Accounts(tab);
    EXPECT_FALSE(Has(accounts, L"ADMIN"));
    EXPECT_FALSE(Has(accounts, L"kate"));
    EXPECT_TRUE(Has(accounts, L"anna"));
    EXPECT_FALSE(tab.Control<ui::Button>(CDlgChildMember::kManageGroup).IsWindowEnabled());
    Select(tab, {L"anna"});
    EXPECT_FALSE(tab.IsCommandEnabled(CDlgChildMember::kTopupFix));
    // With the same row selected, top-up is enabled and the correction is not, so the operator
    // makes the difference and not the selection.
    EXPECT_TRUE(tab.IsCommandEnabled(CDlgChildMember::kTopup));
    // Chosen from the menu all the same, the correction does not open.
    bool opened = false;
    // Queued before the command is sent, because a modal dialog would hold SendMessage until
    // something inside its loop cancels it.
    ui::seam::RunSoon([&] {
        if (ui::Dialog* fix = ui::seam::FindDialog(CDlgTopupFix::kTemplateId)) {
            opened = true;
            fix->EndDialog(ui::IDCANCEL);
        }
    });
    tab.SendMessage(ui::WM_COMMAND, CDlgChildMember::kTopupFix, 0);
    (void)ui::seam::WaitFor([] { return false; }, 200);
    // The wait above has a condition that is never true, so it runs its full 200 ms and gives the
    // queued check time to look for the dialog.
    EXPECT_FALSE(opened);
    tab.DestroyWindow();
}

TEST_F(MemberTab, DeleteSkipsTheAdminAccountCountsItsDeletionsAndRefreshesAfterAFailure)
{
    CDlgChildMember tab;
    Open(tab);
    Select(tab, {L"ADMIN", L"anna"});
    const int boxes = ui::seam::MessageBoxCount();
    // Answers are queued in the order the boxes appear: Yes for the question, OK for the result.
    // They must be in place before the command runs.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    tab.SendMessage(ui::WM_COMMAND, CDlgChildMember::kDelete, 0);
    // Two accounts are selected but only two boxes appear, the question and the result; ADMIN is
    // left out without a box of its own.
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_EQ(ui::seam::LastMessageBox().text,
              L"The member was deleted successfully!"); // the operation's own
    EXPECT_FALSE(Has(Accounts(tab), L"anna"));
    EXPECT_TRUE(Has(Accounts(tab), L"ADMIN"));

    // bob, then carl deleted meanwhile by another console: bob goes, carl's failure is shown.
    AddMember(L"dora", L"Member");
    tab.RefreshMembers();
    MemberInfo carl;
    // MemberDelete takes an id, so carl is looked up first. The tab is not refreshed afterwards,
    // which leaves his row there to be selected.
    ASSERT_EQ(g_remoteDB.MemberGetListByName(L"carl", carl), 1);
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberDelete(carl.id, message), 1);
    Select(tab, {L"bob", L"carl", L"dora"});
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    tab.SendMessage(ui::WM_COMMAND, CDlgChildMember::kDelete, 0);
    // dora is selected too but must survive: the failure on carl ends the run. His row goes all
    // the same, because the list is read again after the failure.
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Get member info failed!");
    EXPECT_FALSE(Has(Accounts(tab), L"bob"));
    EXPECT_FALSE(Has(Accounts(tab), L"carl"));
    EXPECT_TRUE(Has(Accounts(tab), L"dora"));

    AddMember(L"emil", L"Member");
    tab.RefreshMembers();
    Select(tab, {L"dora", L"emil"});
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    tab.SendMessage(ui::WM_COMMAND, CDlgChildMember::kDelete, 0);
    // The count covers this run alone, dora and emil; bob's earlier deletion is not in it.
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"2 members were deleted successfully!");
    EXPECT_FALSE(Has(Accounts(tab), L"dora"));
    tab.DestroyWindow();
}

TEST_F(MemberTab, EnterInTheSearchSearchesAndTheContextMenuOffersWhatTheSelectionAllows)
{
    CDlgChildMember tab;
    Open(tab);
    const auto press = [](ui::Window& control, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack and its effect can be checked on the next line.
        QCoreApplication::sendEvent(control.Widget(), &event);
    };
    auto& search = tab.Control<ui::Edit>(CDlgChildMember::kSearchText);
    search.SetWindowText(L"ann");
    auto& list = tab.Control<ui::ListView>(CDlgChildMember::kMembers);
    press(list, Qt::Key_Return);
    EXPECT_TRUE(Has(Accounts(tab), L"bob")) << "Enter elsewhere searches nothing";
    press(search, Qt::Key_Return);
    EXPECT_EQ(Accounts(tab), std::vector<std::wstring>{L"anna"});
    // The casts give the braced list one element type. Escape closes a Qt dialog by default, and
    // the tab must stay visible.
    for (ui::Window* control : {static_cast<ui::Window*>(&search), static_cast<ui::Window*>(&list)})
        press(*control, Qt::Key_Escape);
    EXPECT_TRUE(tab.IsWindowVisible());

    // The menu's items follow the selection: Change Password opens for anna, Edit is greyed for
    // the seeded operator account and its choice runs nothing.
    const auto chooseFromMenu = [&](unsigned command, int templateId) {
        bool ran = false;
        bool opened = false;
        // The callback writes to locals of the helper, which is why the helper waits for ran
        // before it returns.
        ui::seam::RunSoon([&] {
            ran = true;
            if (ui::Dialog* dialog = ui::seam::FindDialog(templateId)) {
                opened = true;
                dialog->EndDialog(ui::IDCANCEL);
            }
        });
        // The choice is queued ahead of the right click, since the menu opens while that
        // notification is handled.
        ui::seam::ChooseNextPopupCommand(command);
        list.Notify(ui::NM_RCLICK, 0, 0);
        // Without a dialog the check runs once the tab is back in the event loop.
        EXPECT_TRUE(ui::seam::WaitFor([&] { return ran; }, 10000));
        return opened;
    };
    Select(tab, {L"anna"});
    EXPECT_TRUE(chooseFromMenu(CDlgChildMember::kChangePassword, CDlgChangePassword::kTemplateId));
    // The list is still filtered to anna; clearing the search brings ADMIN back, otherwise Select
    // would find no such row.
    search.SetWindowText(L"");
    press(search, Qt::Key_Return);
    Select(tab, {L"ADMIN"});
    EXPECT_FALSE(chooseFromMenu(CDlgChildMember::kEdit, CDlgMemberEdit::kTemplateId));
    tab.DestroyWindow();
}

TEST_F(MemberTab, ARefreshThatCannotReachTheServiceKeepsItsRowsAndSaysSoOnce)
{
    CDlgChildMember tab;
    Open(tab);
    const auto before = Accounts(tab);
    // With an empty list the later comparisons with before would prove nothing.
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(run.service.Stop().has_value());
    // A hidden tab (one the console's window does not show) says nothing.
    tab.ShowWindow(ui::Show::Hide);
    const int hiddenBoxes = ui::seam::MessageBoxCount();
    tab.Refresh();
    EXPECT_EQ(ui::seam::MessageBoxCount(), hiddenBoxes);
    tab.ShowWindow(ui::Show::Normal);
    // The failed refresh while hidden did not use up the single notice: the first failure while
    // visible still shows it, and the second click below stays silent.
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildMember::kSearch), L"Connect server failed.");
    EXPECT_EQ(Accounts(tab), before);
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::Click(tab, CDlgChildMember::kSearch);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    EXPECT_EQ(Accounts(tab), before);
    tab.DestroyWindow();
}

} // namespace
