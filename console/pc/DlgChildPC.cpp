/*
 * Runs the PC page on two threads. The refresh thread copies the filter, reads the PCs from the
 * database and leaves a result in pending_; a posted message then makes the window's thread merge
 * it into the list, so controls are touched only there. filterLock_ and resultLock_ guard the two
 * hand-overs, and shown_ decides whether a tick reads at all. The selection and the enabled
 * buttons are worked out from the texts of the list rows, while icon positions dropped by the
 * operator are kept locally until the service reports them back.
 */
#include "console/pc/DlgChildPC.h"

#include <algorithm>
#include <ctime>

#include "billing/ConsoleWindowTarget.h"
#include "billing/ServiceAdmin.h"
#include "billing/TariffOperations.h"
#include "console/forms/OperatorRights.h"
#include "console/remoteview/ViewerProcesses.h"
#include "framework/Log.h"
#include "framework/NetworkHelpers.h"
#include "framework/TextSplit.h"
#include "framework/Translation.h"
#include "framework/ui/ListSort.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/SplitterControl.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "platform/ui/Resources.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"

namespace {

// Posted by a refresh pass: its result waits in pending_.
constexpr unsigned WM_PC_PASS_DONE = ui::WM_USER + 0x41;
constexpr unsigned kColumnsString = 104;
constexpr const wchar_t* kAllGroups = L"All";
constexpr const wchar_t* kListWidthKey = L"PCList";
// Icons of the status images, in image order.
constexpr int kStatusIcons[] = {145, 146, 144, 143, 161, 144, 144, 144, 144};

// Yields exactly 13 titles however many the string resource holds. A table with 10 parts gets its
// last three, Account, PC Group and IP Address, from the translated English names; parts beyond 13
// are cut off. The order must match PcColumn, because cells are read and sorted by that index.
std::vector<std::wstring> ColumnTitles()
{
    static constexpr const wchar_t* kEnglish[] = {
        L"Name",   L"Start Time", L"Online Time", L"Time Left", L"Paid",     L"End Time",  L"Status",
        L"Charge", L"To Pay",     L"Comment",     L"Account",   L"PC Group", L"IP Address"};
    const std::wstring table = TranslateString(kColumnsString);
    std::vector<std::wstring> titles;
    for (const std::wstring_view title : SplitSkippingEmpty(table, L'|'))
        titles.emplace_back(title);
    for (size_t i = titles.size(); i < std::size(kEnglish); ++i)
        titles.push_back(Translate(kEnglish[i]));
    titles.resize(std::size(kEnglish));
    return titles;
}

} // namespace

CDlgChildPC::CDlgChildPC(CServiceAdmin& admin)
    : CDlgChildPC(admin, std::make_unique<SystemViewerProcesses>())
{
}

// viewers_ keeps using the object behind viewerProcesses_, so viewerProcesses_ must stay declared
// before it in the class: members are built in declaration order and destroyed in reverse.
CDlgChildPC::CDlgChildPC(CServiceAdmin& admin, std::unique_ptr<ViewerProcesses> viewers,
                         WakeOnLanTarget wakeTarget, RemoteViewers::Clock clock)
    : CDlgBasic(kTemplateId, kControls), admin_(admin), wakeTarget_(wakeTarget),
      viewerProcesses_(std::move(viewers)),
      viewers_(*viewerProcesses_, ConfiguredViewerProgram(), SendVncStop, std::move(clock)),
      refresh_(kRefreshInterval, [this] {
          // The thread keeps ticking while the tab is hidden, but such a tick reads nothing.
          if (shown_.load(std::memory_order_acquire))
              RunPass();
      })
{
    OnClick(kSearch, [this] { Refresh(); });
    OnChange(kGroups, [this] { Refresh(); });
    OnNotify(kViews, ui::TCN_SELCHANGE, [this](const ui::NotifyHeader&) {
        SwitchView(Control<ui::TabControl>(kViews).GetCurSel() == 1 ? View::Graphical : View::List);
        return intptr_t{0};
    });
    OnNotify(kList, ui::NM_CLICK, [this](const ui::NotifyHeader&) {
        UpdateSelectedPcFields();
        UpdateCommandButtons();
        return intptr_t{0};
    });
    OnNotify(kList, ui::NM_RCLICK, [this](const ui::NotifyHeader&) {
        UpdateSelectedPcFields();
        UpdateCommandButtons();
        if (!SelectedRows().empty())
            ShowMenu();
        return intptr_t{0};
    });
    // Comes for each row whose state changes, so only the buttons are updated, which needs no
    // database call. The PC's fields are read on a click instead.
    OnNotify(kList, ui::LVN_ITEMCHANGED, [this](const ui::NotifyHeader&) {
        UpdateCommandButtons();
        return intptr_t{0};
    });
    OnNotify(kList, ui::NM_DBLCLK, [this](const ui::NotifyHeader&) {
        OnDoubleClick();
        return intptr_t{0};
    });
    OnNotify(kList, ui::LVN_COLUMNCLICK, [this](const ui::NotifyHeader& header) {
        Sort(reinterpret_cast<const ui::ListNotify&>(header).column);
        return intptr_t{0};
    });
    OnNotify(kList, ui::LVN_BEGINDRAG, [this](const ui::NotifyHeader& header) {
        BeginDrag(reinterpret_cast<const ui::ListNotify&>(header).row);
        return intptr_t{0};
    });
    // The same delta moves the list's bottom edge and the log's top edge, so one grows by what the
    // other loses.
    OnNotify(kSplitter, ui::SPLITTER_MOVED, [this](const ui::NotifyHeader& header) {
        const int delta = reinterpret_cast<const ui::SplitterNotify&>(header).delta;
        CSplitterControl::MoveEdge(CSplitterControl::EDGE_BOTTOM, Control<ui::ListView>(kList), delta);
        CSplitterControl::MoveEdge(CSplitterControl::EDGE_TOP, Control<ui::Edit>(kLog), delta);
        return intptr_t{0};
    });
    OnClick(kTopUp, [this] { TopUp(); });
    OnClick(kManageGroups, [this] { ManageGroups(); });
    // The control's id is passed on so that one handler can tell which button asked.
    for (const int id : {static_cast<int>(kAddMinutes), static_cast<int>(kAddMoney)})
        OnClick(id, [this, id] { StartLimitSessionForSelection(id); });
    for (int id = kFirstQuickButton; id <= kLastQuickButton; ++id)
        OnClick(id, [this, id] { StartLimitSessionForSelection(id); });
}

CDlgChildPC* CDlgChildPC::ForCatalog()
{
    // The dialog keeps only a reference to the admin object, so it is static and lives until the
    // program ends.
    static CServiceAdmin admin;
    return new CDlgChildPC(admin);
}

CDlgChildPC::~CDlgChildPC()
{
    // A pass uses the locks, the filter and the window handle, so the thread has to end before any
    // of them is destroyed.
    refresh_.Stop();
}

bool CDlgChildPC::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    serverAddress_ = platform::ReadIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"");
    ownAddress_ = GetLocalIpAddress();
    auto& list = Control<ui::ListView>(kList);
    list.SetMultiSelect(true);
    std::vector<QIcon> images;
    for (const int icon : kStatusIcons)
        images.push_back(ui::LoadIcon(icon));
    list.SetImageList(images);
    const std::vector<std::wstring> titles = ColumnTitles();
    for (size_t column = 0; column < titles.size(); ++column)
        list.InsertColumn(static_cast<int>(column), titles[column]);
    LoadListWidths(list, kListWidthKey, kDefaultPcListWidths);
    auto& views = Control<ui::TabControl>(kViews);
    views.InsertItem(0, Translate(L"List"));
    views.InsertItem(1, Translate(L"Graphical"));
    views.SetCurSel(0);
    Control<ui::Edit>(kLog).SetLimitText(kLogLimit);
    // The list takes up all change in height; the log and the splitter keep theirs and follow the
    // bottom edge. The remaining controls move with the right edge.
    AddResizeAnchor(layout_, list, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddResizeAnchor(layout_, Control<ui::Edit>(kLog), ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddResizeAnchor(layout_, *GetDlgItem(kSplitter), ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddResizeAnchor(layout_, views, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT);
    for (ui::Window* child : GetChildren()) {
        const int id = child->GetDlgCtrlID();
        if (id != kList && id != kLog && id != kSplitter && id != kViews)
            AddResizeAnchor(layout_, *child, ANCHOR_TOP | ANCHOR_RIGHT);
    }
    LoadQuickButtons();
    if (platform::ReadIniInt(GetLocalSettingsFile(), L"Config", L"ShowLogArea", 1) == 0)
        ShowLogArea(false);
    ReadGrid();
    FillGroups();
    ReadFilter();
    UpdateCommandButtons();
    SetTimer(kViewerTimer, 1000);
    // Started last, when the columns exist and ReadFilter has filled the filter. No pass runs yet,
    // because shown_ stays false until the first Refresh.
    refresh_.Start();
    return true;
}

void CDlgChildPC::ShowLogArea(bool show)
{
    logShown_ = show;
    auto& log = Control<ui::Edit>(kLog);
    if (show) {
        log.ShowWindow(ui::Show::Normal);
        GetDlgItem(kSplitter)->ShowWindow(ui::Show::Normal);
        ApplyResizeAnchors(layout_);
        return;
    }
    // Hiding the log gives its height to the list. Showing it again needs no reverse step, since
    // applying the anchors lays out both.
    const ui::Rect area = log.GetWindowRect();
    CSplitterControl::MoveEdge(CSplitterControl::EDGE_BOTTOM, Control<ui::ListView>(kList), area.Height());
    log.ShowWindow(ui::Show::Hide);
    GetDlgItem(kSplitter)->ShowWindow(ui::Show::Hide);
}

void CDlgChildPC::ReadGrid()
{
    GroupInfo entry;
    if (g_remoteDB.ConfigGetByKey(L"GraphicalColumn", entry) == 1)
        grid_.columns = ReadGridSize(entry.desc, grid_.columns);
    // Cleared so that nothing from the first lookup is left in the entry for the second. A key
    // that is not found leaves the grid's current value.
    entry = GroupInfo{};
    if (g_remoteDB.ConfigGetByKey(L"GraphicalRow", entry) == 1)
        grid_.rows = ReadGridSize(entry.desc, grid_.rows);
}

void CDlgChildPC::FillGroups()
{
    auto& groups = Control<ui::ComboBox>(kGroups);
    groups.ResetContent();
    // "All" must stay the first entry: ReadFilter takes index 0, or no selection, as no group
    // filter. If the groups can't be read, it is the only entry.
    groups.SetItemData(groups.AddString(Translate(kAllGroups)), -1);
    std::vector<GroupInfo> list;
    if (g_remoteDB.PcGroupGetListAll(list) == 1) {
        for (const GroupInfo& group : list)
            groups.SetItemData(groups.AddString(group.name), group.id);
    }
    groups.SetCurSel(0);
}

void CDlgChildPC::ReadFilter()
{
    const auto& groups = Control<ui::ComboBox>(kGroups);
    const int selected = groups.GetCurSel();
    // Called on the window's thread, as it reads controls. The lock keeps RunPass from copying a
    // half-written filter.
    const std::lock_guard lock(filterLock_);
    filter_.search = Control<ui::Edit>(kSearchText).GetWindowText();
    filter_.group = selected > 0 ? groups.GetLBText(selected) : L"";
    filter_.view = view_;
}

void CDlgChildPC::Refresh()
{
    shown_.store(true, std::memory_order_release);
    // The filter is stored before the thread is woken, so the pass that follows uses the new
    // search.
    ReadFilter();
    refresh_.Wake();
}

bool CDlgChildPC::Leave()
{
    // Stops later ticks from reading, but a pass already under way still finishes and is merged.
    shown_.store(false, std::memory_order_release);
    return true;
}

void CDlgChildPC::Stop()
{
    shown_.store(false, std::memory_order_release);
    refresh_.Stop();
    viewers_.StopAll();
}

void CDlgChildPC::OnSecond()
{
    UpdateCommandButtons();
}

// Works on a copy of the filter, so the lock is not held during the database calls and the window
// never waits for them. The graphical view reads all PCs and ignores the search text and group.
void CDlgChildPC::RunPass()
{
    Filter filter;
    {
        const std::lock_guard lock(filterLock_);
        filter = filter_;
    }
    std::vector<PcInfo> pcs;
    const int listed = filter.view == View::Graphical
                           ? g_remoteDB.PcGetListAll(pcs)
                           : g_remoteDB.PcGetListBySearchAndType(filter.search, filter.group, pcs);
    PassResult result;
    result.failed = listed != 1;
    for (const PcInfo& pc : pcs) {
        // A failed listing leaves the result without rows and with failed set. The stop request is
        // checked before each PC because each one costs further calls.
        if (result.failed || refresh_.StopRequested())
            break;
        if (IsHiddenPcAddress(pc.ip, serverAddress_, ownAddress_))
            continue;
        PcRowData row;
        row.pc = pc;
        // A failed check counts as connected: only the service's "none" shows a PC offline.
        row.connected = g_remoteDB.PcGetClientOnline(pc.ip) != 0;
        row.cost = PcGetCost(g_remoteDB, pc.id, 0, 1);
        row.costKnown = true;
        result.rows.push_back(std::move(row));
    }
    // A pass told to stop holds only some of the PCs, so it is dropped rather than merged as if it
    // were the full list.
    if (refresh_.StopRequested())
        return;
    {
        const std::lock_guard lock(resultLock_);
        // A newer result replaces one the window has not collected yet. Two messages may then be
        // waiting; the second finds pending_ empty and does nothing.
        pending_ = std::move(result);
    }
    (void)ui::PostMessage(Handle(), WM_PC_PASS_DONE, 0, 0);
}

// A failed pass is counted too, but it only sets the unreachable flag: the rows and statuses of
// the last good pass stay on show.
void CDlgChildPC::MergeResult(const PassResult& result)
{
    ++mergedPasses_;
    serverUnreachable_ = result.failed;
    if (result.failed)
        return;
    const int64_t now = std::time(nullptr);
    std::vector<platform::KeyedRow> rows;
    rows.reserve(result.rows.size());
    statuses_.clear();
    for (const PcRowData& row : result.rows) {
        platform::RowTexts texts = PcRowTexts(row, now);
        auto& status = texts[static_cast<size_t>(PcColumn::Status)];
        // The cell holds the translated status, and CurrentSelection later turns this text back
        // into a status.
        status = Translate(status);
        rows.push_back({row.pc.id, std::move(texts)});
        statuses_[row.pc.id] = row.pc.status;
    }
    auto& list = Control<ui::ListView>(kList);
    ui::ListViewRows view(list);
    platform::MergeRows(view, rows);
    // Done after the merge, when each PC can be found by its id, since row numbers may differ from
    // the order of the result. Only a changed image is set. Sort reads these images to tell busy
    // PCs, so they must be kept current.
    for (const PcRowData& row : result.rows) {
        const int index = list.FindItemByData(row.pc.id);
        const int image = PcImage(row);
        if (index >= 0 && list.GetItemImage(index) != image)
            list.SetItemImage(index, image);
    }
    // During a drag the icons are left alone, or a refresh could move them under the cursor.
    if (view_ == View::Graphical && !dragging_)
        PlaceIcons(result);
}

// A local drop wins over the position just read until both agree. If a PC was dropped at "120,80"
// and the pass still reads "40,80", the icon stays at 120,80; once a pass reads "120,80" the entry
// is erased and the service's position counts again.
void CDlgChildPC::PlaceIcons(const PassResult& result)
{
    auto& list = Control<ui::ListView>(kList);
    for (const PcRowData& row : result.rows) {
        std::wstring position = row.pc.position;
        if (const auto dropped = dropped_.find(row.pc.id); dropped != dropped_.end()) {
            if (dropped->second == position)
                dropped_.erase(dropped);
            else
                position = dropped->second;
        }
        const std::optional<IconPoint> at = ParseIconPosition(position);
        const int index = list.FindItemByData(row.pc.id);
        // A position that can't be parsed leaves the icon where the list put it.
        if (!at || index < 0)
            continue;
        const ui::Point point{at->x, at->y};
        const ui::Point shown = list.GetItemPosition(index);
        if (shown.x != point.x || shown.y != point.y)
            list.SetItemPosition(index, point);
    }
}

void CDlgChildPC::BeginDrag(int row)
{
    auto& list = Control<ui::ListView>(kList);
    if (view_ != View::Graphical || row < 0 || row >= list.GetItemCount())
        return;
    dragging_ = true;
    dragPc_ = list.GetItemData(row);
    dragStart_ = ui::GetCursorPos();
    dragOrigin_ = list.GetItemPosition(row);
    // With the mouse captured, the button's release reaches this window even when the cursor is
    // outside it, and that release ends the drag.
    SetCapture();
}

void CDlgChildPC::EndDrag()
{
    dragging_ = false;
    ReleaseCapture();
    auto& list = Control<ui::ListView>(kList);
    const ui::Point cursor = ui::GetCursorPos();
    const ui::Rect bounds = list.GetWindowRect();
    const ui::Point inList = list.ScreenToClient(cursor);
    // The icon moves by the cursor's travel, not to the cursor, so it doesn't matter where it was
    // grabbed. From 100,60, grabbed at 510,310 and released at 560,330, it comes to 150,80 before
    // snapping. The last two arguments are the space left between the cursor and the list's right
    // and bottom edges.
    const IconPoint at =
        SnapIconPosition({dragOrigin_.x + cursor.x - dragStart_.x, dragOrigin_.y + cursor.y - dragStart_.y},
                         grid_, bounds.Width() - inList.x, bounds.Height() - inList.y);
    const int index = list.FindItemByData(dragPc_);
    // The PC may have left the list during the drag; then nothing is moved or sent.
    if (index < 0)
        return;
    list.SetItemPosition(index, {at.x, at.y});
    const std::wstring position = platform::Format(L"%d,%d", at.x, at.y);
    dropped_[dragPc_] = position;
    std::wstring reply;
    (void)admin_.SendCommand(L"updateposition",
                             platform::Format(L"%d\t%s\t%s", dragPc_, position, admin_.OperatorAccount()),
                             reply);
}

// Counts the rows of the last good pass, so in the list view a search or group narrows both
// numbers. After a change of view they are zero until the next merge.
PcCounts CDlgChildPC::CountPcs() const
{
    PcCounts counts;
    counts.total = static_cast<int>(statuses_.size());
    for (const auto& [id, status] : statuses_)
        counts.occupied += IsBusyPc(status) ? 1 : 0;
    counts.serverUnreachable = serverUnreachable_;
    return counts;
}

void CDlgChildPC::SwitchView(View view)
{
    // Set before Refresh, which copies it into the filter for the next pass. Rows and statuses are
    // emptied together because CountPcs relies on the statuses matching the rows.
    view_ = view;
    auto& list = Control<ui::ListView>(kList);
    list.DeleteAllItems();
    statuses_.clear();
    list.SetMode(view == View::Graphical ? ui::ListMode::Icon : ui::ListMode::Report);
    Refresh();
}

void CDlgChildPC::UpdateSelectedPcFields()
{
    const auto& list = Control<ui::ListView>(kList);
    const std::vector<int> selected = list.GetSelectedRows();
    std::wstring name;
    std::wstring account;
    std::wstring balance;
    PcInfo pc;
    if (selected.size() == 1 &&
        g_remoteDB.PcGet(static_cast<int>(list.GetItemData(selected.front())), pc) == 1 && pc.id != 0) {
        name = pc.name;
        account = pc.loginAccount;
        balance = platform::Format(L"%.2f", pc.balance - PcGetCost(g_remoteDB, pc.id, 0, 0));
    }
    Control<ui::Edit>(kPcName).SetWindowText(name);
    Control<ui::Edit>(kAccount).SetWindowText(account);
    Control<ui::Edit>(kBalance).SetWindowText(balance);
}

void CDlgChildPC::AppendLog(const wchar_t* text)
{
    if (!text)
        return;
    auto& log = Control<ui::Edit>(kLog);
    const std::wstring line = text;
    // The whole text is dropped, not just the oldest lines.
    if (log.GetTextLength() + static_cast<int>(line.size()) >= kLogLimit)
        log.SetWindowText(L"");
    log.AppendText(line);
}

void CDlgChildPC::SaveListWidth()
{
    // Column widths belong to the list view, so the icon view leaves the saved ones untouched.
    if (view_ == View::List)
        SaveListWidths(Control<ui::ListView>(kList), kListWidthKey);
}

// One direction flag serves all columns and flips after each sort, so a click on a different
// column also reverses the direction.
void CDlgChildPC::Sort(int column)
{
    ListSortInfo info;
    info.list = &Control<ui::ListView>(kList);
    info.column = column;
    info.ascending = sortAscending_;
    info.type = column == static_cast<int>(PcColumn::Address) ? SORT_IP
                : column == static_cast<int>(PcColumn::Paid)  ? SORT_SIZE
                                                              : SORT_TEXT;
    // Sessions and checkouts stay on top in both directions.
    info.compare = [](int row1, int row2, const ListSortInfo& sort) {
        const auto busy = [&](int row) {
            const int image = sort.list->GetItemImage(row);
            return image == PC_STATUS_MEMBER_SESSION || image == PC_STATUS_CHECKOUT;
        };
        // With row1 busy and row2 not, this is 0 - 1 = -1 and row1 goes first. Two rows of the
        // same kind give 0, which leaves the order to the column.
        return static_cast<int>(busy(row2)) - static_cast<int>(busy(row1));
    };
    SortListView(info);
    sortAscending_ = !sortAscending_;
}

std::vector<int> CDlgChildPC::SelectedRows() const
{
    std::vector<int> rows = Control<ui::ListView>(kList).GetSelectedRows();
    // Sorted so that front() is the topmost selected row, which CurrentSelection uses as the first
    // one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Copies the id and texts, so a command can go on using them after a refresh has moved or removed
// the rows.
std::vector<CDlgChildPC::ShownPc> CDlgChildPC::SelectedPcs() const
{
    const auto& list = Control<ui::ListView>(kList);
    std::vector<ShownPc> pcs;
    for (const int row : SelectedRows())
        pcs.push_back({static_cast<int>(list.GetItemData(row)), RowText(row, PcColumn::Name),
                       RowText(row, PcColumn::Address)});
    return pcs;
}

std::vector<int> CDlgChildPC::SelectedPcIds() const
{
    std::vector<int> ids;
    for (const ShownPc& pc : SelectedPcs())
        ids.push_back(pc.id);
    return ids;
}

std::wstring CDlgChildPC::RowText(int row, PcColumn column) const
{
    return Control<ui::ListView>(kList).GetItemText(row, static_cast<int>(column));
}

// Reads only the list's texts and asks no service, which matters because it runs every second and
// on every selection change. Status, account and own address are filled for exactly one selected
// row; for several, only the first row's address is checked.
PcSelection CDlgChildPC::CurrentSelection() const
{
    const std::vector<int> rows = SelectedRows();
    PcSelection selection;
    selection.count = static_cast<int>(rows.size());
    selection.admin = OperatorIsAdmin();
    if (rows.empty())
        return selection;
    selection.firstOwnAddress = IsLocalHostAddress(RowText(rows.front(), PcColumn::Address));
    if (rows.size() == 1) {
        selection.status = StatusFromText(RowText(rows.front(), PcColumn::Status));
        selection.ownAddress = selection.firstOwnAddress;
        selection.accountEmpty = RowText(rows.front(), PcColumn::Account).empty();
    }
    return selection;
}

bool CDlgChildPC::IsCommandEnabled(unsigned id)
{
    // Both the selection's rules and the base dialog must agree before a command is enabled.
    return IsPcCommandEnabled(id, CurrentSelection()) && CDlgBasic::IsCommandEnabled(id);
}

void CDlgChildPC::UpdateCommandButtons()
{
    // Read once and used for all 16 buttons, so they are judged by the same selection.
    const PcSelection selection = CurrentSelection();
    for (const int id : {static_cast<int>(kTopUp), static_cast<int>(kAddMinutes), static_cast<int>(kAddMoney),
                         static_cast<int>(kManageGroups)})
        Control<ui::Button>(id).EnableWindow(IsPcCommandEnabled(static_cast<unsigned>(id), selection));
    for (int id = kFirstQuickButton; id <= kLastQuickButton; ++id)
        Control<ui::Button>(id).EnableWindow(IsPcCommandEnabled(static_cast<unsigned>(id), selection));
}

void CDlgChildPC::CheckViewerClosed()
{
    viewers_.CheckViewerClosed();
}

intptr_t CDlgChildPC::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_PC_PASS_DONE: {
        std::optional<PassResult> result;
        {
            const std::lock_guard lock(resultLock_);
            // Taken out under the lock and merged after it is released, so the refresh thread need
            // not wait for the list to be updated.
            result.swap(pending_);
        }
        if (result)
            MergeResult(*result);
        return 0;
    }
    case WM_LOG_TEXT:
        // lParam carries a bare pointer, so the sender must keep the text alive until this message
        // has been handled.
        AppendLog(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    case WM_UPDATE_PC_ROW:
        UpdateSelectedPcFields();
        return 0;
    case WM_VNC_READY:
        OnVncReady(wParam, lParam);
        return 0;
    case ui::WM_INITMENUPOPUP:
        if (wParam != 0)
            UpdateMenuTree(*reinterpret_cast<ui::Menu*>(wParam));
        return CDlgBasic::WindowProc(msg, wParam, lParam);
    case ui::WM_TIMER:
        // Timers with another id go on to the base dialog.
        if (wParam == kViewerTimer) {
            CheckViewerClosed();
            return 0;
        }
        return CDlgBasic::WindowProc(msg, wParam, lParam);
    case ui::WM_LBUTTONUP:
        // Ends only a drag begun by BeginDrag; the release is passed on to the base dialog in
        // either case.
        if (dragging_)
            EndDrag();
        return CDlgBasic::WindowProc(msg, wParam, lParam);
    default:
        return CDlgBasic::WindowProc(msg, wParam, lParam);
    }
}
