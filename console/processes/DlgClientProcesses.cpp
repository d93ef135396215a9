/*
 * Polls one computer for its processes and sends back the ids chosen to be ended. OnInitDialog
 * looks up the address and starts the timer; each tick goes through WindowProc to Refresh, which
 * sends the request, parses the reply and merges the rows with the pid as key. EndProcesses reads
 * the pids back from the selected rows. Both requests depend on address_: while it is empty,
 * nothing is sent.
 */
#include "console/processes/DlgClientProcesses.h"

#include "console/forms/ui/RecordLists.h"
#include "console/processes/ProcessList.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/ui/ListView.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"PID", ui::ColumnAlign::Left, 80},
    {L"Image Name", ui::ColumnAlign::Left, 200},
    {L"User Name", ui::ColumnAlign::Left, 100},
};
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgClientProcesses::Column::Count));

constexpr unsigned kRefreshMs = 3000;

} // namespace

CDlgClientProcesses::CDlgClientProcesses(int pcId) : CDlgBasic(kTemplateId, kControls), pcId_(pcId)
{
    OnClick(kEndProcess, [this] { EndProcesses(); });
}

CDlgClientProcesses* CDlgClientProcesses::ForCatalog()
{
    return new CDlgClientProcesses(1);
}

platform::RowTexts CDlgClientProcesses::RowOf(const ProcessEntry& process)
{
    platform::RowTexts texts(static_cast<size_t>(Column::Count));
    texts[static_cast<size_t>(Column::Pid)] = process.pidText;
    texts[static_cast<size_t>(Column::Image)] = process.image;
    texts[static_cast<size_t>(Column::User)] = process.user;
    return texts;
}

bool CDlgClientProcesses::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kProcesses);
    AddResizeAnchor(layout_, list, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddResizeAnchor(layout_, Control<ui::Button>(kEndProcess), ANCHOR_BOTTOM | ANCHOR_RIGHT);
    AddResizeAnchor(layout_, Control<ui::Button>(ui::IDCANCEL), ANCHOR_BOTTOM | ANCHOR_RIGHT);
    PcInfo pc;
    // With -1 set beforehand, a result of 1 that left the record untouched does not match a real
    // pcId_.
    pc.id = -1;
    if (g_remoteDB.PcGet(pcId_, pc) == 1 && pc.id == pcId_) {
        address_ = pc.ip;
        Control<ui::Edit>(kComputerName).SetWindowText(pc.name);
    }
    list.SetMultiSelect(true);
    InsertTranslatedColumns(list, kColumns);
    Control<ui::Edit>(kCount).SetWindowText(L"0");
    // The first request goes out when this timer first fires, so the list starts empty with a
    // count of 0.
    SetTimer(kRefreshTimer, kRefreshMs);
    return true;
}

intptr_t CDlgClientProcesses::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == ui::WM_TIMER && wParam == kRefreshTimer) {
        // The request blocks this thread: ticks that came meanwhile do not pile up behind it.
        KillTimer(kRefreshTimer);
        Refresh();
        // The timer is started again only if the window still exists after Refresh. The interval
        // runs from the end of a request, not from its start.
        if (IsWindow())
            SetTimer(kRefreshTimer, kRefreshMs);
        return 0;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

void CDlgClientProcesses::Refresh()
{
    auto& list = Control<ui::ListView>(kProcesses);
    if (!address_.empty()) {
        RemoteArguments arguments;
        arguments.Text(address_);
        const RemoteReply reply = SendRemote(L"cmdprocessinfo", arguments);
        const std::vector<ProcessEntry> processes =
            reply.result == 1 ? ParseProcessList(reply.text) : std::vector<ProcessEntry>();
        // A failed request or a reply without entries leaves the earlier rows standing.
        if (!processes.empty()) {
            std::vector<platform::KeyedRow> rows;
            for (const ProcessEntry& process : processes)
                rows.push_back({process.pid, RowOf(process)});
            ShowRows(list, rows);
        }
    }
    // Counts the rows in the list, not the entries of the reply, so the number also fits when old
    // rows were kept.
    Control<ui::Edit>(kCount).SetWindowText(std::to_wstring(list.GetItemCount()));
}

void CDlgClientProcesses::EndProcesses()
{
    const auto& list = Control<ui::ListView>(kProcesses);
    std::vector<int> pids;
    for (const int row : list.GetSelectedRows())
        pids.push_back(static_cast<int>(list.GetItemData(row)));
    // The ids are fixed before the question, so a refresh while the box is open cannot change
    // which ones are sent. A selection of nothing but entries with pid 0 gives an empty text and
    // ends without a question.
    const std::wstring ids = ProcessIdList(pids);
    if (ids.empty() || address_.empty())
        return;
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, L"Do you want to end these processes?") ==
        ui::IDNO)
        return;
    // The reply is ignored; the effect shows with a later refresh.
    RemoteArguments arguments;
    arguments.Text(address_).Text(ids);
    (void)SendRemote(L"endprocess", arguments);
}
