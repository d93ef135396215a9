/*
 * Connects the group dialog of CDlgGroupBasic to the product groups in the database. The buttons
 * lead to StoreGroup and DeleteEditedGroup, and the last five functions each pass one operation to
 * g_remoteDB and hand its result back unchanged.
 */
#include "console/products/DlgProductGroup.h"

#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"

CDlgProductGroup::CDlgProductGroup() : CDlgGroupBasic(kTemplateId, kControls, kGroups)
{
    // Adding needs no loaded group, so this button alone skips RefuseWithoutGroup.
    OnClick(kAdd, [this] { StoreGroup(true); });
    OnClick(kSave, [this] {
        if (!RefuseWithoutGroup())
            StoreGroup(false);
    });
    // The name is filled in after translation, so one translated text with its %s serves each
    // group.
    OnClick(kDelete, [this] {
        if (!RefuseWithoutGroup())
            DeleteEditedGroup(platform::Format(Translate(L"Do you want to delete the product group [%s]? Its "
                                                         L"products move to the group Other.")
                                                   .c_str(),
                                               editedName_));
    });
}

// True means that the action must stop and the user has been told why; false means that a group is
// loaded.
bool CDlgProductGroup::RefuseWithoutGroup()
{
    if (editedId_ != -1)
        return false;
    TranslatedMessageBox(ui::MB_ICONWARNING, L"Please select a product group first.");
    return true;
}

int CDlgProductGroup::GetGroups(std::vector<GroupInfo>& groups)
{
    return g_remoteDB.ProductGroupGetListAll(groups);
}

int CDlgProductGroup::GetGroup(int id, GroupInfo& group)
{
    return g_remoteDB.ProductGroupGet(id, group);
}

int CDlgProductGroup::AddGroup(const std::wstring& name, const std::wstring& description,
                               std::wstring& message)
{
    return g_remoteDB.ProductGroupAddNew(name, description, message);
}

int CDlgProductGroup::UpdateGroup(int id, const std::wstring& name, const std::wstring& description,
                                  std::wstring& message)
{
    return g_remoteDB.ProductGroupUpdate(id, name, description, message);
}

// Deletes by name, while GetGroup and UpdateGroup go by id.
int CDlgProductGroup::DeleteGroup(const std::wstring& name, std::wstring& message)
{
    return g_remoteDB.ProductGroupDelete(name, message);
}
