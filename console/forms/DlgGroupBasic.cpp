/*
 * Drives a list of groups and the form beside it through the data operations of the derived
 * dialog. Choosing a row fetches that group afresh into the form, while editedId_ and editedName_
 * remember which stored group the form stands for. These two have to change together, followed by
 * FormChanged. After a successful store or deletion the list is refilled before the form's state
 * is brought in line with it.
 */
#include "console/forms/DlgGroupBasic.h"

#include "console/forms/ui/RecordLists.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "records/GroupInfo.h"

CDlgGroupBasic::CDlgGroupBasic(int templateId, std::span<const ui::ControlSpec> controls, int listId)
    : CDlgBasic(templateId, controls), listId_(listId)
{
    // A row chosen with the keyboard is loaded as one clicked.
    for (const int code : {ui::NM_CLICK, ui::LVN_ITEMCHANGED}) {
        // The cast relies on both codes coming from a list view, whose notifications carry the
        // row.
        OnNotify(listId_, code, [this](const ui::NotifyHeader& header) {
            LoadGroupAt(reinterpret_cast<const ui::ListNotify&>(header).row);
            return intptr_t{0};
        });
    }
}

bool CDlgGroupBasic::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    InsertGroupColumns(Control<ui::ListView>(listId_));
    Refill();
    FormChanged();
    return true;
}

void CDlgGroupBasic::Refill()
{
    std::vector<GroupInfo> groups;
    // Any result but 1 leaves the rows on screen untouched.
    if (GetGroups(groups) == 1)
        ShowGroups(Control<ui::ListView>(listId_), groups);
}

void CDlgGroupBasic::LoadGroupAt(int row)
{
    auto& list = Control<ui::ListView>(listId_);
    GroupInfo group;
    // The row is checked before its item data is used as the group's id; the fetched group must
    // also carry an id other than -1, the mark for no group.
    if (row < 0 || row >= list.GetItemCount() ||
        GetGroup(static_cast<int>(list.GetItemData(row)), group) != 1 || group.id == -1) {
        ClearForm();
        return;
    }
    editedId_ = group.id;
    editedName_ = group.name;
    Control<ui::Edit>(kName).SetWindowText(group.name);
    Control<ui::Edit>(kDescription).SetWindowText(group.desc);
    FormChanged();
}

void CDlgGroupBasic::ClearForm()
{
    editedId_ = -1;
    editedName_.clear();
    Control<ui::Edit>(kName).SetWindowText(L"");
    Control<ui::Edit>(kDescription).SetWindowText(L"");
    FormChanged();
}

void CDlgGroupBasic::StoreGroup(bool add)
{
    const std::wstring name = Control<ui::Edit>(kName).GetWindowText();
    const std::wstring description = Control<ui::Edit>(kDescription).GetWindowText();
    if (name.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kNameEmpty);
        return;
    }
    std::wstring message;
    const int result =
        add ? AddGroup(name, description, message) : UpdateGroup(editedId_, name, description, message);
    if (result == 1) {
        Refill();
        // AddGroup returns no id, so the new group is found by its name in the refilled list. From
        // then on saving updates this group, and deleting uses its new name.
        if (const std::optional<intptr_t> id = SelectRowByName(Control<ui::ListView>(listId_), name)) {
            editedId_ = static_cast<int>(*id);
            editedName_ = name;
            FormChanged();
        }
    }
    TranslatedMessageBox(result == 1 ? ui::MB_ICONINFORMATION : ui::MB_ICONWARNING, message);
}

void CDlgGroupBasic::DeleteEditedGroup(const std::wstring& question)
{
    // An empty question skips the confirmation and deletes at once.
    if (!question.empty() &&
        ui::MessageBox(Handle(), question, L"", ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    std::wstring message;
    if (DeleteGroup(editedName_, message) == 1) {
        Refill();
        ClearForm();
    }
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}
