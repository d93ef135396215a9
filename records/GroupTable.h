#pragma once
// The local operations shared by the group tables (PC groups, member groups): rows of id,
// name and description, names unique without regard to case, built-in groups that stay as
// they are, and other tables that refer to a group by its exact name.
#include <span>
#include <string>
#include <vector>

#include "records/SqlText.h"

class CppSQLite3DB;
struct GroupInfo;

struct GroupTableMessages {
    const wchar_t* added;
    const wchar_t* deleted;
    const wchar_t* unknownId;
    const wchar_t* builtInUpdate;
    const wchar_t* updated;
};

struct GroupTable {
    SqlText countByName;      // name
    SqlText countOtherByName; // name, id
    SqlText insert;           // name, desc
    SqlText deleteByName;     // name
    SqlText nameById;         // id
    SqlText update;           // name, desc, id
    SqlText selectAll;
    SqlText selectById;   // id
    SqlText selectByName; // name
    const wchar_t* idColumn;
    const wchar_t* nameColumn;
    const wchar_t* descColumn;
    // Run after a delete, each with the deleted name.
    std::span<const SqlText> afterDelete;
    // Run after a rename, each with the new and the old name.
    std::span<const SqlText> afterRename;
    // Neither deleted nor changed (compared without regard to case).
    std::span<const wchar_t* const> builtIn;
    // Names no group may be given (compared without regard to case).
    std::span<const wchar_t* const> reserved;
    GroupTableMessages messages;
};

int GroupAddNew(CppSQLite3DB& db, const GroupTable& table, const std::wstring& name, const std::wstring& desc,
                std::wstring& message);
int GroupDelete(CppSQLite3DB& db, const GroupTable& table, const std::wstring& name, std::wstring& message);
int GroupUpdate(CppSQLite3DB& db, const GroupTable& table, int id, const std::wstring& name,
                const std::wstring& desc, std::wstring& message);
int GroupGetListAll(CppSQLite3DB& db, const GroupTable& table, std::vector<GroupInfo>& list);
int GroupGet(CppSQLite3DB& db, const GroupTable& table, int id, GroupInfo& group);
int GroupGetByName(CppSQLite3DB& db, const GroupTable& table, const std::wstring& name, GroupInfo& group);
