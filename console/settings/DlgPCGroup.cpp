/*
 * Lets the operator list, add, change and delete PC groups held in the remote database. editedId_
 * says what the two edits stand for: -1 is a new group, otherwise the id of the group shown. A
 * click loads a group into the edits, and saving adds or updates by editedId_. After a successful
 * change the list is read again and the controls are enabled by its selection.
 */
#include "console/settings/DlgPCGroup.h"

#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/PriceInfo.h"

namespace {

constexpr const wchar_t* kDefaultGroup = L"Default";

constexpr ui::ColumnSpec kColumns[] = {
    {L"Group Name", ui::ColumnAlign::Left, 150},
    {L"Description", ui::ColumnAlign::Left, 150},
};
// Stops the build when the enum and this table differ in length; Column values serve as list
// column numbers.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgPCGroup::Column::Count));

} // namespace

CDlgPCGroup::CDlgPCGroup() : CDlgBasic(kTemplateId, kControls)
{
    OnClick(kNew, [this] { NewGroup(); });
    OnClick(kSave, [this] { SaveGroup(); });
    OnClick(kDelete, [this] { DeleteGroup(); });
    OnNotify(kGroups, ui::NM_CLICK, [this](const ui::NotifyHeader& header) {
        // For this notification the header is the start of a ListNotify, which carries the clicked
        // row.
        ShowClickedGroup(reinterpret_cast<const ui::ListNotify&>(header).row);
        return intptr_t{0};
    });
}

bool CDlgPCGroup::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    InsertColumns(Control<ui::ListView>(kGroups), kColumns);
    LoadPcGroupList();
    UpdatePcGroupButtons();
    return true;
}

bool CDlgPCGroup::IsCommandEnabled(unsigned id)
{
    // While the first selected row is the default group, both edits, Save and Delete are off; with
    // another row or none the base class decides. Case is ignored, so a group listed as "default"
    // counts as well.
    if (id == kName || id == kDescription || id == kSave || id == kDelete) {
        const ui::ListView& list = Control<ui::ListView>(kGroups);
        const std::vector<int> selected = list.GetSelectedRows();
        if (!selected.empty() &&
            platform::EqualsAsciiNoCase(list.GetItemText(selected.front(), 0), kDefaultGroup))
            return false;
    }
    return CDlgBasic::IsCommandEnabled(id);
}

void CDlgPCGroup::LoadPcGroupList()
{
    ui::ListView& list = Control<ui::ListView>(kGroups);
    list.DeleteAllItems();
    std::vector<GroupInfo> groups;
    (void)g_remoteDB.PcGroupGetListAll(groups);
    for (const GroupInfo& group : groups) {
        const int row = list.InsertItem(list.GetItemCount(), group.name);
        list.SetItemText(row, static_cast<int>(Column::Description), group.desc);
        // The id travels with the row: ShowClickedGroup fetches the record by it and SaveGroup
        // takes it as editedId_.
        list.SetItemData(row, group.id);
    }
}

void CDlgPCGroup::UpdatePcGroupButtons()
{
    for (const int id : {kName, kDescription, kDelete, kSave})
        GetDlgItem(id)->EnableWindow(IsCommandEnabled(id));
}

void CDlgPCGroup::ShowClickedGroup(int row)
{
    ui::ListView& list = Control<ui::ListView>(kGroups);
    if (row < 0 || row >= list.GetItemCount())
        return;
    list.SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    GroupInfo group;
    // The record is read anew and not copied from the row, so the edits show what the database
    // holds now; if that fails, the edits and editedId_ stay as they were.
    if (g_remoteDB.PcGroupGet(static_cast<int>(list.GetItemData(row)), group) != 1 || group.id == -1)
        return;
    editedId_ = group.id;
    Control<ui::Edit>(kName).SetWindowText(group.name);
    Control<ui::Edit>(kDescription).SetWindowText(group.desc);
    UpdatePcGroupButtons();
}

void CDlgPCGroup::NewGroup()
{
    editedId_ = -1;
    // Enabled directly, since UpdatePcGroupButtons goes by the selected row and would switch them
    // off while the default group is selected.
    for (const int id : {kName, kDescription, kDelete, kSave})
        GetDlgItem(id)->EnableWindow(true);
    Control<ui::Edit>(kName).SetWindowText(L"");
    Control<ui::Edit>(kDescription).SetWindowText(L"");
    Control<ui::Edit>(kName).SetFocus();
}

void CDlgPCGroup::SaveGroup()
{
    const std::wstring name = Control<ui::Edit>(kName).GetWindowText();
    const std::wstring desc = Control<ui::Edit>(kDescription).GetWindowText();
    if (name.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Group name cannot be empty!");
        return;
    }
    std::wstring message;
    const int result = editedId_ == -1 ? g_remoteDB.PcGroupAddNew(name, desc, message)
                                       : g_remoteDB.PcGroupUpdate(editedId_, name, desc, message);
    if (result == 1) {
        // Loading empties the list and with it the selection, so the saved row is looked up by
        // name and selected before the buttons are updated.
        LoadPcGroupList();
        ui::ListView& list = Control<ui::ListView>(kGroups);
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (platform::EqualsAsciiNoCase(list.GetItemText(row, 0), name)) {
                list.SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                  ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
                list.EnsureVisible(row);
                list.SetFocus();
                // A group just added gets its id here, which makes the next save an update and not
                // a second add.
                editedId_ = static_cast<int>(list.GetItemData(row));
                break;
            }
        }
        UpdatePcGroupButtons();
    }
    TranslatedMessageBox(result == 1 ? ui::MB_ICONINFORMATION : ui::MB_ICONWARNING, message);
}

std::vector<std::wstring> CDlgPCGroup::PlansOfGroup(const std::wstring& group)
{
    std::vector<PriceInfo> prices;
    (void)g_remoteDB.PriceGetListAll(prices);
    std::vector<std::wstring> names;
    for (const PriceInfo& price : prices) {
        // Plans refer to their group by name, not by id.
        if (platform::EqualsAsciiNoCase(price.pcGroup, group))
            names.push_back(price.name);
    }
    return names;
}

void CDlgPCGroup::DeleteGroup()
{
    std::wstring name = Control<ui::Edit>(kName).GetWindowText();
    // The group shown is the one deleted, whatever was typed over its name since.
    GroupInfo shown;
    // With no group loaded, or when it cannot be read, the typed name is used.
    if (editedId_ != -1 && g_remoteDB.PcGroupGet(editedId_, shown) == 1 && shown.id != -1)
        name = shown.name;
    if (name.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Group name cannot be empty!");
        return;
    }
    // The default group is not asked about; its request goes straight to PcGroupDelete and the
    // answer is shown.
    if (!platform::EqualsAsciiNoCase(name, kDefaultGroup)) {
        const std::vector<std::wstring> plans = PlansOfGroup(name);
        std::wstring question;
        if (plans.empty()) {
            question = Translate(L"Are you sure to delete this item?");
        } else {
            std::wstring joined;
            // Plans Day and Night are joined as "Day, Night", which fills both places in the
            // question.
            for (const std::wstring& plan : plans)
                joined += (joined.empty() ? L"" : L", ") + plan;
            const std::wstring format =
                Translate(L"This pc group has been used for price [%s]. If you delete this "
                          L"pc group, the price [%s] will also been deleted. Are you sure "
                          L"to continue?");
            question = platform::Format(format.c_str(), joined, joined);
        }
        if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, question) != ui::IDYES)
            return;
    }
    std::wstring message;
    if (g_remoteDB.PcGroupDelete(name, message) == 1) {
        LoadPcGroupList();
        // Keeping the deleted id would make the next save try to update a group that is gone.
        editedId_ = -1;
        Control<ui::Edit>(kName).SetWindowText(L"");
        Control<ui::Edit>(kDescription).SetWindowText(L"");
        UpdatePcGroupButtons();
    }
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}
