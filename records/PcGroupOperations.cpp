// The data operations on table_pc_group.
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/GroupTable.h"

namespace {

// Each statement takes the deleted group's name: its PCs move to Default and its prices are
// removed, so that neither table keeps the name of a group that is gone.
constexpr SqlText kAfterDelete[] = {
    L"UPDATE table_pc SET pc_group = 'Default' WHERE pc_group = ?",
    L"DELETE FROM table_price WHERE price_pc_group = ?",
};
// The new name is bound first and the old one second, by the order of the placeholders. The old
// name therefore has to be known before the group row is updated.
constexpr SqlText kAfterRename[] = {
    L"UPDATE table_pc SET pc_group = ? WHERE pc_group = ?",
    L"UPDATE table_price SET price_pc_group = ? WHERE price_pc_group = ?",
};
constexpr const wchar_t* kBuiltIn[] = {L"Default"};

// The initializers are positional, so their order must follow GroupTable. The second count leaves
// out one id, so that a group saved under its own unchanged name is no duplicate: for a single
// group "VIP" with id 3, the first query counts 1 and the second 0. The delete goes by name, the
// update by id.
constexpr GroupTable kPcGroups = {
    L"SELECT count(*) FROM table_pc_group WHERE pc_group_name = ?",
    L"SELECT count(*) FROM table_pc_group WHERE pc_group_name = ? AND pc_group_id <> ?",
    L"INSERT INTO table_pc_group (pc_group_name, pc_group_desc) VALUES (?, ?)",
    L"DELETE FROM table_pc_group WHERE pc_group_name = ?",
    L"SELECT pc_group_name FROM table_pc_group WHERE pc_group_id = ?",
    L"UPDATE table_pc_group SET pc_group_name = ?, pc_group_desc = ? WHERE pc_group_id = ?",
    L"SELECT pc_group_id, pc_group_name, pc_group_desc FROM table_pc_group ORDER BY pc_group_id",
    L"SELECT pc_group_id, pc_group_name, pc_group_desc FROM table_pc_group WHERE pc_group_id = ?",
    L"SELECT pc_group_id, pc_group_name, pc_group_desc FROM table_pc_group WHERE pc_group_name = ? "
    L"ORDER BY pc_group_id LIMIT 1",
    L"pc_group_id",
    L"pc_group_name",
    L"pc_group_desc",
    kAfterDelete,
    kAfterRename,
    kBuiltIn,
    {},
    {
        L"New pc group added successfully!",
        L"The pc group was deleted successfully!",
        L"Invalid pc group. Please select a pc group first.",
        L"You cannot update the default pc group.",
        L"The pc group information was updated successfully.",
    },
};

} // namespace

// Like the other operations on this table, it forwards the call when the database is remote and
// otherwise hands it to the shared group code with kPcGroups. It takes no lock itself.
int CppSQLite3DB::PcGroupAddNew(const std::wstring& name, const std::wstring& desc, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"pcgroupaddnew", RemoteArguments().Text(name).Text(desc).Operator(), &message);
    }
    return GroupAddNew(*this, kPcGroups, name, desc, message);
}

int CppSQLite3DB::PcGroupDelete(const std::wstring& name, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"pcgroupdelete", RemoteArguments().Text(name).Operator(), &message);
    }
    return GroupDelete(*this, kPcGroups, name, message);
}

// The group is found by id because the name is one of the values that change.
int CppSQLite3DB::PcGroupUpdate(int groupId, const std::wstring& name, const std::wstring& desc,
                                std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"pcgroupupdate", RemoteArguments().Int(groupId).Text(name).Text(desc).Operator(),
                            &message);
    }
    return GroupUpdate(*this, kPcGroups, groupId, name, desc, message);
}

int CppSQLite3DB::PcGroupGetListAll(std::vector<GroupInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"pcgroupgetlistall", RemoteArguments().Operator(), list, ParseGroupInfo);
    }
    return GroupGetListAll(*this, kPcGroups, list);
}

int CppSQLite3DB::PcGroupGet(int groupId, GroupInfo& group)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"pcgroupget", RemoteArguments().Int(groupId), group, ParseGroupInfo);
    }
    return GroupGet(*this, kPcGroups, groupId, group);
}

// Gives one group, not a list: the local query takes the lowest id when several rows match.
int CppSQLite3DB::PcGroupGetListByName(const std::wstring& name, GroupInfo& group)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"pcgroupgetlistbyname", RemoteArguments().Text(name), group, ParseGroupInfo);
    }
    return GroupGetByName(*this, kPcGroups, name, group);
}
