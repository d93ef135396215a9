// The report tab against the built server program run in service mode on loopback, over a known
// day of event-log rows: the searches, the total, the export read back byte for byte, and the
// deletions, as an Admin and as a Cashier operator.
#include "console/reports/DlgChildReport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/reports/ReportDates.h"
#include "console/support/ConsoleService.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/MemberInfo.h"

namespace {

constexpr CalendarDay kDay{2020, 3, 10};
// An upper limit in milliseconds for a search to come back from the server and be shown.
constexpr int kSearchWaitMs = 20000;

// The fields stand in the order in which `SetUp` binds them. The rows of 9 and 11 March lie in the
// last second before `kDay` and the first one after it, so a range that is one second too wide on
// either side lists eve or fred.
struct SeededRow {
    const wchar_t* date;
    const wchar_t* account;
    const wchar_t* pc;
    const wchar_t* event;
    double money;
    double balance;
    const wchar_t* description;
};

// Stored in this order; the service lists a day newest first, rows of one second the later first.
const SeededRow kSeeded[] = {
    {L"2020-03-09 23:59:59", L"eve", L"PC05", L"LOGIN", 1.0, 1.0, L"the day before"},
    {L"2020-03-10 08:00:00", L"anna", L"PC01", L"LOGIN", 0.0, 10.0, L"Session start"},
    {L"2020-03-10 09:15:00", L"bob", L"PC02", L"TOPUP", 5.5, 15.5, L"Top-up \"cash\",\there"},
    {L"2020-03-10 10:00:00", L"anna", L"", L"MEMBERUPDATE", 0.0, 10.0, L"-2 points"},
    {L"2020-03-10 18:30:59", L"carl", L"PC03", L"CHANGE", 1.25, 3.0, L"=SUM(A1)"},
    {L"2020-03-10 18:30:59", L"carl", L"PC03", L"CHANGE", 1.25, 3.0, L"=SUM(A1)"},
    {L"2020-03-10 18:31:00", L"dave", L"PC04", L"PRODUCTORDER", 2.0, 0.0, L"Cola"},
    {L"2020-03-11 00:00:00", L"fred", L"PC06", L"LOGIN", 1.0, 1.0, L"the day after"},
};

// Puts the known rows into the service's database before a test opens its tab. Searches are shown
// some time after the action that asks for them, so the helpers watch the tab's count of shown
// searches before they read the list. `SeededRows` and `DeletionRecords` read the database itself,
// to tell what was deleted from what is merely no longer listed.
class ReportTab : public ConsoleServiceTest {
protected:
    void SetUp() override
    {
        ConsoleServiceTest::SetUp();
        // A base set-up that was skipped or failed leaves no database to rely on. The return is
        // needed because a fatal failure inside the base function ends just that function.
        if (IsSkipped() || HasFatalFailure())
            return;
        FolderDatabase database = Database();
        for (const SeededRow& row : kSeeded) {
            // The values are bound, not pasted into the statement, so the quotes and the tab in
            // bob's description arrive unchanged. Parameters count from 1.
            CppSQLite3Statement insert = database.Db().CompileStatement(
                L"INSERT INTO table_report (report_date, report_account, report_pc_name, report_event, "
                L"report_money, report_balance, report_description) VALUES (?, ?, ?, ?, ?, ?, ?)");
            insert.BindText(1, row.date);
            insert.BindText(2, row.account);
            insert.BindText(3, row.pc);
            insert.BindText(4, row.event);
            insert.BindDouble(5, row.money);
            insert.BindDouble(6, row.balance);
            insert.BindText(7, row.description);
            insert.Execute();
        }
    }
    // The tab shown as the main window makes it, its clock at noon of the day, its first search
    // (Today) shown.
    void OpenTab(CDlgChildReport& tab)
    {
        Open(tab);
        // Opening the tab starts a search without a click. Reading the list before it is shown
        // would find no rows yet.
        ASSERT_TRUE(ui::seam::WaitFor([&] { return tab.ShownSearches() >= 1; }, kSearchWaitMs));
    }
    static std::unique_ptr<CDlgChildReport> MakeTab()
    {
        // The presets go by this clock, so Today means 10 March 2020 whatever the date of the run.
        return std::make_unique<CDlgChildReport>([] { return LocalTimeOf(kDay, 12, 0); });
    }
    // Runs the action, which searches, and waits until its search is shown.
    static void AndWaitForSearch(CDlgChildReport& tab, const std::function<void()>& action)
    {
        // The count is taken before the action. Taken after it, a search shown while the action
        // still runs would be missed and the wait would end in a failure.
        const int before = tab.ShownSearches();
        action();
        ASSERT_TRUE(ui::seam::WaitFor([&] { return tab.ShownSearches() > before; }, kSearchWaitMs));
    }
    // Reads the texts as the list shows them, from top to bottom, so the tests check order and
    // formatting too. The enum's value doubles as the list's column index.
    static std::vector<std::wstring> Column(CDlgChildReport& tab, CDlgChildReport::Column column)
    {
        auto& list = tab.Control<ui::ListView>(CDlgChildReport::kRows);
        std::vector<std::wstring> texts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            texts.push_back(list.GetItemText(row, static_cast<int>(column)));
        return texts;
    }
    static std::vector<std::wstring> Accounts(CDlgChildReport& tab)
    {
        return Column(tab, CDlgChildReport::Column::Account);
    }
    // The types used below are 0 for the account, 1 for the PC, 2 for the event, 3 for the
    // description and 4 for money. Type and text are both set on each call, so nothing of an
    // earlier filter stays.
    static void Filter(CDlgChildReport& tab, int type, const std::wstring& text)
    {
        tab.Control<ui::ComboBox>(CDlgChildReport::kFilter).SetCurSel(type);
        tab.Control<ui::Edit>(CDlgChildReport::kSearchText).SetWindowText(text);
        AndWaitForSearch(tab, [&] { ui::seam::Click(tab, CDlgChildReport::kSearch); });
    }
    // The seeded rows of the event still stored.
    int SeededRows(const std::wstring& event)
    {
        // The database is opened anew for the count. The pattern on the date leaves out rows of
        // the same event that bear another year, such as a login logged during the run.
        FolderDatabase database = Database();
        return database.Db().ExecuteScalar(
            L"SELECT count(*) FROM table_report WHERE report_event = ? AND report_date LIKE '2020-%'", event);
    }
    // Counts the log rows that deletions leave behind, one for each deleted row as the tests below
    // expect. There is no limit on the date here.
    int DeletionRecords()
    {
        FolderDatabase database = Database();
        return database.Db().ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_event = ?",
                                           std::wstring(L"REPORTDELETE"));
    }
    // The member is created first and given a password in a second call; both return 1 on success.
    // This has to happen before the test logs in as this operator.
    static void AddCashier()
    {
        std::wstring message;
        ASSERT_EQ(g_remoteDB.MemberAddNew(L"kate", L"", 1, L"3001/01/01", L"", L"", L"", L"", L"", 0.0f,
                                          L"Cashier", L"", message),
                  1)
            << platform::ToUtf8(message);
        ASSERT_EQ(g_remoteDB.MemberChangePassword(L"kate", L"", L"till", 1, message), 1);
    }
};

using Col = CDlgChildReport::Column;

TEST_F(ReportTab, TodayListsTheDayNewestFirstWithItsTotalAndTheRangeCoversWholeMinutes)
{
    const auto tab = MakeTab();
    OpenTab(*tab);
    // The total below is the sum of these rows: 2.00 + 1.25 + 1.25 + 0.00 + 5.50 + 0.00 = 10.00.
    // Eve and fred would add 1.00 each if the day's limits let them in.
    EXPECT_EQ(Accounts(*tab),
              (std::vector<std::wstring>{L"dave", L"carl", L"carl", L"anna", L"bob", L"anna"}));
    EXPECT_EQ(Column(*tab, Col::Date).front(), L"2020-03-10 18:31:00");
    EXPECT_EQ(Column(*tab, Col::Money),
              (std::vector<std::wstring>{L"2.00", L"1.25", L"1.25", L"0.00", L"5.50", L"0.00"}));
    // Index 4 is bob's row, the fifth from the top in the newest-first order.
    EXPECT_EQ(Column(*tab, Col::Balance).at(4), L"15.50");
    // The record line carries a TAB as a blank.
    EXPECT_EQ(Column(*tab, Col::Description).at(4), L"Top-up \"cash\", here");
    EXPECT_EQ(tab->Control<ui::Edit>(CDlgChildReport::kTotal).GetWindowText(), L"10.00");

    // An end at 18:30 holds 18:30:59; a start at 08:00 holds 08:00:00 and nothing before.
    tab->Control<ui::DateTimePicker>(CDlgChildReport::kEndTime).SetTime(LocalTimeOf(kDay, 18, 30));
    // The range now ends at 18:30:59. Both of carl's rows fall in that very second and stay, while
    // dave's at 18:31:00 drops out and takes his 2.00 off the total.
    AndWaitForSearch(*tab, [&] { ui::seam::Click(*tab, CDlgChildReport::kSearch); });
    EXPECT_EQ(Accounts(*tab), (std::vector<std::wstring>{L"carl", L"carl", L"anna", L"bob", L"anna"}));
    EXPECT_EQ(tab->Control<ui::Edit>(CDlgChildReport::kTotal).GetWindowText(), L"8.00");

    // Yesterday from the preset combo.
    AndWaitForSearch(*tab, [&] { ui::seam::ChooseItem(*tab, CDlgChildReport::kPreset, 1); });
    // Eve's row is at 23:59:59, so finding it shows that the preset also replaced the end of 18:30
    // set above. Otherwise the list would be empty.
    EXPECT_EQ(Accounts(*tab), std::vector<std::wstring>{L"eve"});
    ui::seam::ChooseItem(*tab, CDlgChildReport::kPreset, 0);
    // Waits for the six rows of the full day, not for a count of searches. Dave's return shows
    // that the end time was reset once more.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return Accounts(*tab).size() == 6; }, kSearchWaitMs));
    ui::seam::SaveScreenshot(*tab, "console-report-tab");
    tab->DestroyWindow();
}

TEST_F(ReportTab, FiltersSearchTheirColumnAndMoneyListsTheMoneyEventsWithoutAText)
{
    const auto tab = MakeTab();
    OpenTab(*tab);
    struct Case {
        int type;
        const wchar_t* text;
        std::vector<std::wstring> accounts;
        const wchar_t* total;
    };
    // The total follows the listed rows: carl's two changes make 2.50. A part of the text is
    // enough, as "LOG" finds LOGIN. The money filter goes by the event and not by the amount:
    // anna's login is listed with 0.00, while her member update, also 0.00, is not.
    const Case cases[] = {
        {0, L"carl", {L"carl", L"carl"}, L"2.50"},
        {1, L"PC02", {L"bob"}, L"5.50"},
        {2, L"LOG", {L"anna"}, L"0.00"},
        {3, L"points", {L"anna"}, L"0.00"},
        // Money with an empty text: every money event, not the member update.
        {4, L"", {L"dave", L"carl", L"carl", L"bob", L"anna"}, L"10.00"},
        // Any other filter with an empty text: the whole range.
        {2, L"", {L"dave", L"carl", L"carl", L"anna", L"bob", L"anna"}, L"10.00"},
        {0, L"nobody", {}, L"0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(std::to_wstring(c.type) + L" " + c.text));
        Filter(*tab, c.type, c.text);
        EXPECT_EQ(Accounts(*tab), c.accounts);
        EXPECT_EQ(tab->Control<ui::Edit>(CDlgChildReport::kTotal).GetWindowText(), c.total);
    }
    tab->DestroyWindow();
}

TEST_F(ReportTab, ExportWritesTheListedRowsSoNoFieldShiftsAColumnOrBecomesAFormula)
{
    const auto tab = MakeTab();
    OpenTab(*tab);
    const testfs::TempFolder folder("report_export");
    Filter(*tab, 3, L"\""); // bob's quoted top-up
    // The answer has to be waiting before the click, because the click itself opens the file
    // dialog. The last argument picks the file type, 1 for CSV and 0 for text.
    ui::seam::AnswerNextFileDialog((folder / "day.csv").wstring(), 1);
    ui::seam::Click(*tab, CDlgChildReport::kExport);
    EXPECT_EQ(folder.Read("day.csv"),
              "Date,Account,PC Name,Event,Description\r"
              "\"2020-03-10 09:15:00\",\"bob\",\"PC02\",\"TOPUP\",\"Top-up \"\"cash\"\", here\"\r");

    Filter(*tab, 2, L"");
    // "x" with the text filter becomes x.txt.
    ui::seam::AnswerNextFileDialog((folder / "x").wstring(), 0);
    ui::seam::Click(*tab, CDlgChildReport::kExport);
    // The rows come in the order of the list. The missing PC name in anna's update leaves two tabs
    // side by side, which keeps the event in its own column.
    const std::string listed = "Date\tAccount\tPC Name\tEvent\tDescription\r\n"
                               "2020-03-10 18:31:00\tdave\tPC04\tPRODUCTORDER\tCola\r\n"
                               "2020-03-10 18:30:59\tcarl\tPC03\tCHANGE\t'=SUM(A1)\r\n"
                               "2020-03-10 18:30:59\tcarl\tPC03\tCHANGE\t'=SUM(A1)\r\n"
                               "2020-03-10 10:00:00\tanna\t\tMEMBERUPDATE\t'-2 points\r\n"
                               "2020-03-10 09:15:00\tbob\tPC02\tTOPUP\tTop-up \"cash\", here\r\n"
                               "2020-03-10 08:00:00\tanna\tPC01\tLOGIN\tSession start\r\n";
    EXPECT_EQ(folder.Read("x.txt"), listed);

    // An existing file: No keeps it, Yes replaces it.
    folder.Write("x.txt", "old");
    ui::seam::AnswerNextFileDialog((folder / "x.txt").wstring(), 0);
    // Answering No must leave the file's bytes alone, so it was filled with a text that no export
    // would write.
    EXPECT_EQ(ClickExpectingBox(*tab, CDlgChildReport::kExport, ui::IDNO),
              L"The file already exists. Do you want to overwrite it?");
    EXPECT_EQ(folder.Read("x.txt"), "old");
    ui::seam::AnswerNextFileDialog((folder / "x.txt").wstring(), 0);
    (void)ClickExpectingBox(*tab, CDlgChildReport::kExport, ui::IDYES);
    EXPECT_EQ(folder.Read("x.txt"), listed);

    // A target that cannot be replaced (a folder of that name): an error, and what was there stays.
    std::filesystem::create_directory(folder / "r.csv");
    folder.Write("r.csv/kept", "old");
    ui::seam::AnswerNextFileDialog((folder / "r.csv").wstring(), 1);
    // Two boxes come from the one click, and their answers are queued in that order: Yes to the
    // question about overwriting, then OK to the error. The number of boxes is read before the
    // click, which is why the check expects two more.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(*tab, CDlgChildReport::kExport);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2);
    EXPECT_NE(ui::seam::LastMessageBox().text.find(L"cannot be written"), std::wstring::npos);
    EXPECT_EQ(folder.Read("r.csv/kept"), "old");
    // The three entries are day.csv, x.txt and the folder r.csv. A partly written file left by the
    // failed export would make four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3); // no part file left
    tab->DestroyWindow();
}

// Both commands come from the popup menu of a right click. The choice and the answer to the
// question are queued beforehand, since the menu and the box open during the click.
TEST_F(ReportTab, DeleteRemovesExactlyTheSelectedRowsAndDeleteAllEveryListedRowAfterAsking)
{
    const auto tab = MakeTab();
    OpenTab(*tab);
    auto& list = tab->Control<ui::ListView>(CDlgChildReport::kRows);
    // One of the two CHANGE rows of the same second.
    list.SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    ui::seam::ChooseNextPopupCommand(CDlgChildReport::kDelete);
    AndWaitForSearch(*tab, [&] { list.Notify(ui::NM_RCLICK, 1, 0); });
    EXPECT_EQ(Accounts(*tab), (std::vector<std::wstring>{L"dave", L"carl", L"anna", L"bob", L"anna"}));
    EXPECT_EQ(SeededRows(L"CHANGE"), 1);
    EXPECT_EQ(DeletionRecords(), 1);

    // Delete All asks first; No deletes nothing. Only the listed rows go (bob's is not listed).
    Filter(*tab, 0, L"a");
    // The letter "a" occurs in dave, carl and anna but not in bob. That leaves a row of the same
    // day which Delete All must not touch.
    ASSERT_EQ(Accounts(*tab), (std::vector<std::wstring>{L"dave", L"carl", L"anna", L"anna"}));
    list.SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    ui::seam::ChooseNextPopupCommand(CDlgChildReport::kDeleteAll);
    ui::seam::AnswerNextMessageBox(ui::IDNO);
    // Answering No deletes nothing, so here the test does not wait for a new search and goes
    // straight to the question's text and the unchanged count.
    list.Notify(ui::NM_RCLICK, 0, 0);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to delete all 4 listed rows?");
    EXPECT_EQ(DeletionRecords(), 1);

    list.SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    ui::seam::ChooseNextPopupCommand(CDlgChildReport::kDeleteAll);
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    // One row is selected, yet the four listed ones go: Delete All works on the list and not on
    // the selection. A new search follows the deletion and comes back empty.
    AndWaitForSearch(*tab, [&] { list.Notify(ui::NM_RCLICK, 0, 0); });
    EXPECT_TRUE(Accounts(*tab).empty());
    // One record from the single deletion and four from this one.
    EXPECT_EQ(DeletionRecords(), 5);
    Filter(*tab, 0, L"");
    // With the filter cleared the whole day is searched again. Bob's row is left, and the records
    // of the deletions do not turn up in the day either.
    EXPECT_EQ(Accounts(*tab), std::vector<std::wstring>{L"bob"});
    // The days around it were not listed and stay.
    EXPECT_EQ(SeededRows(L"LOGIN"), 2);
    tab->DestroyWindow();
}

TEST_F(ReportTab, ACashiersRightClickOffersNoDeletion)
{
    // The account must exist before `LogIn`, and the login must come before the tab is made, so
    // that the tab works for the cashier from the start.
    AddCashier();
    LogIn(L"kate", L"till");
    const auto tab = MakeTab();
    OpenTab(*tab);
    auto& list = tab->Control<ui::ListView>(CDlgChildReport::kRows);
    ASSERT_EQ(list.GetItemCount(), 6);
    list.SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // A choice and a Yes are queued as in the Admin's test. If the menu did offer the deletion, it
    // would go through and show in the counts below.
    ui::seam::ChooseNextPopupCommand(CDlgChildReport::kDeleteAll);
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    const int boxes = ui::seam::MessageBoxCount();
    list.Notify(ui::NM_RCLICK, 0, 0);
    // Sent all the same, the command is refused too.
    tab->SendMessage(ui::WM_COMMAND, CDlgChildReport::kDelete, 0);
    // No question and no error box appeared for either attempt, nothing was recorded as deleted,
    // and carl's two rows are still stored.
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    EXPECT_EQ(DeletionRecords(), 0);
    EXPECT_EQ(SeededRows(L"CHANGE"), 2);
    tab->DestroyWindow();
}

} // namespace
