/*
 * Lists members from the database and starts a session for the selected one. Refresh does all the
 * loading, whether called at opening, by the search button or by the timer, and passes each member
 * through IsListed before it becomes a row. OnOK takes only the account name from the list: it
 * loads that member again and judges the balance on the fresh record before it sends
 * "startsession".
 */
#include "console/session/DlgStartSession.h"

#include "console/forms/ui/RecordLists.h"
#include "console/session/ServiceRequest.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/MemberGroups.h"
#include "records/MemberInfo.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"User Name", ui::ColumnAlign::Left, 80},  {L"Active", ui::ColumnAlign::Left, 80},
    {L"User Group", ui::ColumnAlign::Left, 80}, {L"Balance", ui::ColumnAlign::Left, 80},
    {L"Last Name", ui::ColumnAlign::Left, 80},  {L"First Name", ui::ColumnAlign::Left, 80},
    {L"Email", ui::ColumnAlign::Left, 80},      {L"Phone", ui::ColumnAlign::Left, 80},
    {L"ID Card", ui::ColumnAlign::Left, 80},    {L"Expire Date", ui::ColumnAlign::Left, 80},
};
// Stops the build when a column is added on one side only. The order is not checked, and both
// RowOf and OnOK address cells by Column.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgStartSession::Column::Count));

} // namespace

CDlgStartSession::CDlgStartSession(int pcId, bool adminMode)
    : CDlgBasic(kTemplateId, kControls), pcId_(pcId), adminMode_(adminMode)
{
    OnClick(kSearch, [this] { Refresh(); });
    OnNotify(kMembers, ui::NM_DBLCLK, [this](const ui::NotifyHeader&) {
        OnOK();
        return intptr_t{0};
    });
}

CDlgStartSession* CDlgStartSession::ForCatalog()
{
    return new CDlgStartSession(1, false);
}

bool CDlgStartSession::IsListed(const MemberInfo& member, bool adminMode)
{
    if (member.active == 0)
        return false;
    // The two modes do not cover everyone between them: an account in a staff group that is not an
    // admin group is listed in neither.
    return adminMode ? IsAdminGroup(member.group) : !IsStaffGroup(member.group);
}

platform::RowTexts CDlgStartSession::RowOf(const MemberInfo& member)
{
    platform::RowTexts texts(static_cast<size_t>(Column::Count));
    // Places each text by its column, so the order of the calls below does not matter.
    const auto set = [&](Column column, std::wstring text) {
        texts[static_cast<size_t>(column)] = std::move(text);
    };
    set(Column::Account, member.account);
    set(Column::Active, Translate(member.active != 0 ? L"Enable" : L"Disable"));
    set(Column::Group, member.group);
    set(Column::Balance, platform::Format(L"%0.2f", member.balance));
    set(Column::LastName, member.lastName);
    set(Column::FirstName, member.firstName);
    set(Column::Email, member.email);
    set(Column::Phone, member.phone);
    set(Column::IdCard, member.idCard);
    set(Column::Expiry, member.expireTime);
    return texts;
}

bool CDlgStartSession::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kMembers);
    list.SetMultiSelect(true);
    InsertTranslatedColumns(list, kColumns);
    Refresh();
    SetTimer(kRefreshTimer, 1000);
    return true;
}

intptr_t CDlgStartSession::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Handles only this dialog's own timer; other messages, and timers with another id, go to the
    // base class.
    if (msg == ui::WM_TIMER && wParam == kRefreshTimer) {
        Refresh();
        return 0;
    }
    return CDlgBasic::WindowProc(msg, wParam, lParam);
}

void CDlgStartSession::Refresh()
{
    // The search text is read on each run, so typed text takes effect at the next tick even when
    // the search button is not pressed.
    const std::wstring text = Control<ui::Edit>(kSearchText).GetWindowText();
    std::vector<MemberInfo> members;
    const int result =
        text.empty() ? g_remoteDB.MemberGetListAll(members) : g_remoteDB.MemberGetListBySearch(text, members);
    if (result != 1)
        return; // the list stays as it was until the service answers again
    std::vector<platform::KeyedRow> rows;
    for (const MemberInfo& member : members) {
        // Applied to the full list and to search results alike, so a search cannot bring up a
        // member that this mode hides.
        if (IsListed(member, adminMode_))
            rows.push_back({member.id, RowOf(member)});
    }
    ShowRows(Control<ui::ListView>(kMembers), rows);
}

void CDlgStartSession::OnOK()
{
    auto& list = Control<ui::ListView>(kMembers);
    const std::vector<int> selected = list.GetSelectedRows();
    // The list allows several rows to be selected, and a double click leads here too, so both none
    // and more than one have to be turned away.
    if (selected.size() != 1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please select a member first.");
        return;
    }
    const std::wstring account = list.GetItemText(selected.front(), static_cast<int>(Column::Account));
    MemberInfo member;
    // The balance may have changed since the last refresh, so the checks below use this record and
    // not the row. An answer of 1 is not enough by itself: the member must also have an id of 0 or
    // more.
    if (g_remoteDB.MemberGetListByName(account, member) != 1 || member.id < 0) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, L"Getting account information has failed.");
        return;
    }
    // An Admin session costs nothing: only a member's balance has to cover one.
    if (!adminMode_ && member.balance <= 0.0f) {
        // A balance of exactly 0.00 is refused like a negative one, while 0.01 is enough to start.
        TranslatedMessageBox(ui::MB_ICONINFORMATION, L"Your account has insufficient balance.");
        return;
    }
    RemoteArguments arguments;
    arguments.Operator().Int(pcId_).Int(0).Text(member.account);
    std::wstring message;
    // On a refusal the dialog stays open with its list, so that the operator can try again or
    // choose another member.
    if (SendToService(L"startsession", arguments, message) != 1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
        return;
    }
    TranslatedMessageBox(ui::MB_ICONINFORMATION, L"Session was started successfully.");
    EndDialog(ui::IDOK);
}
