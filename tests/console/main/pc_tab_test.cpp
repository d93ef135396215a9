// The console's PC tab in its main window, filled by its refresh thread from the built server
// program on loopback, where emulated café PCs register from their own 127.0.0.x addresses.
#include "console/pc/DlgChildPC.h"

#include <filesystem>
#include <memory>
#include <string>

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "console/main/LoggedInConsole.h"

#include "billing/ServiceAdmin.h"
#include "billing/support/EmulatedPc.h"
#include "console/login/OperatorLogin.h"
#include "console/main/VantrelDlg.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/WorkerPool.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/RemoteChannel.h"

namespace {

// Upper bound for each wait on the refresh thread or the service, not a fixed delay: a wait ends
// as soon as its condition holds.
constexpr int kWaitMs = 15000;

// The tests register PCs through AddPc before Open where they need rows, then poll the list,
// because the rows arrive from the refresh thread some time after the window is created.
class PcTab : public LoggedInConsole {
protected:
    // Text 121 is the format the status bar's first pane is filled from; the counts are compared
    // with its finished form.
    static void SetUpTestSuite()
    {
        StartWindowLayer({{121, L"Free : %d PCs | Occupied : %d PCs | Total : %d PCs"}});
    }

    // A café PC announcing itself from its own address; its id on the service.
    int AddPc(const std::string& address, const std::string& name)
    {
        // The request is sent from the given loopback address, so the service sees a separate PC
        // for each address although they share one machine.
        const std::string reply =
            EmulatedPc(address, kBillingPort).Request("updatesysteminfo hostname=" + name + "\r\n");
        EXPECT_EQ(reply.substr(0, 3), "+OK") << reply;
        PcInfo pc;
        // The lookup goes over the logged-in remote channel and must find exactly one record, so a
        // test gives its PCs distinct names.
        EXPECT_EQ(g_remoteDB.PcGetListByName(platform::FromUtf8(name), pc), 1);
        return pc.id;
    }
    // Makes the window with its real tabs: makeTabs stays unset and just the orders count is
    // replaced by a constant zero. The assertions return from this helper alone, so a failed Open
    // does not stop the calling test by itself.
    void Open()
    {
        ConsoleParts parts;
        parts.pendingOrders = [] { return std::optional<size_t>(0); };
        window = std::make_unique<CVantrelDlg>(admin, false, std::make_unique<RecordingActions>(actions),
                                               std::move(parts));
        ASSERT_TRUE(window->Create());
        // The tab is owned by the window; this pointer is valid only while the window exists.
        tab = dynamic_cast<CDlgChildPC*>(window->Tab(CVantrelDlg::kPcTab));
        ASSERT_NE(tab, nullptr);
    }
    ui::ListView& List() const { return tab->Control<ui::ListView>(CDlgChildPC::kList); }
    // The text in the PC's row, empty while it has none.
    std::wstring Cell(int pcId, PcColumn column) const
    {
        // The row is looked up by PC id at each call, because a refresh may add, remove or move
        // rows between two reads. A negative index means that the PC has no row yet.
        const int row = List().FindItemByData(pcId);
        return row < 0 ? L"" : List().GetItemText(row, static_cast<int>(column));
    }

    std::vector<std::wstring> actions;
    CDlgChildPC* tab = nullptr;
};

// Follows a PC through its life in the list: registered, given a session, selected, deleted. The
// changes are made on the service, and the list has to pick them up through its own refreshes.
TEST_F(PcTab, FillsFromTheServiceAndShowsANewSessionWithinTwoRefreshes)
{
    const int first = AddPc("127.0.0.21", "PC-21");
    const int second = AddPc("127.0.0.22", "PC-22");
    Open();
    // Both names are awaited in one condition, so the count of 2 below is read after the whole
    // first fill and not halfway through it.
    ASSERT_TRUE(ui::seam::WaitFor(
        [&] { return Cell(first, PcColumn::Name) == L"PC-21" && Cell(second, PcColumn::Name) == L"PC-22"; },
        kWaitMs));
    // The server's own address is never listed.
    for (int row = 0; row < List().GetItemCount(); ++row)
        EXPECT_NE(List().GetItemText(row, static_cast<int>(PcColumn::Address)), L"127.0.0.1");
    EXPECT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(Cell(first, PcColumn::Address), L"127.0.0.21");
    ui::seam::SaveScreenshot(*window, "console-pc-tab-report");

    std::wstring reply;
    // Taken before the command is sent, so a pass that merges while the command is still being
    // answered counts against the limit too.
    const int before = tab->MergedPasses();
    ASSERT_EQ(admin.SendCommand(L"opentime", L"ADMIN\t" + std::to_wstring(first) + L"\t60\t0\t6", reply), 1)
        << platform::ToUtf8(reply);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return Cell(first, PcColumn::Status) == L"Time Limit"; }, kWaitMs));
    // Two passes are allowed, not one: a pass already under way when the session starts may have
    // read the old state, and the next one must then show it. With before at 4, the count may be
    // at most 6 here.
    EXPECT_LE(tab->MergedPasses() - before, 2);
    EXPECT_FALSE(Cell(first, PcColumn::TimeLeft).empty());
    // A session is busy in the status bar's counts.
    window->SendMessage(ui::WM_TIMER, CVantrelDlg::kSecondTimer, 0);
    // The timer message is sent by hand, so the counts are recomputed at once: two PCs, one of
    // them in a Time Limit session, leave one free.
    EXPECT_EQ(window->StatusBar()->GetText(0), L"Free : 1 PCs | Occupied : 1 PCs | Total : 2 PCs");
    ui::seam::SaveScreenshot(*window, "console-pc-tab-session");

    // The selected PC's panel.
    const int row = List().FindItemByData(first);
    // Selecting the row and then sending the row update makes the panel follow the selection
    // without waiting for another refresh.
    List().SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    window->SendMessage(WM_UPDATE_PC_ROW, 0, 0);
    EXPECT_EQ(tab->Control<ui::Edit>(CDlgChildPC::kPcName).GetWindowText(), L"PC-21");

    // A PC deleted on the server goes from the list.
    ASSERT_EQ(admin.SendCommand(L"pcdelete", std::to_wstring(second), reply), 1) << platform::ToUtf8(reply);
    // The command's success says that the server has deleted the PC; the row goes later, with a
    // refresh, hence the wait.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return List().FindItemByData(second) < 0; }, kWaitMs));
}

// No PC is registered here: the window is opened for the real list's font and default column
// width, and the status texts are measured against those.
TEST_F(PcTab, TheStatusColumnShowsEveryStatusWholeInEnglishAndGermanAtItsDefaultWidth)
{
    Open();
    const std::wstring german = ui::ResourceFolder() + L"/Language/deu.ini";
    // Measured with the list's own font, since another font would give pixel widths that say
    // nothing about this column.
    const QFontMetrics metrics(List().Widget()->font());
    // The view's margins around a cell's text, with room to spare.
    constexpr int kCellMargins = 12;
    const int width = List().GetColumnWidth(static_cast<int>(PcColumn::Status));
    // The loop relies on the status values running without gaps from offline to free session; a
    // status added after the last one needs a new upper bound here.
    for (int status = PC_STATUS_OFFLINE; status <= PC_STATUS_FREE_SESSION; ++status) {
        PcRowData row;
        row.pc.status = status;
        const std::wstring english = PcStatusText(row);
        // The English text is the key in the language file. The empty default makes a missing
        // translation show up as a failure instead of passing with the English width.
        const std::wstring translated = platform::ReadIniString(german, L"Language", english, L"");
        EXPECT_FALSE(translated.empty()) << platform::ToUtf8(english);
        for (const std::wstring& text : {english, translated}) {
            SCOPED_TRACE(platform::ToUtf8(text));
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdWString(text)) + kCellMargins, width);
        }
    }
}

TEST_F(PcTab, ASearchNarrowsTheListAndTheLogAreaKeepsItsLimit)
{
    const int first = AddPc("127.0.0.21", "PC-21");
    AddPc("127.0.0.22", "KIOSK-22");
    Open();
    ASSERT_TRUE(ui::seam::WaitFor([&] { return List().GetItemCount() == 2; }, kWaitMs));
    // The text "PC-" occurs in PC-21 but not in KIOSK-22, so exactly one of the two rows should
    // remain.
    ui::seam::TypeInto(*tab, CDlgChildPC::kSearchText, L"PC-");
    ui::seam::Click(*tab, CDlgChildPC::kSearch);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return List().GetItemCount() == 1; }, kWaitMs));
    EXPECT_GE(List().FindItemByData(first), 0);

    const std::wstring line(1000, L'x');
    // The lines are 1002 characters long with their line ends. The division rounds down by less
    // than one line, so two extra lines are enough to push the total past the limit whatever its
    // value.
    for (int i = 0; i < CDlgChildPC::kLogLimit / 1000 + 2; ++i) {
        const std::wstring text = line + L"\r\n";
        // The message carries a bare pointer to a string that dies at the end of this pass of the
        // loop. That works with SendMessage, which returns after the text was handled; a posted
        // message would find it gone.
        window->SendMessage(WM_LOG_TEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    // Staying below the limit after more text than that was sent shows that the log drops text
    // when it fills up.
    EXPECT_LT(tab->Control<ui::Edit>(CDlgChildPC::kLog).GetTextLength(), CDlgChildPC::kLogLimit);
}

TEST_F(PcTab, ADraggedIconSendsItsPositionForThatPcOnlyWhileRefreshesRun)
{
    const int dragged = AddPc("127.0.0.21", "PC-21");
    const int other = AddPc("127.0.0.22", "PC-22");
    Open();
    // Item 1 of the view list is the graphical view; the drag is tested there, and the next line
    // stops the test if the order of the items changes.
    ui::seam::ChooseItem(*tab, CDlgChildPC::kViews, 1);
    ASSERT_EQ(tab->CurrentView(), CDlgChildPC::View::Graphical);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return List().GetItemCount() == 2; }, kWaitMs));
    ui::seam::SaveScreenshot(*window, "console-pc-tab-map");
    // The count before the drag is the reference for both later checks: one pass must merge during
    // the drag and a further one by the end.
    const int passes = tab->MergedPasses();
    // The icon view's drag, as it reports it: the drag begins on the row, the button comes up
    // over the tab. The refresh may move the rows in between; the drop finds the PC by its id.
    List().Notify(ui::LVN_BEGINDRAG, List().FindItemByData(dragged), 0);
    // Holds the drag open until a refresh has merged, so the drop is made on rows that may have
    // been rebuilt since the drag began.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return tab->MergedPasses() > passes; }, kWaitMs));
    tab->SendMessage(ui::WM_LBUTTONUP, 0, 0);
    PcInfo pc;
    // The record is read again from the service until the position appears, because the drop need
    // not have reached the service when the message returns.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return g_remoteDB.PcGet(dragged, pc) == 1 && !pc.position.empty(); },
                                  kWaitMs));
    EXPECT_TRUE(ParseIconPosition(pc.position).has_value()) << platform::ToUtf8(pc.position);
    // The same variable is filled anew with the other PC's record; its empty position shows that
    // the drop was stored for the dragged PC alone.
    ASSERT_EQ(g_remoteDB.PcGet(other, pc), 1);
    EXPECT_EQ(pc.position, L"");
    // Refreshes went on around the drag.
    EXPECT_TRUE(ui::seam::WaitFor([&] { return tab->MergedPasses() > passes + 1; }, kWaitMs));
}

TEST_F(PcTab, ExitStopsTheRefreshThreadAndSavesTheColumnWidths)
{
    // Written before Open, since the widths are read while the list is built. The entries cover
    // the parser's cases: "x" gives 80, "-70" gives width 70 with right alignment, the empty one
    // 80, and 99999 is cut to 10000.
    platform::WriteIniString(GetLocalSettingsFile(), L"ListWidth", L"PCList", L"x,-70,,99999");
    Open();
    EXPECT_EQ(List().GetColumnWidth(0), 80); // not a number
    EXPECT_EQ(List().GetColumnWidth(1), 70);
    EXPECT_EQ(List().GetColumnAlign(1), ui::ColumnAlign::Right);
    EXPECT_EQ(List().GetColumnWidth(2), 80);    // empty
    EXPECT_EQ(List().GetColumnWidth(3), 10000); // at most
    // A width differing from both the stored and the default one, so the saved text proves that
    // the current widths are written and not the ones once read.
    List().SetColumnWidth(0, 133);
    ASSERT_TRUE(tab->IsRefreshThreadRunning());
    window->SendMessage(ui::WM_COMMAND, 32788, 0);
    // Checked straight after the exit command with no wait: the thread must have ended by the time
    // the command returns.
    EXPECT_FALSE(tab->IsRefreshThreadRunning());
    const std::wstring saved = platform::ReadIniString(GetLocalSettingsFile(), L"ListWidth", L"PCList", L"");
    // The minus sign of the right-aligned column survives the round trip, the corrected values
    // replace the bad ones, and the fifth column, which had no entry, is saved with its default
    // 80.
    EXPECT_TRUE(saved.starts_with(L"133,-70,80,10000,80,")) << platform::ToUtf8(saved);
}

} // namespace
