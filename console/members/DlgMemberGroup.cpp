#include "console/members/DlgMemberGroup.h"

#include <vector>

#include "console/forms/ui/RecordLists.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/MemberGroups.h"
#include "records/PriceInfo.h"

namespace {

constexpr const wchar_t* kNameEmpty = L"Group name cannot be empty!";

bool IsBuiltInGroup(const std::wstring& name)
{
    return IsAdminGroup(name) || IsCashierGroup(name) || IsGuestGroup(name) ||
           platform::EqualsAsciiNoCase(name, kMemberGroup);
}

// The names of the price plans that a deletion of the group deletes too, joined by ", ".
std::wstring PricesOfGroup(const std::wstring& group)
{
    std::vector<PriceInfo> prices;
    (void)g_remoteDB.PriceGetListAll(prices);
    std::wstring names;
    for (const PriceInfo& price : prices) {
        if (price.memberGroup == group)
            names += (names.empty() ? L"" : L", ") + price.name;
    }
    return names;
}

} // namespace

CDlgMemberGroup::CDlgMemberGroup() : CDlgBasic(kTemplateId, kControls)
{
    // A row chosen with the keyboard is loaded as one clicked.
    for (const int code : {ui::NM_CLICK, ui::LVN_ITEMCHANGED}) {
        OnNotify(kGroups, code, [this](const ui::NotifyHeader& header) {
            LoadGroupAt(reinterpret_cast<const ui::ListNotify&>(header).row);
            return intptr_t{0};
        });
    }
    OnClick(kNew, [this] { StartNewGroup(); });
    OnClick(kSave, [this] { SaveGroup(); });
    OnClick(kDelete, [this] { DeleteGroup(); });
}

bool CDlgMemberGroup::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    InsertGroupColumns(Control<ui::ListView>(kGroups));
    Refill();
    ApplyEnabling();
    return true;
}

bool CDlgMemberGroup::IsCommandEnabled(unsigned id)
{
    if (id == kName || id == kDescription || id == kSave || id == kDelete)
        return !IsBuiltInGroup(editedName_);
    return CDlgBasic::IsCommandEnabled(id);
}

void CDlgMemberGroup::ApplyEnabling()
{
    for (const int id : {kName, kDescription, kSave, kDelete})
        Control<ui::Window>(id).EnableWindow(IsCommandEnabled(static_cast<unsigned>(id)));
}

void CDlgMemberGroup::Refill()
{
    std::vector<GroupInfo> groups;
    const int result = g_remoteDB.MemberGroupGetListAll(groups);
    if (result == 1)
        ShowGroups(Control<ui::ListView>(kGroups), groups);
}

void CDlgMemberGroup::LoadGroupAt(int row)
{
    auto& list = Control<ui::ListView>(kGroups);
    GroupInfo group;
    if (row < 0 || row >= list.GetItemCount() ||
        g_remoteDB.MemberGroupGet(static_cast<int>(list.GetItemData(row)), group) != 1 || group.id == -1)
        return;
    editedId_ = group.id;
    editedName_ = group.name;
    Control<ui::Edit>(kName).SetWindowText(group.name);
    Control<ui::Edit>(kDescription).SetWindowText(group.desc);
    ApplyEnabling();
}

void CDlgMemberGroup::StartNewGroup()
{
    editedId_ = -1;
    editedName_.clear();
    Control<ui::Edit>(kName).SetWindowText(L"");
    Control<ui::Edit>(kDescription).SetWindowText(L"");
    ApplyEnabling();
    Control<ui::Edit>(kName).SetFocus();
}

void CDlgMemberGroup::SaveGroup()
{
    const std::wstring name = Control<ui::Edit>(kName).GetWindowText();
    const std::wstring description = Control<ui::Edit>(kDescription).GetWindowText();
    if (name.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kNameEmpty);
        return;
    }
    std::wstring message;
    const int result = editedId_ == -1 ? g_remoteDB.MemberGroupAddNew(name, description, message)
                                       : g_remoteDB.MemberGroupUpdate(editedId_, name, description, message);
    if (result == 1) {
        Refill();
        if (const std::optional<intptr_t> id = SelectRowByName(Control<ui::ListView>(kGroups), name)) {
            editedId_ = static_cast<int>(*id);
            editedName_ = name;
        }
    }
    TranslatedMessageBox(result == 1 ? ui::MB_ICONINFORMATION : ui::MB_ICONWARNING, message);
}

void CDlgMemberGroup::DeleteGroup()
{
    // The group deleted is the one loaded from the list, whatever its name field now says.
    if (editedId_ == -1 || Control<ui::Edit>(kName).GetWindowText().empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kNameEmpty);
        return;
    }
    const std::wstring prices = PricesOfGroup(editedName_);
    if (!prices.empty()) {
        const std::wstring question =
            Translate(L"This member group has been used for price [%s]. If you delete this member group, the "
                      L"price [%s] will also been deleted. Are you sure to continue?");
        if (ui::MessageBox(Handle(), platform::Format(question.c_str(), prices, prices), L"",
                           ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
            return;
    }
    std::wstring message;
    if (g_remoteDB.MemberGroupDelete(editedName_, message) == 1) {
        Refill();
        StartNewGroup();
    }
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}
