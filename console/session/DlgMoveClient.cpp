/*
 * Lists the PCs a session can move to and sends one "moveclient" request for the chosen one.
 * LoadCandidates fills the list when the dialog opens and again on each timer tick, and EnableMove
 * follows it so that the OK button matches the selection that is left. The button, the double
 * click and OnOK all get the target from SelectedTarget, where 0 stands for no choice.
 */
#include "console/session/DlgMoveClient.h"

#include "console/forms/ui/RecordLists.h"
#include "console/session/ServiceRequest.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/ui/ListView.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Name", ui::ColumnAlign::Left, 150},
    {L"Status", ui::ColumnAlign::Left, 150},
    {L"Price", ui::ColumnAlign::Left, 150},
    {L"IP Address", ui::ColumnAlign::Left, 150},
};
// Checks only the number of columns, not their order. RowOf places texts by Column, so a column
// added or moved has to change in both places.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgMoveClient::Column::Count));

} // namespace

CDlgMoveClient::CDlgMoveClient(int sourcePcId) : CDlgBasic(kTemplateId, kControls), sourcePcId_(sourcePcId)
{
    OnNotify(kCandidates, ui::NM_CLICK, [this](const ui::NotifyHeader& header) {
        // A click below the rows chooses none.
        if (reinterpret_cast<const ui::ListNotify&>(header).row < 0) {
            // The selection is cleared before EnableMove runs, so that the button is disabled and
            // the earlier choice cannot be used by accident.
            auto& list = Control<ui::ListView>(kCandidates);
            for (const int row : list.GetSelectedRows())
                list.SetItemState(row, 0, ui::LVIS_SELECTED);
        }
        EnableMove();
        return intptr_t{0};
    });
    OnNotify(kCandidates, ui::NM_DBLCLK, [this](const ui::NotifyHeader&) {
        EnableMove();
        if (SelectedTarget() > 0)
            OnOK();
        return intptr_t{0};
    });
}

CDlgMoveClient* CDlgMoveClient::ForCatalog()
{
    return new CDlgMoveClient(1);
}

bool CDlgMoveClient::IsCandidate(const PcInfo& pc)
{
    return pc.status == PC_STATUS_OFFLINE || pc.status == PC_STATUS_AVAILABLE;
}

platform::RowTexts CDlgMoveClient::RowOf(const PcInfo& pc, bool connected)
{
    platform::RowTexts texts(static_cast<size_t>(Column::Count));
    texts[static_cast<size_t>(Column::Name)] = pc.name;
    // An available PC without a connection is shown as offline, so "Available" means both at once.
    texts[static_cast<size_t>(Column::Status)] =
        Translate(pc.status == PC_STATUS_AVAILABLE && connected ? L"Available" : L"Offline");
    texts[static_cast<size_t>(Column::Group)] = pc.group;
    texts[static_cast<size_t>(Column::Address)] = pc.ip;
    return texts;
}

bool CDlgMoveClient::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kCandidates);
    list.SetMultiSelect(false);
    InsertTranslatedColumns(list, kColumns);
    LoadCandidates();
    EnableMove();
    // The first tick comes a second later, which is why the list is filled once by hand above.
    SetTimer(kRefreshTimer, 1000);
    return true;
}

intptr_t CDlgMoveClient::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == ui::WM_TIMER && wParam == kRefreshTimer) {
        LoadCandidates();
        EnableMove();
        return 0;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

void CDlgMoveClient::LoadCandidates()
{
    std::vector<PcInfo> pcs;
    (void)g_remoteDB.PcGetListAll(pcs); // a failed load empties the list until the next tick
    std::vector<platform::KeyedRow> rows;
    for (const PcInfo& pc : pcs) {
        if (pc.id == sourcePcId_ || !IsCandidate(pc))
            continue;
        // Only a registered PC can be connected; an offline one needs no question.
        const bool connected = pc.status == PC_STATUS_AVAILABLE && g_remoteDB.PcGetClientOnline(pc.ip) > 0;
        // The PC id is the key of the row. SelectedTarget reads this key back, so a row may change
        // its position between ticks without changing what it stands for.
        rows.push_back({pc.id, RowOf(pc, connected)});
    }
    ShowRows(Control<ui::ListView>(kCandidates), rows);
}

int CDlgMoveClient::SelectedTarget() const
{
    return static_cast<int>(SingleSelectedKey(Control<ui::ListView>(kCandidates)).value_or(0));
}

void CDlgMoveClient::EnableMove()
{
    Control<ui::Button>(ui::IDOK).EnableWindow(SelectedTarget() > 0);
}

void CDlgMoveClient::OnOK()
{
    // Asked again here because a tick may have changed the list since the button was enabled.
    const int target = SelectedTarget();
    if (target <= 0)
        return;
    RemoteArguments arguments;
    arguments.Int(sourcePcId_).Int(target).Operator();
    std::wstring message;
    // A refusal keeps the dialog open, so that another PC can be chosen.
    if (SendToService(L"moveclient", arguments, message) != 1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
        return;
    }
    EndDialog(ui::IDOK);
}
