/*
 * Gives the shared group form its member-group database calls and its own rules for locking and
 * deleting. The lock on built-in groups is decided in IsCommandEnabled and applied to the controls
 * by FormChanged. A click on Delete goes through DeleteWithItsPrices, which looks up the price
 * plans tied to the group and passes a matching question to DeleteEditedGroup. The record calls
 * return their result codes unchanged to the caller.
 */
#include "console/members/DlgMemberGroup.h"

#include <vector>

#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/MemberGroups.h"
#include "records/PriceInfo.h"

namespace {

bool IsBuiltInGroup(const std::wstring& name)
{
    return IsStaffOrGuest(name) || platform::EqualsAsciiNoCase(name, kMemberGroup);
}

// The names of the price plans that a deletion of the group deletes too, joined by ", ".
std::wstring PricesOfGroup(const std::wstring& group)
{
    std::vector<PriceInfo> prices;
    (void)g_remoteDB.PriceGetListAll(prices);
    std::wstring names;
    // The separator goes before every name but the first, so plans "Day" and "Night" give "Day,
    // Night"; no match gives an empty text.
    for (const PriceInfo& price : prices) {
        if (price.memberGroup == group)
            names += (names.empty() ? L"" : L", ") + price.name;
    }
    return names;
}

} // namespace

CDlgMemberGroup::CDlgMemberGroup() : CDlgGroupBasic(kTemplateId, kControls, kGroups)
{
    OnClick(kNew, [this] {
        ClearForm();
        Control<ui::Edit>(kName).SetFocus();
    });
    // An editedId_ of -1 means that no stored group is being edited, so StoreGroup is told to add
    // one instead of updating.
    OnClick(kSave, [this] { StoreGroup(editedId_ == -1); });
    OnClick(kDelete, [this] { DeleteWithItsPrices(); });
}

bool CDlgMemberGroup::IsCommandEnabled(unsigned id)
{
    if (id == kName || id == kDescription || id == kSave || id == kDelete)
        return !IsBuiltInGroup(editedName_);
    return CDlgGroupBasic::IsCommandEnabled(id);
}

void CDlgMemberGroup::FormChanged()
{
    // kNew is left out on purpose: a new group can still be started while a built-in one is shown.
    for (const int id : {kName, kDescription, kSave, kDelete})
        Control<ui::Window>(id).EnableWindow(IsCommandEnabled(static_cast<unsigned>(id)));
}

int CDlgMemberGroup::GetGroups(std::vector<GroupInfo>& groups)
{
    return g_remoteDB.MemberGroupGetListAll(groups);
}

int CDlgMemberGroup::GetGroup(int id, GroupInfo& group)
{
    return g_remoteDB.MemberGroupGet(id, group);
}

int CDlgMemberGroup::AddGroup(const std::wstring& name, const std::wstring& description,
                              std::wstring& message)
{
    return g_remoteDB.MemberGroupAddNew(name, description, message);
}

int CDlgMemberGroup::UpdateGroup(int id, const std::wstring& name, const std::wstring& description,
                                 std::wstring& message)
{
    return g_remoteDB.MemberGroupUpdate(id, name, description, message);
}

int CDlgMemberGroup::DeleteGroup(const std::wstring& name, std::wstring& message)
{
    return g_remoteDB.MemberGroupDelete(name, message);
}

// The deletion takes the group's price plans with it: the question names every one of them.
void CDlgMemberGroup::DeleteWithItsPrices()
{
    if (editedId_ == -1 || Control<ui::Edit>(kName).GetWindowText().empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kNameEmpty);
        return;
    }
    const std::wstring prices = PricesOfGroup(editedName_);
    // Stays empty when no plan belongs to the group, so there is no warning about prices to pass
    // on.
    std::wstring question;
    if (!prices.empty()) {
        // The sentence has two %s places, so the names are passed twice; a translation has to keep
        // both.
        question = platform::Format(
            Translate(L"This member group has been used for price [%s]. If you delete this member group, the "
                      L"price [%s] will also been deleted. Are you sure to continue?")
                .c_str(),
            prices, prices);
    }
    DeleteEditedGroup(question);
}
