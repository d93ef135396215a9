/*
 * Searches the event log for a time range and shows, totals, exports and deletes the rows found.
 * SearchReports reads the controls into a numbered query and wakes the search thread; RunSearch
 * asks the database and posts a message; WindowProc takes the answer and ShowAnswer fills the
 * list. Query and answer each cross between the threads in a one-place slot under its own lock, so
 * controls, rows_ and asked_ are left to the window's thread. Each list item carries its index
 * into rows_, which is how sorted or selected items lead back to their records.
 */
#include "console/reports/DlgChildReport.h"

#include <ctime>
#include <filesystem>
#include <memory>

#include "console/forms/OperatorRights.h"
#include "console/forms/ui/TabPage.h"
#include "console/reports/ReportDates.h"
#include "console/reports/ReportExport.h"
#include "framework/Translation.h"
#include "framework/ui/ListSort.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/ResizeAnchors.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "records/CppSQLite3DB.h"
#include "records/ReportSearch.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Date", ui::ColumnAlign::Left, 80},        {L"Account", ui::ColumnAlign::Left, 80},
    {L"PC Name", ui::ColumnAlign::Left, 80},     {L"Event", ui::ColumnAlign::Left, 80},
    {L"Money", ui::ColumnAlign::Left, 80},       {L"Balance", ui::ColumnAlign::Left, 80},
    {L"Description", ui::ColumnAlign::Left, 80},
};
// A column added to the enum or to the table alone stops the build here. RowOf has to follow the
// same order, which this check does not cover.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgChildReport::Column::Count));

constexpr const wchar_t* kWidthKey = L"ReportList";
constexpr const wchar_t* kDefaultWidths = L"150,80,120,100,80,80,250";
// The position in this table is stored as item data and becomes the type number given to
// ReportGetListByType, so reordering the texts changes what is searched. kMoneyFilter is the
// position of "Money".
constexpr const wchar_t* kFilters[] = {L"Account", L"PC Name", L"Event", L"Description", L"Money"};
static_assert(std::size(kFilters) == kReportSearchTypeCount);
constexpr int kMoneyFilter = 4;
// In the order of DatePreset, because ApplyDatePreset casts the position straight to that enum.
constexpr const wchar_t* kPresets[] = {L"Today",     L"Yesterday",  L"This Week",
                                       L"Last Week", L"This Month", L"Last Month"};
constexpr const wchar_t* kExportFilter = L"TXT Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv||";
// The filter index counts from 0, so 1 is the CSV entry of kExportFilter.
constexpr int kCsvFilter = 1;
// Posted by the search thread when an answer waits to be shown.
constexpr unsigned WM_REPORT_SEARCHED = ui::WM_USER + 0x42;
// The search thread waits for a request; this only bounds how long it sleeps between them.
constexpr auto kIdleWake = std::chrono::hours(1);

tm LocalParts(std::time_t when)
{
    tm local{};
    (void)localtime_r(&when, &local);
    return local;
}

// The day of the date picker with the hour and minute of the time picker.
struct PickedTime {
    CalendarDay day;
    int hour = 0;
    int minute = 0;
};

// Each picker holds a full date and time, of which only one half counts. A date picker at
// 2024-05-15 00:00 and a time picker at 2024-05-01 08:30 give 15 May, 08:30. A picker that yields
// no time leaves its value at 0, the start of 1970.
PickedTime Picked(const ui::DateTimePicker& date, const ui::DateTimePicker& time)
{
    std::time_t dateValue = 0;
    std::time_t timeValue = 0;
    (void)date.GetTime(dateValue);
    (void)time.GetTime(timeValue);
    const tm clock = LocalParts(timeValue);
    return {LocalDay(dateValue), clock.tm_hour, clock.tm_min};
}

void FillCombo(ui::ComboBox& combo, std::span<const wchar_t* const> texts)
{
    combo.ResetContent();
    // The item data keeps the index of the untranslated text, so readers of the choice depend
    // neither on the language nor on where the combo box placed the string.
    for (size_t i = 0; i < texts.size(); ++i)
        combo.SetItemData(combo.AddString(Translate(texts[i])), static_cast<intptr_t>(i));
    combo.SetCurSel(0);
}

} // namespace

// An empty clock is replaced by the system time. The search thread is only prepared here;
// OnInitDialog starts it, once the controls exist.
CDlgChildReport::CDlgChildReport(Clock now)
    : CDlgBasic(kTemplateId, kControls),
      now_(now ? std::move(now) : Clock([] { return static_cast<int64_t>(std::time(nullptr)); })),
      search_(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleWake), [this] { RunSearch(); })
{
    OnClick(kSearch, [this] { SearchReports(); });
    OnClick(kExport, [this] { ExportReports(); });
    OnChange(kPreset, [this] { ApplyDatePreset(); });
    OnNotify(kRows, ui::NM_RCLICK, [this](const ui::NotifyHeader&) {
        ShowMenu();
        return intptr_t{0};
    });
    OnNotify(kRows, ui::LVN_COLUMNCLICK, [this](const ui::NotifyHeader& header) {
        Sort(reinterpret_cast<const ui::ListNotify&>(header).column);
        return intptr_t{0};
    });
}

CDlgChildReport::~CDlgChildReport()
{
    // RunSearch uses the locks, the slots and the window, so the thread has to be stopped before
    // they are destroyed, even when Stop was not called earlier.
    search_.Stop();
}

bool CDlgChildReport::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kRows);
    list.MoveWindow(Control<ui::Static>(kListPlace).GetWindowRect());
    list.SetMultiSelect(true);
    InsertTranslatedColumns(list, kColumns);
    LoadListWidths(list, kWidthKey, kDefaultWidths);
    // The list is tied to all four edges and so grows with the window; the other controls keep
    // their place at the top left.
    AddResizeAnchor(layout_, list, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    for (ui::Window* child : GetChildren()) {
        if (child != &list)
            AddResizeAnchor(layout_, *child, ANCHOR_TOP | ANCHOR_LEFT);
    }
    FillCombo(Control<ui::ComboBox>(kFilter), kFilters);
    FillCombo(Control<ui::ComboBox>(kPreset), kPresets);
    for (const int id : {kStartDate, kEndDate})
        Control<ui::DateTimePicker>(id).SetFormat(L"yyyy-MM-dd");
    for (const int id : {kStartTime, kEndTime})
        Control<ui::DateTimePicker>(id).SetFormat(L"HH:mm");
    Control<ui::Edit>(kTotal).SetWindowText(L"0.00");
    // FillCombo has selected "Today", so ApplyDatePreset now sets the pickers to the current day
    // and asks for the first search. The thread is started before that request.
    search_.Start();
    ApplyDatePreset();
    return true;
}

void CDlgChildReport::Stop()
{
    search_.Stop();
}

void CDlgChildReport::SaveListWidth()
{
    SaveListWidths(Control<ui::ListView>(kRows), kWidthKey);
}

platform::RowTexts CDlgChildReport::RowOf(const ReportInfo& row)
{
    return {row.date,
            row.account,
            row.pcName,
            row.event,
            platform::Format(L"%.2f", row.money),
            platform::Format(L"%.2f", row.balance),
            row.description};
}

float CDlgChildReport::TotalMoney(const std::vector<ReportInfo>& rows)
{
    float total = 0.0f;
    for (const ReportInfo& row : rows)
        total += row.money;
    return total;
}

// Sets all four pickers from the chosen preset and searches at once. "Today" on 2024-05-15 gives
// 00:00 to 23:59 of that day, and RangeEndText later extends the end to second 59. No selection,
// or an index outside the table, counts as Today.
void CDlgChildReport::ApplyDatePreset()
{
    const auto& combo = Control<ui::ComboBox>(kPreset);
    const int selected = combo.GetCurSel();
    const intptr_t preset = selected >= 0 ? combo.GetItemData(selected) : 0;
    const DayRange range = PresetRange(preset >= 0 && preset < static_cast<intptr_t>(std::size(kPresets))
                                           ? static_cast<DatePreset>(preset)
                                           : DatePreset::Today,
                                       now_());
    const auto start = static_cast<std::time_t>(LocalTimeOf(range.first, 0, 0));
    const auto end = static_cast<std::time_t>(LocalTimeOf(range.last, 23, 59));
    Control<ui::DateTimePicker>(kStartDate).SetTime(start);
    Control<ui::DateTimePicker>(kStartTime).SetTime(start);
    Control<ui::DateTimePicker>(kEndDate).SetTime(end);
    Control<ui::DateTimePicker>(kEndTime).SetTime(end);
    SearchReports();
}

void CDlgChildReport::SearchReports()
{
    // Without a window there are no controls to read and nowhere to post an answer.
    if (!Handle())
        return;
    const auto& filter = Control<ui::ComboBox>(kFilter);
    const int selected = filter.GetCurSel();
    Query query;
    // The number lets ShowAnswer recognise an outdated answer. asked_ has no lock, so this method
    // and ShowAnswer must both run on the window's thread.
    query.generation = ++asked_;
    query.text = Control<ui::Edit>(kSearchText).GetWindowText();
    query.type = selected >= 0 ? static_cast<int>(filter.GetItemData(selected)) : 0;
    const PickedTime start =
        Picked(Control<ui::DateTimePicker>(kStartDate), Control<ui::DateTimePicker>(kStartTime));
    const PickedTime end =
        Picked(Control<ui::DateTimePicker>(kEndDate), Control<ui::DateTimePicker>(kEndTime));
    query.from = RangeStartText(start.day, start.hour, start.minute);
    query.to = RangeEndText(end.day, end.hour, end.minute);
    {
        const std::lock_guard lock(queryLock_);
        // A query still waiting is overwritten: if searches 6 and 7 are asked for while 5 runs, 6
        // is never sent, and the answer to 5 is dropped because asked_ is already 7.
        pendingQuery_ = std::move(query);
    }
    search_.Wake();
}

void CDlgChildReport::RunSearch()
{
    std::optional<Query> query;
    {
        const std::lock_guard lock(queryLock_);
        // Swapping empties the slot, so a wake without a new request, such as the hourly one,
        // finds nothing and returns. The lock is released before the database call, so
        // SearchReports does not wait for a slow search.
        query.swap(pendingQuery_);
    }
    if (!query)
        return;
    Answer answer;
    answer.generation = query->generation;
    // An empty text does not narrow the search, so the whole range is fetched. The money filter is
    // the exception: it selects events by kind and works without a text.
    if (query->text.empty() && query->type != kMoneyFilter)
        answer.result = g_remoteDB.ReportGetListAll(query->from, query->to, answer.rows);
    else
        answer.result =
            g_remoteDB.ReportGetListByType(query->text, query->type, query->from, query->to, answer.rows);
    // Once a stop is requested the window may be going away, so the answer is dropped rather than
    // posted.
    if (search_.StopRequested())
        return;
    {
        const std::lock_guard lock(answerLock_);
        pendingAnswer_ = std::move(answer);
    }
    (void)ui::PostMessage(Handle(), WM_REPORT_SEARCHED, 0, 0);
}

void CDlgChildReport::ShowAnswer(Answer answer)
{
    // An answer overtaken by a newer search is not shown: the newer one follows.
    if (answer.generation != asked_)
        return;
    // A failed search shows an empty list and a total of 0.00 instead of keeping rows that belong
    // to another range.
    if (answer.result != 1)
        answer.rows.clear();
    const bool tooMany = answer.rows.size() > kMaxShownRows;
    // Cutting from the end keeps the newest rows only as long as the service returns the newest
    // first. The total below is taken after the cut and covers the shown rows alone.
    if (tooMany)
        answer.rows.resize(kMaxShownRows);
    rows_ = std::move(answer.rows);
    auto& list = Control<ui::ListView>(kRows);
    list.DeleteAllItems();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const platform::RowTexts texts = RowOf(rows_[i]);
        const int row = list.InsertItem(static_cast<int>(i), texts.front());
        for (size_t column = 1; column < texts.size(); ++column)
            list.SetItemText(row, static_cast<int>(column), texts[column]);
        // Sorting moves the items but not rows_, so this index is what ListedRows uses to find an
        // item's record.
        list.SetItemData(row, static_cast<intptr_t>(i));
    }
    Control<ui::Edit>(kTotal).SetWindowText(platform::Format(L"%.2f", TotalMoney(rows_)));
    ++shownSearches_;
    // Told once, not at every refresh of the same range.
    if (tooMany && !tooManyShown_) {
        tooManyShown_ = true;
        TranslatedMessageBox(
            ui::MB_ICONWARNING,
            platform::Format(
                Translate(
                    L"The range holds more than %d rows: the newest %d are shown. Choose a shorter range.")
                    .c_str(),
                static_cast<int>(kMaxShownRows), static_cast<int>(kMaxShownRows)));
    }
    // A search that fits the limit clears the flag, so the next one that exceeds it warns again;
    // while searches stay above the limit the flag remains set.
    tooManyShown_ = tooMany && tooManyShown_;
}

intptr_t CDlgChildReport::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == WM_REPORT_SEARCHED) {
        // The answer is moved out under the lock and shown after its release, so the search thread
        // is not held up while the list fills. If two messages were posted before the first was
        // handled, the second may find the slot empty and does nothing.
        std::optional<Answer> answer;
        {
            const std::lock_guard lock(answerLock_);
            answer.swap(pendingAnswer_);
        }
        if (answer)
            ShowAnswer(std::move(*answer));
        return 0;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

bool CDlgChildReport::PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    return HandleTabKeys(target, msg, wParam, Control<ui::Edit>(kSearchText), [this] { SearchReports(); }) ||
           CDlgBasic::PreTranslateMessage(target, msg, wParam, lParam);
}

std::vector<int> CDlgChildReport::AllListRows() const
{
    std::vector<int> rows(static_cast<size_t>(Control<ui::ListView>(kRows).GetItemCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    return rows;
}

// Copies the records, so the result stays valid when a later answer replaces rows_. An item whose
// index lies outside rows_ is skipped.
std::vector<ReportInfo> CDlgChildReport::ListedRows(const std::vector<int>& listRows) const
{
    const auto& list = Control<ui::ListView>(kRows);
    std::vector<ReportInfo> rows;
    for (const int row : listRows) {
        const intptr_t index = list.GetItemData(row);
        if (index >= 0 && static_cast<size_t>(index) < rows_.size())
            rows.push_back(rows_[static_cast<size_t>(index)]);
    }
    return rows;
}

void CDlgChildReport::ShowMenu()
{
    if (OperatorIsAdmin() && !Control<ui::ListView>(kRows).GetSelectedRows().empty())
        ShowContextMenu(*this, kMenuId);
}

bool CDlgChildReport::OnCommand(unsigned id, unsigned code)
{
    switch (id) {
    case kDelete:
        // The right is checked again here, because ShowMenu only guards the opening of the menu
        // and not the command itself.
        if (OperatorIsAdmin())
            DeleteRows(ListedRows(Control<ui::ListView>(kRows).GetSelectedRows()));
        return true;
    case kDeleteAll:
        if (OperatorIsAdmin() &&
            TranslatedMessageBox(
                ui::MB_YESNO | ui::MB_ICONQUESTION,
                platform::Format(Translate(L"Do you want to delete all %d listed rows?").c_str(),
                                 Control<ui::ListView>(kRows).GetItemCount())) == ui::IDYES)
            DeleteRows(ListedRows(AllListRows()));
        return true;
    default:
        return CDlgBasic::OnCommand(id, code);
    }
}

void CDlgChildReport::DeleteRows(const std::vector<ReportInfo>& rows)
{
    // Each deletes one stored row equal to it: a row of the same second and event stays.
    for (const ReportInfo& row : rows)
        (void)g_remoteDB.ReportDelete(row);
    // The results of the deletions are ignored; the new search shows what the database still
    // holds.
    SearchReports();
}

void CDlgChildReport::ExportReports()
{
    const tm today = LocalParts(static_cast<std::time_t>(now_()));
    // tm counts years from 1900 and months from 0: 5 March 2024 is stored as 124, 2, 5 and gives
    // "Report20240305".
    const std::wstring name =
        platform::Format(L"Report%04d%02d%02d", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    // The extension follows the chosen filter (below), so the dialog adds none of its own.
    int filter = 0;
    const std::wstring typed = ui::GetSaveFileName(this, kExportFilter, L"", filter, name);
    if (typed.empty())
        return;
    const ExportFormat format = filter == kCsvFilter ? ExportFormat::Csv : ExportFormat::Text;
    const std::wstring path = ExportPath(typed, format);
    std::error_code ignored;
    // The question is asked here because ExportPath may change the typed name, and only the final
    // path tells whether a file would be replaced. If the check itself fails, the file counts as
    // absent and any trouble surfaces when writing.
    if (std::filesystem::exists(std::filesystem::path(path), ignored) &&
        TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION,
                             L"The file already exists. Do you want to overwrite it?") != ui::IDYES)
        return;
    std::wstring error;
    // The rows are gathered in the list's current order, so an export follows the sorting on
    // screen and holds no more than the shown rows.
    if (!WriteExportFile(path, ExportBytes(ListedRows(AllListRows()), format), error))
        TranslatedMessageBox(ui::MB_ICONERROR, error);
}

void CDlgChildReport::Sort(int column)
{
    ListSortInfo info;
    info.list = &Control<ui::ListView>(kRows);
    info.column = column;
    info.ascending = ascending_;
    info.type = SORT_TEXT;
    SortListView(info);
    // One direction serves all columns: each click reverses it, whichever column was clicked last.
    ascending_ = !ascending_;
}
