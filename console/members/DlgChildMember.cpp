/*
 * Lists the members that match the search text and the chosen group, and runs the commands on the
 * selected rows. IsCommandEnabled holds the rules for both the buttons and OnCommand, judged by
 * the selection and the operator's rights. Commands that change members or groups rebuild the list
 * through RefreshMembers, which ends in ApplyEnabling so that the buttons follow the new
 * selection. Each row carries its member id as item data, so a command finds its member whatever
 * the sort order.
 */
#include "console/members/DlgChildMember.h"

#include "billing/ConsoleWindowTarget.h"
#include "console/forms/OperatorRights.h"
#include "console/forms/ui/RecordLists.h"
#include "console/forms/ui/TabPage.h"
#include "console/members/DlgChangePassword.h"
#include "console/members/DlgMemberEdit.h"
#include "console/members/DlgMemberGroup.h"
#include "console/members/DlgTopup.h"
#include "console/members/DlgTopupFix.h"
#include "framework/Translation.h"
#include "framework/ui/ListSort.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/ResizeAnchors.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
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
// RowOf and SelectedText rely on the order of Column, so a new column goes to the same place in
// the enum, in kColumns and in RowOf. The assert catches a differing count, not a differing order.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgChildMember::Column::Count));

constexpr const wchar_t* kWidthKey = L"MemberList";
constexpr const wchar_t* kAllGroups = L"All";
constexpr const wchar_t* kSelectFirst = L"Please select a member first.";
// The seeded operator account, which the tab neither edits nor deletes.
constexpr const wchar_t* kAdminAccount = L"Admin";

} // namespace

CDlgChildMember::CDlgChildMember() : CDlgBasic(kTemplateId, kControls)
{
    OnClick(kSearch, [this] { RefreshMembers(); });
    OnChange(kGroup, [this] { RefreshMembers(); });
    OnNotify(kMembers, ui::LVN_ITEMCHANGED, [this](const ui::NotifyHeader&) {
        ApplyEnabling();
        return intptr_t{0};
    });
    OnNotify(kMembers, ui::NM_CLICK, [this](const ui::NotifyHeader&) {
        ApplyEnabling();
        return intptr_t{0};
    });
    OnNotify(kMembers, ui::NM_RCLICK, [this](const ui::NotifyHeader&) {
        ShowContextMenu(*this, kMenuId);
        return intptr_t{0};
    });
    // With several rows selected a double click does nothing, because a top-up goes to one member.
    OnNotify(kMembers, ui::NM_DBLCLK, [this](const ui::NotifyHeader&) {
        if (Control<ui::ListView>(kMembers).GetSelectedRows().size() == 1)
            TopUp();
        return intptr_t{0};
    });
    OnNotify(kMembers, ui::LVN_COLUMNCLICK, [this](const ui::NotifyHeader& header) {
        Sort(reinterpret_cast<const ui::ListNotify&>(header).column);
        return intptr_t{0};
    });
}

bool CDlgChildMember::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kMembers);
    list.MoveWindow(Control<ui::Static>(kListPlace).GetWindowRect());
    InsertColumns(list, kColumns);
    // One width per column in the order of kColumns. The three zeros stand at Email, Phone and ID
    // Card, which leaves those columns with no visible width.
    LoadListWidths(list, kWidthKey, L"80,80,80,80,80,80,0,0,0,80");
    AddResizeAnchor(layout_, list, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    // Control 1058 has no entry in kControls, so these are fetched with GetDlgItem and skipped
    // when the template lacks them.
    for (const int id : {1058, static_cast<int>(kGroup), static_cast<int>(kManageGroup)}) {
        if (ui::Window* control = GetDlgItem(id))
            AddResizeAnchor(layout_, *control, ANCHOR_TOP | ANCHOR_LEFT);
    }
    FillGroups();
    RefreshMembers();
    return true;
}

platform::RowTexts CDlgChildMember::RowOf(const MemberInfo& member)
{
    return {member.account,  Translate(member.active ? L"Enable" : L"Disable"),
            member.group,    platform::Format(L"%0.2f", member.balance),
            member.lastName, member.firstName,
            member.email,    member.phone,
            member.idCard,   member.expireTime};
}

// Rebuilds the group filter and keeps the choice by group id, so a renamed or moved group stays
// selected: if id 7 was item 2 and is now item 3, reselect becomes 3. When the id is gone or
// nothing was selected, reselect stays 0. Callers refresh the members afterwards, since the chosen
// text may have changed.
void CDlgChildMember::FillGroups()
{
    auto& combo = Control<ui::ComboBox>(kGroup);
    const int selected = combo.GetCurSel();
    const intptr_t selectedId = selected >= 0 ? combo.GetItemData(selected) : -1;
    combo.ResetContent();
    combo.SetItemData(combo.AddString(kAllGroups), -1);
    std::vector<GroupInfo> groups;
    (void)g_remoteDB.MemberGroupGetListAll(groups);
    int reselect = 0;
    for (const GroupInfo& group : groups) {
        const int item = combo.AddString(group.name);
        combo.SetItemData(item, group.id);
        if (group.id == selectedId)
            reselect = item;
    }
    combo.SetCurSel(reselect);
}

void CDlgChildMember::RefreshMembers()
{
    const std::wstring group = Control<ui::ComboBox>(kGroup).GetWindowText();
    std::vector<MemberInfo> members;
    const int result = g_remoteDB.MemberGetListBySearchAndType(Control<ui::Edit>(kSearchText).GetWindowText(),
                                                               group == kAllGroups ? L"" : group, members);
    // When the result is not accepted the rows already shown stay. refreshFailureShown_ lives in
    // the object because it has to carry over from one refresh to the next.
    if (AcceptRefresh(result, refreshFailureShown_, *this)) {
        std::vector<platform::KeyedRow> rows;
        for (const MemberInfo& member : members)
            rows.push_back({member.id, RowOf(member)});
        ShowRows(Control<ui::ListView>(kMembers), rows);
    }
    ApplyEnabling();
}

void CDlgChildMember::SaveListWidth()
{
    SaveListWidths(Control<ui::ListView>(kMembers), kWidthKey);
}

// Reads only the first selected row and gives an empty text without a selection. Where exactly one
// member is meant, the caller has to check the number of rows too.
std::wstring CDlgChildMember::SelectedText(Column column) const
{
    const auto& list = Control<ui::ListView>(kMembers);
    const std::vector<int> rows = list.GetSelectedRows();
    return rows.empty() ? std::wstring() : list.GetItemText(rows.front(), static_cast<int>(column));
}

bool CDlgChildMember::IsCommandEnabled(unsigned id)
{
    const size_t selected = Control<ui::ListView>(kMembers).GetSelectedRows().size();
    const bool adminAccount = platform::EqualsAsciiNoCase(SelectedText(Column::Account), kAdminAccount);
    switch (id) {
    case kDelete:
        // adminAccount looks at the first selected row only, so a larger selection may still
        // contain that account. With it and two others selected the command stays enabled, and
        // DeleteSelected passes over it and deletes two.
        return selected > 1 || (selected == 1 && !adminAccount);
    case kEdit:
        return selected == 1 && !adminAccount;
    case kTopup:
        // The top-up is refused by group, not by account name, so it covers every account whose
        // group IsAdminGroup accepts.
        return selected == 1 && !IsAdminGroup(SelectedText(Column::Group));
    case kTopupFix:
        return selected == 1 && OperatorIsAdmin();
    case kChangePassword:
    case kSell:
        return selected == 1;
    case kManageGroup:
        return OperatorIsAdmin();
    default:
        return CDlgBasic::IsCommandEnabled(id);
    }
}

void CDlgChildMember::ApplyEnabling()
{
    // Delete, correction, password and sale have no button in kControls. For them OnCommand
    // applies the same rules when the command arrives.
    for (const int id : {kManageGroup, kNew, kTopup, kEdit})
        Control<ui::Button>(id).EnableWindow(IsCommandEnabled(static_cast<unsigned>(id)));
}

bool CDlgChildMember::PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    return HandleTabKeys(target, msg, wParam, Control<ui::Edit>(kSearchText), [this] { RefreshMembers(); }) ||
           CDlgBasic::PreTranslateMessage(target, msg, wParam, lParam);
}

int CDlgChildMember::FirstSelectedMember()
{
    const auto& list = Control<ui::ListView>(kMembers);
    const std::vector<int> rows = list.GetSelectedRows();
    const intptr_t id = rows.empty() ? -1 : list.GetItemData(rows.front());
    if (id == -1)
        TranslatedMessageBox(ui::MB_ICONWARNING, kSelectFirst);
    return static_cast<int>(id);
}

bool CDlgChildMember::OnCommand(unsigned id, unsigned code)
{
    // A command greyed for this operator is refused when it comes all the same.
    if (code != ui::BN_CLICKED || !IsCommandEnabled(id))
        return CDlgBasic::OnCommand(id, code);
    switch (id) {
    case kNew: {
        CDlgMemberEdit form(CDlgMemberEdit::Mode::Add);
        (void)form.DoModal(this);
        RefreshMembers();
        return true;
    }
    case kEdit:
        if (const int member = FirstSelectedMember(); member != -1) {
            CDlgMemberEdit form(CDlgMemberEdit::Mode::Edit, member);
            (void)form.DoModal(this);
            // Refreshed whatever the form returned, so the list also picks up changes made
            // elsewhere in the meantime.
            RefreshMembers();
        }
        return true;
    case kDelete:
        DeleteSelected();
        return true;
    case kTopup:
        TopUp();
        return true;
    case kTopupFix:
        if (const int member = FirstSelectedMember(); member != -1) {
            CDlgTopupFix fix(member);
            if (fix.DoModal(this) == ui::IDOK)
                RefreshMembers();
        }
        return true;
    case kChangePassword:
        if (const int member = FirstSelectedMember(); member != -1) {
            // No column shows anything of the password, so the list needs no refresh afterwards.
            CDlgChangePassword password(member);
            (void)password.DoModal(this);
        }
        return true;
    case kManageGroup:
        ManageGroups();
        return true;
    case kSell:
        Sell();
        return true;
    default:
        return CDlgBasic::OnCommand(id, code);
    }
}

// Deletes row by row and stops at the first failure. With A, B and C selected and B failing, A
// stays deleted, C is not tried, and the message for B is shown after the refresh.
void CDlgChildMember::DeleteSelected()
{
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, L"Do you want to delete this member?") !=
        ui::IDYES)
        return;
    auto& list = Control<ui::ListView>(kMembers);
    int deleted = 0;
    std::wstring message;
    bool failed = false;
    // The row numbers stay usable because the list is refreshed only after the loop.
    for (const int row : list.GetSelectedRows()) {
        if (platform::EqualsAsciiNoCase(list.GetItemText(row, static_cast<int>(Column::Account)),
                                        kAdminAccount))
            continue;
        if (g_remoteDB.MemberDelete(static_cast<int>(list.GetItemData(row)), message) != 1) {
            failed = true;
            break;
        }
        ++deleted;
    }
    // Members deleted before a failure leave the list too.
    if (deleted > 0)
        RefreshMembers();
    if (failed) {
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
        return;
    }
    // message holds only the answer to the last deletion, so from two members on a count replaces
    // it. A single deletion shows the answer as it came.
    if (deleted > 1)
        message = platform::Format(Translate(L"%d members were deleted successfully!").c_str(), deleted);
    if (!message.empty())
        TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}

void CDlgChildMember::TopUp()
{
    const int member = FirstSelectedMember();
    // A double click comes here without passing IsCommandEnabled, so the group is checked again.
    if (member == -1 || IsAdminGroup(SelectedText(Column::Group)))
        return;
    CDlgTopup topup(member);
    (void)topup.DoModal(this);
    RefreshMembers();
}

void CDlgChildMember::ManageGroups()
{
    CDlgMemberGroup groups;
    (void)groups.DoModal(this);
    // The filter is filled first because RefreshMembers reads the group name from it, and a
    // renamed or deleted group would otherwise still be asked for.
    FillGroups();
    RefreshMembers();
}

void CDlgChildMember::Sell()
{
    const int id = FirstSelectedMember();
    MemberInfo member;
    if (id == -1 || g_remoteDB.MemberGet(id, member) != 1 || member.id == -1)
        return;
    // The target is a bar followed by the account, such as |guest1, with the account read from the
    // database and not from the row. SendMessage returns only once the parent has handled the
    // message, so the pointer into this local string holds that long. A posted message would
    // arrive after the string is gone.
    const std::wstring target = L"|" + member.account;
    if (ui::Window* parent = GetParent())
        (void)parent->SendMessage(WM_SELL_FOR_MEMBER, 0, reinterpret_cast<intptr_t>(target.c_str()));
}

void CDlgChildMember::Sort(int column)
{
    ListSortInfo info;
    info.list = &Control<ui::ListView>(kMembers);
    info.column = column;
    info.ascending = ascending_;
    // As text 10.00 would come before 9.00, so the balance column gets its own sort type.
    info.type = column == static_cast<int>(Column::Balance) ? SORT_SIZE : SORT_TEXT;
    SortListView(info);
    // One direction serves all columns and turns after each sort, so a click on another column
    // continues with the opposite of the last direction.
    ascending_ = !ascending_;
}
