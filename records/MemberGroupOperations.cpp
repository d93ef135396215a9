// The data operations on table_member_group.
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/GroupTable.h"
#include "records/MemberGroups.h"

namespace {

// The price "Default" always exists: no group operation removes or re-groups it.
constexpr SqlText kAfterDelete[] = {
    L"UPDATE table_member SET member_group_name = 'Guest' WHERE member_group_name = ?",
    L"DELETE FROM table_price WHERE price_member_group = ? AND price_name <> 'Default'",
};
// Members and prices hold the group's name, not its id, so a rename has to be carried into both
// tables or their rows would name a group that is gone. The new name binds first: for "VIP"
// renamed to "Gold", SET takes Gold and WHERE takes VIP.
constexpr SqlText kAfterRename[] = {
    L"UPDATE table_member SET member_group_name = ? WHERE member_group_name = ?",
    L"UPDATE table_price SET price_member_group = ? WHERE price_member_group = ? AND price_name <> 'Default'",
};
// The member group of the price "Default": a member group of that name would take its members
// to that price and could delete or re-group it.
constexpr const wchar_t* kReserved[] = {L"Default"};

// The values are matched to GroupTable's fields by position alone, and the statements share one
// type, so two swapped ones would still compile. The placeholders must also keep the order noted
// at each field: the update takes name, description, then id, while the test for another group of
// the same name takes name, then id.
constexpr GroupTable kMemberGroups = {
    L"SELECT count(*) FROM table_member_group WHERE member_group_name = ?",
    L"SELECT count(*) FROM table_member_group WHERE member_group_name = ? AND member_group_id <> ?",
    L"INSERT INTO table_member_group (member_group_name, member_group_desc) VALUES (?, ?)",
    L"DELETE FROM table_member_group WHERE member_group_name = ?",
    L"SELECT member_group_name FROM table_member_group WHERE member_group_id = ?",
    L"UPDATE table_member_group SET member_group_name = ?, member_group_desc = ? WHERE member_group_id = ?",
    L"SELECT member_group_id, member_group_name, member_group_desc FROM table_member_group ORDER BY "
    L"member_group_id",
    L"SELECT member_group_id, member_group_name, member_group_desc FROM table_member_group WHERE "
    L"member_group_id = ?",
    L"SELECT member_group_id, member_group_name, member_group_desc FROM table_member_group "
    L"WHERE member_group_name = ? ORDER BY member_group_id LIMIT 1",
    L"member_group_id",
    L"member_group_name",
    L"member_group_desc",
    kAfterDelete,
    kAfterRename,
    kBuiltInMemberGroups,
    kReserved,
    {
        L"New member group added successfully!",
        L"The member group was deleted successfully!",
        L"Invalid member group. Please select a member group first.",
        L"You cannot update the default member group.",
        L"The member group information was updated successfully.",
    },
};

} // namespace

int CppSQLite3DB::MemberGroupAddNew(const std::wstring& name, const std::wstring& desc, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"membergroupaddnew", RemoteArguments().Text(name).Text(desc).Operator(),
                            &message);
    }
    return GroupAddNew(*this, kMemberGroups, name, desc, message);
}

// The group is given by name, since that is what members and prices refer to. Locally kAfterDelete
// moves its members to Guest and drops its prices other than "Default".
int CppSQLite3DB::MemberGroupDelete(const std::wstring& name, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"membergroupdelete", RemoteArguments().Text(name).Operator(), &message);
    }
    return GroupDelete(*this, kMemberGroups, name, message);
}

// The group is given by id because its name may be what changes. The old name that kAfterRename
// needs is not passed in, so locally it has to come from the table row.
int CppSQLite3DB::MemberGroupUpdate(int groupId, const std::wstring& name, const std::wstring& desc,
                                    std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"membergroupupdate",
                            RemoteArguments().Int(groupId).Text(name).Text(desc).Operator(), &message);
    }
    return GroupUpdate(*this, kMemberGroups, groupId, name, desc, message);
}

// The list and the two lookups below only read, so their requests go out without the Operator()
// call that ends the three changes above.
int CppSQLite3DB::MemberGroupGetListAll(std::vector<GroupInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"membergroupgetlistall", RemoteArguments(), list, ParseGroupInfo);
    }
    return GroupGetListAll(*this, kMemberGroups, list);
}

int CppSQLite3DB::MemberGroupGet(int groupId, GroupInfo& group)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"membergroupget", RemoteArguments().Int(groupId), group, ParseGroupInfo);
    }
    return GroupGet(*this, kMemberGroups, groupId, group);
}

// Fills one group, not a list: the local statement takes the row with the lowest id.
int CppSQLite3DB::MemberGroupGetListByName(const std::wstring& name, GroupInfo& group)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"membergroupgetlistbyname", RemoteArguments().Text(name), group,
                               ParseGroupInfo);
    }
    return GroupGetByName(*this, kMemberGroups, name, group);
}
