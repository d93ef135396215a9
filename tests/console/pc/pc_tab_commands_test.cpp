// The PC tab's commands in the console's main window against the built server program run in
// service mode on loopback, café PCs registered from their own 127.0.0.x addresses (some with
// their push channel open): the commands picked from the context menu over one PC and over
// several, what the service books for them and what reaches each PC, and the rules that grey
// them. Viewers and the clock that stops them are the test's; Wake-on-LAN goes to a receiver
// on loopback.
#include "console/pc/DlgChildPC.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include "PcDialogTest.h"
#include "billing/ConsoleWindowTarget.h"
#include "billing/support/EmulatedPc.h"
#include "console/main/ConsoleParts.h"
#include "console/main/VantrelDlg.h"
#include "console/members/DlgTopup.h"
#include "console/processes/DlgClientProcesses.h"
#include "console/session/DlgBonusTime.h"
#include "console/session/DlgCheckOut.h"
#include "console/session/DlgMoveClient.h"
#include "console/session/DlgStartLimitSession.h"
#include "console/session/DlgStartSession.h"
#include "console/settings/DlgMoneyButtonSetup.h"
#include "console/settings/DlgPCGroup.h"
#include "console/settings/DlgTimeButtonSetup.h"
#include "console/support/RecordingViewers.h"
#include "framework/Log.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/LocalAddresses.h"
#include "platform/WindowMessages.h"
#include "platform/support/Loopback.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

// An upper bound for polling in milliseconds: a wait ends as soon as its condition holds, so a
// large value costs time only when a test fails.
constexpr int kWaitMs = 15000;
constexpr auto kPushWait = std::chrono::seconds(15);

// Tests register PCs and start sessions first, then call Open, which builds the window and sets
// tab and viewers. Those two pointers are null before Open, and what the window takes over while
// it is built, such as wakeTarget, has to be set earlier.
class PcTabCommands : public PcDialogTest {
protected:
    void SetUp() override
    {
        // A value left by an earlier test, such as a hidden log area, would change what the window
        // shows. Removing a file that does not exist is no error here.
        std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
        // The address goes in after the file is removed and before the base fixture sets up, so
        // that later readers of the settings find the loopback server.
        platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"127.0.0.1");
        PcDialogTest::SetUp();
    }
    void TearDown() override
    {
        // A test may end before Open, which leaves window null, or may have closed the window
        // already.
        if (window && window->IsWindow())
            window->DestroyWindow();
        // The window goes while this fixture's members still live, since its parts reach back into
        // actions and now, and before the base fixture takes down what it provides.
        window.reset();
        PcDialogTest::TearDown();
    }

    // The main window with its PC tab, which starts viewers through the recording fake.
    void Open()
    {
        ConsoleParts parts;
        // A fixed answer of no pending orders keeps the main window independent of the order store
        // in these tests.
        parts.pendingOrders = [] { return std::optional<size_t>(0); };
        parts.makeTabs = [this](CServiceAdmin& link) {
            // The console's real tabs are built first and only the front one is exchanged, so
            // commands that lead to another tab, such as orders to the store, still find it.
            std::vector<ConsoleTabSlot> tabs = MakeConsoleTabs(link);
            auto recording = std::make_unique<RecordingViewers>();
            // The plain pointer is taken before the move hands ownership to the tab; afterwards
            // recording is null. It stays valid only as long as the tab does.
            viewers = recording.get();
            // The clock function reads the fixture's now on each call, so a test moves the tab's
            // time by adding to that member. The exchanged slot must be the one that kPcTab names,
            // which the cast after Create checks.
            tabs.front().tab =
                std::make_unique<CDlgChildPC>(link, std::move(recording), wakeTarget, [this] { return now; });
            return tabs;
        };
        window = std::make_unique<CVantrelDlg>(admin, false, std::make_unique<RecordingActions>(actions),
                                               std::move(parts));
        ASSERT_TRUE(window->Create());
        // The cast gives null if another kind of page sits in the slot, and the assertion reports
        // it here before a test works on a null tab.
        tab = dynamic_cast<CDlgChildPC*>(window->Tab(CVantrelDlg::kPcTab));
        ASSERT_NE(tab, nullptr);
    }
    ui::ListView& List() const { return tab->Control<ui::ListView>(CDlgChildPC::kList); }
    std::wstring Cell(int pcId, PcColumn column) const
    {
        // The row is searched by the PC's id because sorting and refreshing move rows. A PC not
        // listed yet gives an empty text, which lets WaitForStatus wait for the row and its status
        // in one go.
        const int row = List().FindItemByData(pcId);
        return row < 0 ? L"" : List().GetItemText(row, static_cast<int>(column));
    }
    void WaitForStatus(int pcId, const std::wstring& status)
    {
        // The list follows the service with a delay, so a status booked a moment ago has to be
        // awaited before a test relies on the row. The condition reads the cell anew at each poll.
        ASSERT_TRUE(ui::seam::WaitFor([&] { return Cell(pcId, PcColumn::Status) == status; }, kWaitMs))
            << platform::ToUtf8(status) << " awaited, shown: " << platform::ToUtf8(Cell(pcId, PcColumn::Status));
    }
    // The labels of the shown quick buttons of one kind (the minutes from the first button, the
    // money from the one after it).
    std::vector<std::wstring> QuickButtonTexts(int firstId) const
    {
        std::vector<std::wstring> shown;
        // Minutes and money buttons alternate in id, hence the step of 2: from kFirstQuickButton
        // it meets the minutes, from the id after it the money.
        for (int id = firstId; id <= CDlgChildPC::kLastQuickButton; id += 2) {
            // Buttons without a value are hidden and not removed, so visibility tells how many
            // values are in use.
            if (tab->Control<ui::Button>(id).IsWindowVisible())
                shown.push_back(tab->Control<ui::Button>(id).GetWindowText());
        }
        return shown;
    }
    // Selects exactly the rows of the PCs, as the operator's clicks would.
    void Select(const std::vector<int>& pcIds)
    {
        // Each row is set or cleared, so nothing of an earlier selection remains. An id without a
        // row is passed over silently, which is why tests wait for the rows before selecting.
        auto& list = List();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const bool chosen =
                std::find(pcIds.begin(), pcIds.end(), static_cast<int>(list.GetItemData(row))) != pcIds.end();
            list.SetItemState(row, chosen ? ui::LVIS_SELECTED : 0, ui::LVIS_SELECTED);
        }
    }
    // Picks the command from the context menu of the selection.
    void Choose(unsigned command)
    {
        // The pick is queued before the right-click, because the menu opens and its command runs
        // inside Notify; when this returns, the command has been carried out. With nothing
        // selected the click falls on row -1, the empty area.
        const std::vector<int> rows = List().GetSelectedRows();
        ui::seam::ChooseNextPopupCommand(command);
        List().Notify(ui::NM_RCLICK, rows.empty() ? -1 : rows.front(), 0);
    }
    // Runs the action and gives the text of the one message box it shows, answered so.
    static std::wstring ExpectOneBox(const std::function<void()>& action, int answer = ui::IDOK)
    {
        // The count is taken before the action, since the seam counts over the whole process and
        // earlier boxes are included.
        const int boxes = ui::seam::MessageBoxCount();
        // The answer has to be waiting before the action starts, as the box is answered while the
        // action is still running. A second box would find no answer from here, so actions with
        // two boxes queue theirs themselves.
        ui::seam::AnswerNextMessageBox(answer);
        action();
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
        return ui::seam::LastMessageBox().text;
    }
    std::wstring ChooseExpectingBox(unsigned command, int answer = ui::IDOK)
    {
        return ExpectOneBox([&] { Choose(command); }, answer);
    }
    // Runs the action, which is to open the dialog modally; drive works it inside its modal
    // loop and the dialog is cancelled when drive leaves it open. False when it never opened.
    static bool WithDialog(int templateId, const std::function<void()>& action,
                           const std::function<void(ui::Dialog&)>& drive)
    {
        // Two flags, because the queued code may run without finding a dialog: ran says that it is
        // done with the locals it refers to, opened says that the dialog was there.
        bool ran = false;
        bool opened = false;
        // The action blocks in the modal loop, so the work on the dialog is queued beforehand and
        // runs from inside that loop.
        ui::seam::RunSoon([&] {
            ran = true;
            ui::Dialog* dialog = ui::seam::FindDialog(templateId);
            if (!dialog)
                return;
            opened = true;
            drive(*dialog);
            // A drive that clicked OK has usually closed the dialog already; only one still
            // visible is cancelled, so its result is not overwritten. Without this, a drive that
            // merely looks would leave the action blocked.
            if (dialog->IsWindowVisible())
                dialog->EndDialog(ui::IDCANCEL);
        });
        action();
        // A dialog that did not open leaves the code to run here, while the test still waits.
        EXPECT_TRUE(ui::seam::WaitFor([&] { return ran; }, kWaitMs));
        // False can also be an expected answer, so the caller judges it; only queued code that
        // never ran counts as a failure here.
        return opened;
    }
    bool ChooseWithDialog(unsigned command, int templateId, const std::function<void(ui::Dialog&)>& drive)
    {
        return WithDialog(templateId, [&] { Choose(command); }, drive);
    }
    // The host number is the last part of the address, matching AddPc: 21 stands for 127.0.0.21.
    // The returned channel must be kept for as long as the PC is to count as connected.
    static PcChannel Channel(int host) { return OpenChannel(EmulatedPc(LoopbackAddress(host), kBillingPort)); }
    // The next command after those a PC gets when its channel opens (its system information
    // and its hidden drives), answered as by a PC that knows none of them.
    static std::optional<std::string> NextAfterGreeting(PcChannel& pc)
    {
        while (true) {
            // Each command gets its own full wait. An empty result means that nothing came in time
            // and is handed on, so the caller's comparison fails instead of the loop going on for
            // ever.
            const std::optional<std::string> command = NextCommand(pc, kPushWait);
            if (!command || (*command != "systeminfo" && !command->starts_with("hidegamedisk ")))
                return command;
            (void)pc.Write("cmd unknown\r\n");
        }
    }
    // The PCs' LOGIN rows ("PC-21 3.33"), the operator's own left out.
    std::vector<std::wstring> PcLogins()
    {
        std::vector<std::wstring> logins;
        // The operator's own login is booked under the same kind, so the rows are told apart by
        // the names these tests give the PCs, which all begin with "PC-".
        for (const std::wstring& login : Moneys(Booked(L"LOGIN"))) {
            if (login.starts_with(L"PC-"))
                logins.push_back(login);
        }
        return logins;
    }

    // Filled through the recording actions given to the window; declared before it, so it also
    // outlives it.
    std::vector<std::wstring> actions;
    std::unique_ptr<CVantrelDlg> window;
    CDlgChildPC* tab = nullptr;
    // Owned by the tab. Tests read what was started and ended from it and set failStart or clear
    // running to play a viewer's fate.
    RecordingViewers* viewers = nullptr;
    // Handed over when the tab is built, so a test that receives packets fills it in before Open.
    WakeOnLanTarget wakeTarget;
    // Stands still unless a test moves it, so delays of several seconds are checked without
    // waiting for them.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

// The same table drives two views of a rule, the tab's answer for a command id and the state of
// the button with that id, so that neither can drift from the other unnoticed.
TEST_F(PcTabCommands, TheRulesFollowTheSelectedRowsAndTheOperatorsGroup)
{
    const int free = AddPc(21);
    const int openTime = AddPc(22);
    const int member = AddPc(23);
    AddMember(L"bob", L"Member", 10.0f);
    AddMember(L"cash", L"Cashier", 0.0f);
    std::wstring message;
    // The password is set here so that this member can log in further down and take the
    // administrator's place while the window stays open.
    ASSERT_EQ(g_remoteDB.MemberChangePassword(L"cash", L"", L"till", 1, message), 1) << platform::ToUtf8(message);
    // The open channel is what makes the free PC show as "Available"; without one it would be
    // "Offline", and the commands that need a reachable client would be disabled.
    PcChannel connected = Channel(21);
    ASSERT_TRUE(connected.Valid());
    StartOpenTime(openTime);
    StartMemberSession(member, L"bob");
    Open();
    WaitForStatus(free, L"Available");
    WaitForStatus(openTime, L"Open Time");
    WaitForStatus(member, L"Member Session");

    struct Case {
        const char* what;
        std::vector<int> pcs;
        std::vector<unsigned> enabled;
        std::vector<unsigned> disabled;
    };
    const unsigned quick = CDlgChildPC::kFirstQuickButton;
    // A command that is greyed for one PC may be enabled for a mixed selection: postpaid is
    // refused on the open-time PC alone but allowed for all three, because the free one among them
    // can still start.
    const std::vector<Case> cases = {
        {"the free PC",
         {free},
         {kStartPostpaid, kStartMember, kStartAdmin, kExitClient, kDeletePcs, kShowProcesses, kShutdown,
          CDlgChildPC::kAddMinutes, quick},
         {kCheckOut, kBonusTime, kMoveClient, CDlgChildPC::kTopUp}},
        {"the open-time session",
         {openTime},
         {kCheckOut, kBonusTime, kMoveClient, kUpdateClient},
         {kStartPostpaid, kStartMember, kDeletePcs, kStartAdmin, CDlgChildPC::kAddMoney, quick,
          CDlgChildPC::kTopUp}},
        {"the member's session",
         {member},
         {CDlgChildPC::kTopUp, kCheckOut, kMoveClient},
         {kStartFree, kExitClient, CDlgChildPC::kAddMinutes}},
        {"all three",
         {free, openTime, member},
         {kStartPostpaid, kStartFree, kCheckOut, kBonusTime, kDeletePcs, kWakeOnLan, CDlgChildPC::kAddMoney},
         {kMoveClient, kOrders, kShowProcesses, kStartAdmin, CDlgChildPC::kTopUp}},
        {"nothing", {}, {}, {kShutdown, kDeletePcs, kRemoteControl, CDlgChildPC::kAddMinutes}},
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        Select(c.pcs);
        // The buttons take on their state on the main window's one-second tick; sending it by hand
        // makes the new selection count at once.
        window->SendMessage(ui::WM_TIMER, CVantrelDlg::kSecondTimer, 0);
        for (const auto& [ids, enabled] : {std::pair{c.enabled, true}, std::pair{c.disabled, false}}) {
            for (const unsigned id : ids) {
                SCOPED_TRACE(id);
                EXPECT_EQ(tab->IsCommandEnabled(id), enabled);
                // The tab's own buttons show the same rule.
                if (id < kFirstGroupItem) {
                    // Command ids double as control ids in the tab. The group items exist in the
                    // menu only and have no button, hence the bound above.
                    EXPECT_EQ(tab->Control<ui::Button>(static_cast<int>(id)).IsWindowEnabled(), enabled);
                }
            }
        }
    };
    for (const Case& c : cases)
        check(c);
    EXPECT_TRUE(tab->Control<ui::Button>(CDlgChildPC::kManageGroups).IsWindowEnabled());

    // A cashier starts no free or admin session and manages no PC groups.
    LogIn(L"cash", L"till");
    // The window was opened by the administrator and is not rebuilt, so this passes only if the
    // rules ask for the present operator each time.
    check({"a cashier", {free}, {kStartPostpaid, kShutdown}, {kStartFree, kStartAdmin, kExitClient, kFirstGroupItem}});
    EXPECT_FALSE(tab->Control<ui::Button>(CDlgChildPC::kManageGroups).IsWindowEnabled());
}

// The group items are numbered by position, with "Default" at 0 and the groups behind it, so the
// command id depends on the order in which the menu lists them.
TEST_F(PcTabCommands, TheMenuShowsTheGroupsAndSetsTheGroupOfEveryFreePcNamingTheOthers)
{
    const int free = AddPc(21);
    const int busy = AddPc(22);
    std::wstring message;
    ASSERT_EQ(g_remoteDB.PcGroupAddNew(L"Hall", L"", message), 1) << platform::ToUtf8(message);
    ASSERT_EQ(g_remoteDB.PcGroupAddNew(L"VIP", L"", message), 1) << platform::ToUtf8(message);
    // The group is called "Hall" but is set as "hall": the list shows the text as stored, and the
    // menu must still check the right item, regardless of case.
    ASSERT_EQ(g_remoteDB.PcUpdateGroup(free, L"hall"), 1);
    // Read before the refused command, to prove later that the PC in session kept whatever group
    // it had.
    const std::wstring busyGroup = Pc(busy).group;
    StartOpenTime(busy);
    Open();
    WaitForStatus(free, L"Offline");
    ASSERT_TRUE(ui::seam::WaitFor([&] { return Cell(free, PcColumn::Group) == L"hall"; }, kWaitMs));

    // The menu for real, as the operator sees it, and its PC Group sub-menu with the row's
    // group checked.
    Select({free});
    bool shown = false;
    std::vector<std::pair<std::wstring, bool>> groupItems;
    // The menu blocks inside Notify until it closes, so looking at it is queued first, as in
    // WithDialog.
    ui::seam::RunSoon([&] {
        shown = ui::seam::WaitForPopupMenu();
        ui::seam::SavePopupMenuScreenshot("console-pc-menu");
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no menu came up the cast gives null and the loop runs over an empty list; shown then
        // fails the test after the click returns.
        for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
            if (action->text() != QStringLiteral("PC Group") || !action->menu())
                continue;
            QMenu* sub = action->menu();
            // The sub-menu is opened directly at the right edge of its item, where a hover would
            // place it, because no mouse moves here.
            sub->popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
            (void)ui::seam::WaitFor([&] { return QApplication::activePopupWidget() == sub; });
            ui::seam::SavePopupMenuScreenshot("console-pc-menu-groups");
            for (QAction* item : sub->actions())
                groupItems.emplace_back(item->text().toStdWString(), item->isChecked());
        }
        // Both menus have to be closed, or the Notify below would never return.
        ui::seam::ClosePopupMenus();
    });
    List().Notify(ui::NM_RCLICK, List().FindItemByData(free), 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(groupItems,
              (std::vector<std::pair<std::wstring, bool>>{{L"Default", false}, {L"Hall", true}, {L"VIP", false}}));

    Select({free, busy});
    // Offset 2 is "VIP", after "Default" and "Hall". The free PC takes it and the one in session
    // is refused, so the box gives the count and then a line for the refused PC with its reason.
    EXPECT_EQ(ChooseExpectingBox(kFirstGroupItem + 2), L"The PC group was set on 1 of 2 PCs.\nPC-22: Status error.");
    EXPECT_EQ(Pc(free).group, L"VIP");
    EXPECT_EQ(Pc(busy).group, busyGroup);
    // An item beyond the groups does nothing.
    const int boxes = ui::seam::MessageBoxCount();
    // With three items the offsets 0 to 2 are in use, so 3 is the first one beyond them.
    Choose(kFirstGroupItem + 3);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
}

TEST_F(PcTabCommands, PostpaidAndFreeSessionsStartOnTheFreePcsAndNameTheOthers)
{
    const int first = AddPc(21);
    const int second = AddPc(22);
    const int third = AddPc(23);
    Open();
    WaitForStatus(third, L"Offline");

    Select({first});
    EXPECT_EQ(ChooseExpectingBox(kStartPostpaid), L"Session was started successfully.");
    EXPECT_EQ(Pc(first).status, PC_STATUS_OPEN_TIME);
    // A postpaid session is booked at its start with nothing paid; the money follows at checkout.
    EXPECT_EQ(PcLogins(), std::vector<std::wstring>{L"PC-21 0.00"});

    WaitForStatus(first, L"Open Time");
    Select({first, second, third});
    // The refused PC neither stops the command nor fails it for those after it: it stands first in
    // the selection and the other two still start.
    EXPECT_EQ(ChooseExpectingBox(kStartFree), L"Started 2 of 3 PCs.\nPC-21: The PC is in a session.");
    EXPECT_EQ(Pc(first).status, PC_STATUS_OPEN_TIME);
    EXPECT_EQ(Pc(second).status, PC_STATUS_FREE_SESSION);
    EXPECT_EQ(Pc(third).status, PC_STATUS_FREE_SESSION);
    // One row from the postpaid start and two from the free sessions; the refused PC must leave no
    // row.
    EXPECT_EQ(PcLogins().size(), 3u);
}

TEST_F(PcTabCommands, APrepaidSumOverThreePcsIsBookedToTheCent)
{
    const std::vector<int> pcs{AddPc(21), AddPc(22), AddPc(23)};
    Open();
    WaitForStatus(pcs.back(), L"Offline");
    Select(pcs);
    EXPECT_TRUE(ChooseWithDialog(kStartPrepaid, CDlgStartLimitSession::kTemplateId, [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.Control<ui::Edit>(CDlgStartLimitSession::kCount).GetWindowText(), L"3");
        ui::seam::TypeInto(dialog, CDlgStartLimitSession::kPaid, L"10");
        ui::seam::Click(dialog, ui::IDOK);
    }));
    // 10.00 over three PCs is 3.33 each, which leaves a cent; the last PC takes it, so 3.33 + 3.33
    // + 3.34 is 10.00 again. Rounding each share alone would lose 0.01.
    EXPECT_EQ(PcLogins(), (std::vector<std::wstring>{L"PC-21 3.33", L"PC-22 3.33", L"PC-23 3.34"}));
    for (const int pc : pcs)
        EXPECT_EQ(Pc(pc).status, PC_STATUS_MONEY_LIMIT);
}

TEST_F(PcTabCommands, QuickButtonsFollowTheSettingAndStartOnThePcsOfTheFirstPcsGroup)
{
    const int first = AddPc(21);
    const int other = AddPc(22);
    const int sameGroup = AddPc(23);
    const int busy = AddPc(24);
    ASSERT_EQ(g_remoteDB.PcUpdateGroup(first, L"Hall"), 1);
    ASSERT_EQ(g_remoteDB.PcUpdateGroup(other, L"VIP"), 1);
    // Written in other letters than the first PC's "Hall", so the group comparison has to ignore
    // case for this PC to be included.
    ASSERT_EQ(g_remoteDB.PcUpdateGroup(sameGroup, L"HALL"), 1);
    ASSERT_EQ(g_remoteDB.PcUpdateGroup(busy, L"Hall"), 1);
    StartOpenTime(busy);
    // Stored before Open because the labels are read when the tab is built. The empty part between
    // the commas must not become a button.
    ASSERT_EQ(g_remoteDB.ConfigUpdate(L"TimeButtonSetting", L"30,,60,90"), 1);
    Open();
    WaitForStatus(busy, L"Open Time");

    EXPECT_EQ(QuickButtonTexts(CDlgChildPC::kFirstQuickButton),
              (std::vector<std::wstring>{L"30 Min", L"60 Min", L"90 Min"}));
    // No money setting was stored by this test, so these are the labels the console falls back on.
    EXPECT_EQ(QuickButtonTexts(CDlgChildPC::kFirstQuickButton + 1),
              (std::vector<std::wstring>{L"5 $", L"10 $", L"15 $", L"20 $", L"25 $", L"30 $"}));
    // A reload shows at most six of a kind.
    ASSERT_EQ(g_remoteDB.ConfigUpdate(L"MoneyButtonSetting", L"1,2,3,4,5,6,7"), 1);
    // Changing the setting does not relabel an open tab by itself; the reload does. The seventh
    // value has no button.
    tab->LoadQuickButtons();
    EXPECT_EQ(QuickButtonTexts(CDlgChildPC::kFirstQuickButton + 1),
              (std::vector<std::wstring>{L"1 $", L"2 $", L"3 $", L"4 $", L"5 $", L"6 $"}));

    Select({first, other, sameGroup, busy});
    // The tick enables the buttons for the new selection, without which the click below would meet
    // a stale state.
    window->SendMessage(ui::WM_TIMER, CVantrelDlg::kSecondTimer, 0);
    ui::seam::SaveScreenshot(*window, "console-pc-tab-quick-buttons");
    // Two ids past the first is the second minutes button, "60 Min". Of the four selected PCs one
    // is in another group and one is in a session, which leaves the two the dialog counts.
    EXPECT_TRUE(WithDialog(
        CDlgStartLimitSession::kTemplateId, [&] { ui::seam::Click(*tab, CDlgChildPC::kFirstQuickButton + 2); },
        [](ui::Dialog& dialog) {
            EXPECT_EQ(dialog.Control<ui::Edit>(CDlgStartLimitSession::kCount).GetWindowText(), L"2");
            EXPECT_EQ(dialog.Control<ui::Edit>(CDlgStartLimitSession::kPcName).GetWindowText(), L"PC-21");
            ui::seam::TypeInto(dialog, CDlgStartLimitSession::kPaid, L"100");
            ui::seam::Click(dialog, ui::IDOK);
        }));
    EXPECT_EQ(Pc(first).status, PC_STATUS_TIME_LIMIT);
    EXPECT_EQ(Pc(sameGroup).status, PC_STATUS_TIME_LIMIT);
    // The service's record says available for any PC without a session; "Offline" is only what the
    // list shows for one without a channel.
    EXPECT_EQ(Pc(other).status, PC_STATUS_AVAILABLE);

    // The edits: emptied on focus, formatted when it goes; a value that is no positive number
    // opens nothing.
    auto& money = tab->Control<ui::Edit>(CDlgChildPC::kMoney);
    // The focus messages are sent by hand, since setting the text from code moves no focus.
    tab->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CDlgChildPC::kMoney, ui::EN_SETFOCUS), 0);
    EXPECT_EQ(money.GetWindowText(), L"");
    money.SetWindowText(L"7.5");
    tab->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CDlgChildPC::kMoney, ui::EN_KILLFOCUS), 0);
    EXPECT_EQ(money.GetWindowText(), L"7.50 $");
    Select({other});
    for (const wchar_t* minutes : {L"-5", L"abc", L"0"}) {
        SCOPED_TRACE(platform::ToUtf8(minutes));
        tab->Control<ui::Edit>(CDlgChildPC::kMinutes).SetWindowText(minutes);
        // Leaving the edit reformats the text first, as in real use, so the button reads what the
        // operator would see and not the raw input.
        tab->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CDlgChildPC::kMinutes, ui::EN_KILLFOCUS), 0);
        // The upper limit in the message is the same one that LimitMinutes keeps. A box must come
        // for each bad value, and no start dialog.
        EXPECT_EQ(ExpectOneBox([&] { ui::seam::Click(*tab, CDlgChildPC::kAddMinutes); }),
                  L"Please enter an integer between 1 and 35791394.");
    }
    EXPECT_EQ(Pc(other).status, PC_STATUS_AVAILABLE);
}

TEST_F(PcTabCommands, TheQuickButtonSetupsOfTheOptionsMenuRelabelTheButtonsAtOnce)
{
    ASSERT_EQ(g_remoteDB.ConfigUpdate(CDlgTimeButtonSetup::kKey, L"30,60"), 1);
    ASSERT_EQ(g_remoteDB.ConfigUpdate(CDlgMoneyButtonSetup::kKey, L"5,10"), 1);
    Open();
    struct Case {
        const char* name;
        unsigned command;
        int templateId;
        int valueEdit;
        int firstButton;
        const wchar_t* added;
        std::vector<std::wstring> before;
        std::vector<std::wstring> after;
    };
    // Both setups run through the same steps. The added value lies between two existing ones, so
    // the expected labels also show that the values are kept in numeric order and not appended.
    const Case cases[] = {
        {"time",
         CVantrelDlg::kTimeButton,
         CDlgTimeButtonSetup::kTemplateId,
         CDlgTimeButtonSetup::kValue,
         CDlgChildPC::kFirstQuickButton,
         L"45",
         {L"30 Min", L"60 Min"},
         {L"30 Min", L"45 Min", L"60 Min"}},
        {"money",
         CVantrelDlg::kMoneyButton,
         CDlgMoneyButtonSetup::kTemplateId,
         CDlgMoneyButtonSetup::kValue,
         CDlgChildPC::kFirstQuickButton + 1,
         L"7",
         {L"5 $", L"10 $"},
         {L"5 $", L"7 $", L"10 $"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickButtonTexts(c.firstButton), c.before);
        // Cancel comes first, while the old values still stand; after it the labels must be
        // unchanged, which is also the starting point for the round with OK. The other way round,
        // the value would already be there.
        for (const int close : {ui::IDCANCEL, ui::IDOK}) {
            EXPECT_TRUE(WithDialog(
                c.templateId, [&] { window->SendMessage(ui::WM_COMMAND, c.command, 0); },
                [&](ui::Dialog& setup) {
                    ui::seam::TypeInto(setup, c.valueEdit, c.added);
                    ui::seam::Click(setup, CDlgQuickButtonSetupBasic::kAdd);
                    ui::seam::Click(setup, close);
                }));
            // Read straight after the dialog closed, with no reload by the test: the main window
            // itself has to tell the tab.
            EXPECT_EQ(QuickButtonTexts(c.firstButton), close == ui::IDOK ? c.after : c.before);
        }
    }
}

TEST_F(PcTabCommands, PowerCommandsStopTheScreenFirstAndReachEachSelectedPcButThisOne)
{
    const int first = AddPc(21);
    const int second = AddPc(22);
    const int own = AddPc(23);
    // The first two PCs have channels and can be commanded. The third has none, and it is left out
    // for being the console's own, not for being offline, as the text of the box shows.
    PcChannel firstPc = Channel(21);
    PcChannel secondPc = Channel(22);
    Open();
    WaitForStatus(first, L"Available");
    WaitForStatus(second, L"Available");
    WaitForStatus(own, L"Offline");
    // 127.0.0.23 is one of this PC's addresses from now on.
    const platform::ScopedReplacement<platform::AddressSource> addresses(
        platform::LocalAddressSource(),
        std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{inet_addr("127.0.0.1"), inet_addr("127.0.0.23")}));

    Select({first, second, own});
    const int boxes = ui::seam::MessageBoxCount();
    // The answers are used in the order they are queued: Yes for the question, then OK for the box
    // with the result.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    Choose(kShutdown);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_EQ(ui::seam::LastMessageBox().text,
              L"The command was sent to 2 of 3 PCs.\nPC-23: This is the console's own PC.");
    for (PcChannel* pc : {&firstPc, &secondPc}) {
        // The screen is stopped before the PC goes down, so the order of the two pushes matters;
        // the commands of a fresh channel are skipped first.
        EXPECT_EQ(NextAfterGreeting(*pc), "vnc stop");
        ASSERT_TRUE(pc->Write("cmd unknown\r\n"));
        // Read without the greeting filter, so anything between the two commands would fail the
        // test.
        EXPECT_EQ(NextCommand(*pc, kPushWait), "shutdown");
        ASSERT_TRUE(pc->Write("shutdown\r\n"));
    }
    // The question named the first PC only.
    Select({first});
    EXPECT_EQ(ChooseExpectingBox(kReboot, ui::IDNO), L"Do you want to Reboot this PC? [PC-21]");
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    Choose(kLogoff);
    // The last box is still the question: a command that reached the only selected PC brings no
    // second box.
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to Logoff this PC? [PC-21]");
    // The reboot answered with No sent nothing: the logoff comes next, without "vnc stop".
    EXPECT_EQ(NextCommand(firstPc, kPushWait), "logoff");
}

TEST_F(PcTabCommands, WakeOnLanSendsEachPcsPacketAndStopsAtAPcTheServiceNoLongerKnows)
{
    platform::Socket receiver = platform::CreateUdpSocket();
    ASSERT_TRUE(platform::BindSocket(receiver.get(), loopback::Address("127.0.0.1")));
    // The port is read back from the bound socket, and the target must be filled before Open,
    // which hands it to the tab.
    wakeTarget = WakeOnLanTarget{inet_addr("127.0.0.1"), loopback::PortOf(receiver.get())};
    const int first = AddPc(21, "mac=00:11:22:33:44:21");
    const int gone = AddPc(22, "mac=00:11:22:33:44:22");
    const int last = AddPc(23, "mac=00:11:22:33:44:23");
    Open();
    WaitForStatus(last, L"Offline");
    const platform::ScopedReplacement<platform::AddressSource> addresses(
        platform::LocalAddressSource(),
        std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{inet_addr("127.0.0.1")}));
    // The MAC addresses the packets carry, in the order they came.
    const auto received = [&] {
        std::vector<std::string> macs;
        std::vector<uint8_t> bytes(512);
        // The first packet may take five seconds; once one has come, half a second of silence ends
        // the reading. This makes a missing packet show up as a shorter list and not as a hang.
        while (platform::WaitReadable(receiver.get(), std::chrono::milliseconds(macs.empty() ? 5000 : 500)) == 1) {
            sockaddr_in from{};
            const ptrdiff_t got = platform::ReceiveDatagram(receiver.get(), bytes.data(), bytes.size(), from);
            // A datagram of another length ends the reading, so a malformed packet also shows as a
            // missing address.
            if (got != 108)
                break;
            // A wake packet begins with six filler bytes, after which the target's address is
            // repeated; bytes 6 to 11 are its first copy.
            macs.push_back(platform::FormatNarrow("%02x:%02x:%02x:%02x:%02x:%02x", bytes[6], bytes[7], bytes[8],
                                                  bytes[9], bytes[10], bytes[11]));
        }
        return macs;
    };

    Select({first, gone, last});
    const int boxes = ui::seam::MessageBoxCount();
    Choose(kWakeOnLan);
    // Complete success is silent; a box comes only when some PC was left out.
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    EXPECT_EQ(received(), (std::vector<std::string>{"00:11:22:33:44:21", "00:11:22:33:44:22", "00:11:22:33:44:23"}));

    // The PC is deleted between the click and the request: the ones after it are not woken.
    ASSERT_EQ(g_remoteDB.PcDelete(gone), 1);
    // The list still holds the deleted PC's row, so all three are tried in order: the first gets
    // its packet, the second fails at the service, and the third is never reached. That is why the
    // count is 1 and not 2.
    EXPECT_EQ(ChooseExpectingBox(kWakeOnLan), L"Wake-on-LAN was sent to 1 of 3 PCs.\nPC-22: Getting client information has failed.");
    // The packet sent before the failure stays sent; there is nothing to take back.
    EXPECT_EQ(received(), std::vector<std::string>{"00:11:22:33:44:21"});
}

TEST_F(PcTabCommands, RemoteViewOpensTheViewerOnVncReadyAndStopsThePcOnceItClosed)
{
    const int pc = AddPc(21);
    PcChannel channel = Channel(21);
    Open();
    WaitForStatus(pc, L"Available");
    Select({pc});
    Choose(kRemoteMonitor);
    // The push carries the operator's name, and the PC gives it back in its "vnc ready" answer
    // together with the port.
    ASSERT_TRUE(AwaitCommand(channel, "vnc monitor admin", kPushWait));
    ASSERT_TRUE(channel.Write("vnc ready for admin 5901\r\n"));
    // The console's link hands "vnc ready" to the main window, which passes it to the tab.
    window->SendMessage(WM_VNC_READY, 5901, static_cast<intptr_t>(inet_addr("127.0.0.21")));
    // The message carries the port first and the IPv4 address, in network byte order, second. The
    // request made above for that address is what lets the viewer start.
    ASSERT_EQ(viewers->started.size(), 1u);
    // "-viewonly" marks the monitor; the remote control further down starts the same viewer
    // without it.
    EXPECT_EQ(viewers->started.front(), (std::vector<std::wstring>{L"vncviewer", L"-viewonly", L"127.0.0.21::5901"}));
    // Another PC's "vnc ready" that this console did not ask for opens nothing.
    window->SendMessage(WM_VNC_READY, 5900, static_cast<intptr_t>(inet_addr("127.0.0.22")));
    EXPECT_EQ(viewers->started.size(), 1u);

    // The viewer closes at once: the PC is told to stop ten seconds after the request.
    viewers->running.clear();
    // The delay is measured from the request on the test's clock: 9 seconds are not enough, one
    // more makes 10. Each tick makes the tab look at its viewers again.
    now += std::chrono::seconds(9);
    tab->SendMessage(ui::WM_TIMER, CDlgChildPC::kViewerTimer, 0);
    now += std::chrono::seconds(1);
    tab->SendMessage(ui::WM_TIMER, CDlgChildPC::kViewerTimer, 0);
    EXPECT_TRUE(AwaitCommand(channel, "vnc stop", kPushWait));
    ASSERT_TRUE(channel.Write("cmd unknown\r\n"));

    // A viewer still open when the console exits is ended and its PC stopped.
    Choose(kRemoteControl);
    ASSERT_TRUE(AwaitCommand(channel, "vnc start admin", kPushWait));
    ASSERT_TRUE(channel.Write("cmd unknown\r\n"));
    window->SendMessage(WM_VNC_READY, 5900, static_cast<intptr_t>(inet_addr("127.0.0.21")));
    ASSERT_EQ(viewers->started.size(), 2u);
    EXPECT_EQ(viewers->started.back(), (std::vector<std::wstring>{L"vncviewer", L"127.0.0.21::5900"}));
    tab->Stop();
    // Just one viewer is ended: the first had closed by itself before and must not be ended a
    // second time.
    EXPECT_EQ(viewers->ended, std::vector<pid_t>{101});
    EXPECT_TRUE(AwaitCommand(channel, "vnc stop", kPushWait));
}

TEST_F(PcTabCommands, AViewerThatCannotStartIsNamedToTheOperatorWhoAskedAndThePcIsStopped)
{
    const int pc = AddPc(21);
    PcChannel channel = Channel(21);
    Open();
    WaitForStatus(pc, L"Available");
    // Possible only after Open, which creates the fake.
    viewers->failStart = true;
    // A PC this console did not ask for says nothing to its operator.
    const int boxes = ui::seam::MessageBoxCount();
    // No request is pending for this PC, so the viewer is not even tried, which the empty started
    // list confirms.
    window->SendMessage(WM_VNC_READY, 5900, static_cast<intptr_t>(inet_addr("127.0.0.21")));
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    EXPECT_TRUE(viewers->started.empty());

    Select({pc});
    Choose(kRemoteControl);
    ASSERT_TRUE(AwaitCommand(channel, "vnc start admin", kPushWait));
    ASSERT_TRUE(channel.Write("vnc ready for admin 5900\r\n"));
    // The box appears inside SendMessage, so its answer is queued by ExpectOneBox before the
    // message is sent.
    EXPECT_EQ(ExpectOneBox([&] {
                  window->SendMessage(WM_VNC_READY, 5900, static_cast<intptr_t>(inet_addr("127.0.0.21")));
              }),
              L"The remote viewer vncviewer could not be started for 127.0.0.21.");
    // The fake records the attempt even though it fails, and one entry means that the start was
    // not repeated.
    EXPECT_EQ(viewers->started.size(), 1u);
    // Its VNC server does not stay open for a viewer that never came.
    now += RemoteViewers::kStopDelay;
    // The clock has just reached the stop delay, and the tick makes the tab act on it although no
    // viewer ever ran.
    tab->SendMessage(ui::WM_TIMER, CDlgChildPC::kViewerTimer, 0);
    EXPECT_TRUE(AwaitCommand(channel, "vnc stop", kPushWait));
}

TEST_F(PcTabCommands, ADoubleClickChecksOutASessionAndStartsOneOnAFreePc)
{
    const int busy = AddPc(21);
    const int free = AddPc(22);
    StartOpenTime(busy);
    // Moves the start of the session back, so that the checkout has time to charge for.
    AgeSession(busy, 65);
    Open();
    WaitForStatus(busy, L"Open Time");

    Select({busy});
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    std::wstring cost;
    EXPECT_TRUE(WithDialog(
        CDlgCheckOut::kTemplateId, [&] { List().Notify(ui::NM_DBLCLK, List().FindItemByData(busy), 0); },
        [&](ui::Dialog& dialog) {
            // The shown cost is kept and compared with the booked row afterwards, so the test
            // needs no price of its own: what the operator saw has to be what was charged.
            cost = dialog.Control<ui::Edit>(CDlgCheckOut::kCost).GetWindowText();
            ui::seam::TypeInto(dialog, CDlgCheckOut::kPrePaid, L"50");
            ui::seam::Click(dialog, ui::IDOK);
        }));
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to checkout the current session?");
    EXPECT_EQ(Pc(busy).status, PC_STATUS_AVAILABLE);
    const std::vector<BookedRow> charged = Booked(L"CHANGE");
    ASSERT_EQ(charged.size(), 1u);
    // Both sides are compared as formatted money, the way the dialog shows it.
    EXPECT_EQ(MoneyText(charged.front().money), cost);

    Select({free});
    // Yes for the question whether to start, OK for the box that reports success.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    List().Notify(ui::NM_DBLCLK, List().FindItemByData(free), 0);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Session was started successfully.");
    EXPECT_EQ(Pc(free).status, PC_STATUS_OPEN_TIME);
}

TEST_F(PcTabCommands, TheSessionDialogsOpenForTheSelectedPcs)
{
    const int timeLimit = AddPc(21);
    const int free = AddPc(22);
    const int member = AddPc(23);
    AddMember(L"bob", L"Member", 10.0f);
    PcChannel freePc = Channel(22);
    // Sent to the service directly, as the session is only a starting condition: 60 minutes,
    // nothing paid, with the time-limit status.
    Send(L"opentime", RemoteArguments().Operator().Int(timeLimit).Int(60).Money(0.0f).Int(PC_STATUS_TIME_LIMIT));
    StartMemberSession(member, L"bob");
    Open();
    WaitForStatus(free, L"Available");
    WaitForStatus(member, L"Member Session");

    // Bonus time goes to the PCs in a session only.
    Select({timeLimit, free, member});
    // The free PC is selected as well; the command has to pass over it instead of refusing the
    // whole selection.
    EXPECT_TRUE(ChooseWithDialog(kBonusTime, CDlgBonusTime::kTemplateId, [](ui::Dialog& dialog) {
        ui::seam::TypeInto(dialog, CDlgBonusTime::kMinutes, L"15");
        ui::seam::Click(dialog, ui::IDOK);
    }));
    EXPECT_EQ(Pc(timeLimit).bonus, 15);
    EXPECT_EQ(Pc(member).bonus, 15);
    EXPECT_EQ(Pc(free).bonus, 0);

    // The time-limit session moves to the free PC.
    Select({timeLimit});
    EXPECT_TRUE(ChooseWithDialog(kMoveClient, CDlgMoveClient::kTemplateId, [&](ui::Dialog& dialog) {
        // The candidate is found by name, so the test does not depend on the order of the list.
        ui::seam::ChooseItem(dialog, CDlgMoveClient::kCandidates,
                             RowNamed(dialog, CDlgMoveClient::kCandidates, L"PC-22"));
        ui::seam::Click(dialog, ui::IDOK);
    }));
    EXPECT_EQ(Pc(free).status, PC_STATUS_TIME_LIMIT);

    // The member session and the administrator's session open the start dialog in their mode.
    WaitForStatus(timeLimit, L"Offline");
    Select({timeLimit});
    // The drive only looks for the member and leaves the dialog open, so WithDialog cancels it and
    // no session starts.
    EXPECT_TRUE(ChooseWithDialog(kStartMember, CDlgStartSession::kTemplateId, [](ui::Dialog& dialog) {
        EXPECT_GE(RowNamed(dialog, CDlgStartSession::kMembers, L"bob"), 0);
    }));
    // The moved session has to reach the list before the PC is selected, since the rules go by the
    // status in the row.
    WaitForStatus(free, L"Time Limit");
    Select({free});
    EXPECT_TRUE(ChooseWithDialog(kShowProcesses, CDlgClientProcesses::kTemplateId, [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.Control<ui::Edit>(CDlgClientProcesses::kComputerName).GetWindowText(), L"PC-22");
    }));

    // The member's top-up from the side panel.
    Select({member});
    // The click fills the side panel with the member's account, which the top-up then works on.
    List().Notify(ui::NM_CLICK, List().FindItemByData(member), 0);
    EXPECT_EQ(tab->Control<ui::Edit>(CDlgChildPC::kAccount).GetWindowText(), L"bob");
    EXPECT_TRUE(WithDialog(
        CDlgTopup::kTemplateId, [&] { ui::seam::Click(*tab, CDlgChildPC::kTopUp); }, [](ui::Dialog&) {}));
    // The PC groups are managed in their dialog; the group filter lists them afterwards.
    std::wstring message;
    // The group is added at the service while the dialog is open. When it closes, the tab has to
    // read the groups again.
    EXPECT_TRUE(WithDialog(
        CDlgPCGroup::kTemplateId, [&] { ui::seam::Click(*tab, CDlgChildPC::kManageGroups); },
        [&](ui::Dialog&) { ASSERT_EQ(g_remoteDB.PcGroupAddNew(L"Lounge", L"", message), 1); }));
    const auto& groups = tab->Control<ui::ComboBox>(CDlgChildPC::kGroups);
    // The newest group stands last in the filter.
    EXPECT_EQ(groups.GetLBText(groups.GetCount() - 1), L"Lounge");

    // Orders sell for the PC and its account in the store tab.
    Choose(kOrders);
    // The member's row is still selected from above, so the orders command has its one PC.
    EXPECT_TRUE(window->Tab(CVantrelDlg::kStoreTab)->Page().IsWindowVisible());
}

TEST_F(PcTabCommands, ExitAndUpdateReachTheClientOfTheOneSelectedPc)
{
    const int pc = AddPc(21);
    // The installer the service hands to a client that updates itself.
    std::filesystem::create_directories(run.folder.Path() + "/Client");
    // The text is nine bytes long, which is the number expected in the push below.
    run.folder.WriteFile("Client/ClientSetup", "installer");
    PcChannel channel = Channel(21);
    Open();
    WaitForStatus(pc, L"Available");
    Select({pc});
    Choose(kExitClient);
    EXPECT_TRUE(AwaitCommand(channel, "exitclient", kPushWait));
    ASSERT_TRUE(channel.Write("cmd unknown\r\n"));
    EXPECT_EQ(ChooseExpectingBox(kUpdateClient, ui::IDYES), L"Do you want to update client to this PC? [PC-21]");
    // The command announces the length and the file follows as raw bytes on the same channel, so
    // exactly nine are read after the line.
    EXPECT_EQ(NextCommand(channel, kPushWait), "updateclient 9");
    EXPECT_EQ(channel.ReadBytes(9), "installer");
}

TEST_F(PcTabCommands, DeleteTakesTheFreePcsAndNamesThoseInASession)
{
    const int free = AddPc(21);
    const int busy = AddPc(22);
    StartOpenTime(busy);
    Open();
    WaitForStatus(busy, L"Open Time");
    Select({free, busy});
    const int boxes = ui::seam::MessageBoxCount();
    // Yes for the question, then OK for the result box, which appears because one PC was refused.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    Choose(kDeletePcs);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Deleted 1 of 2 PCs.\nPC-22: The PC is in a session.");
    PcInfo gone;
    // PcGet returns 1 even when the PC no longer exists and then leaves the record as it was, so a
    // value set beforehand tells a deleted PC from a found one.
    gone.id = -1;
    EXPECT_EQ(g_remoteDB.PcGet(free, gone), 1);
    EXPECT_EQ(gone.id, -1);
    EXPECT_EQ(Pc(busy).status, PC_STATUS_OPEN_TIME);
    // The row disappears only when the list has caught up with the service, so it is awaited and
    // not checked at once.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return List().FindItemByData(free) < 0; }, kWaitMs));
}

TEST_F(PcTabCommands, HeadersSortWithSessionsOnTopAndTheLogAreaComesAndGoes)
{
    const int first = AddPc(21);
    const int busy = AddPc(22);
    const int last = AddPc(23);
    AddMember(L"bob", L"Member", 10.0f);
    PcChannel busyPc = Channel(22);
    StartMemberSession(busy, L"bob");
    Open();
    WaitForStatus(first, L"Offline");
    WaitForStatus(last, L"Offline");
    WaitForStatus(busy, L"Member Session");
    const auto names = [&] {
        std::vector<std::wstring> shown;
        for (int row = 0; row < List().GetItemCount(); ++row)
            shown.push_back(List().GetItemText(row, static_cast<int>(PcColumn::Name)));
        return shown;
    };
    // A header click names no row, hence -1, and gives the column in its place.
    List().Notify(ui::LVN_COLUMNCLICK, -1, static_cast<int>(PcColumn::Address));
    // The PC in session stays on top whatever the column; only the others follow the address, here
    // ascending.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"PC-22", L"PC-21", L"PC-23"}));
    List().Notify(ui::LVN_COLUMNCLICK, -1, static_cast<int>(PcColumn::Name));
    // This click sorts the names descending, so PC-23 comes before PC-21, yet the PC in session
    // still leads.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"PC-22", L"PC-23", L"PC-21"}));

    // Show Log Area hides the log and remembers it, and shows it again.
    Select({first});
    auto& log = tab->Control<ui::Edit>(CDlgChildPC::kLog);
    // The settings start out empty, so the log is visible at first: the first pick hides it and
    // the second brings it back.
    for (const bool shown : {false, true}) {
        Choose(kShowLogArea);
        EXPECT_EQ(log.IsWindowVisible(), shown);
        // The default of -1 tells a missing entry from a stored 0, so hiding the log without
        // remembering it would fail.
        EXPECT_EQ(platform::ReadIniInt(GetLocalSettingsFile(), L"Config", L"ShowLogArea", -1), shown ? 1 : 0);
    }
}

} // namespace
