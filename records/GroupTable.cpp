/*
 * Adds, deletes, renames, lists and finds groups of any kind; the SQL, column names, messages and
 * protected names come from the GroupTable passed in. Each operation holds the database's
 * operation lock while it runs. Changes return 1 with a success message or 0 with the reason, and
 * they make their checks before the first write, so a refused change leaves the tables as they
 * were. Reads fill GroupInfo records through one shared row reader.
 */
#include "records/GroupTable.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/RecordLine.h"

namespace {

constexpr const wchar_t* kNameExists = L"Group name already exists!";
constexpr const wchar_t* kBuiltInDelete = L"You cannot delete the default group!";
constexpr const wchar_t* kNameReserved = L"This group name is reserved for the default price.";

// Case is ignored, so "DEFAULT" is caught by a listed "Default".
bool IsListed(std::span<const wchar_t* const> names, const std::wstring& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const wchar_t* listed) { return platform::EqualsAsciiNoCase(listed, name); });
}

void ReadGroupRow(const GroupTable& table, const CppSQLite3Query& row, GroupInfo& group)
{
    // Columns are found by name, so a query may return them in any order as long as all three are
    // there.
    group.id = row.GetIntField(table.idColumn);
    group.name = row.GetStringField(table.nameColumn);
    group.desc = row.GetStringField(table.descColumn);
}

int ReadGroup(const GroupTable& table, CppSQLite3Statement& select, GroupInfo& group)
{
    // Gives 0 and leaves the group untouched when the query has no row.
    return ReadFirstRow(select, group, [&](const CppSQLite3Query& row, GroupInfo& record) {
        ReadGroupRow(table, row, record);
    });
}

} // namespace

int GroupAddNew(CppSQLite3DB& db, const GroupTable& table, const std::wstring& name, const std::wstring& desc,
                std::wstring& message)
{
    const auto lock = db.LockOperations();
    return RunLocalChange(message, [&] {
        // Cleaned before the checks, so they test the text that will be stored: a name with a TAB
        // collides with the same name written with a blank.
        const std::wstring cleanName = CleanRecordText(name);
        if (IsListed(table.reserved, cleanName)) {
            message = kNameReserved;
            return 0;
        }
        // Asked first so that the user gets a clear message; the lock is held from this count to
        // the insert, so no other operation under it can add the name in between.
        if (db.ExecuteScalar(table.countByName, cleanName) > 0) {
            message = kNameExists;
            return 0;
        }
        ExecuteBound(db, table.insert, cleanName, CleanRecordText(desc));
        message = table.messages.added;
        return 1;
    });
}

int GroupDelete(CppSQLite3DB& db, const GroupTable& table, const std::wstring& name, std::wstring& message)
{
    const auto lock = db.LockOperations();
    return RunLocalChange(message, [&] {
        if (IsListed(table.builtIn, name)) {
            message = kBuiltInDelete;
            return 0;
        }
        // The number of deleted rows is not looked at, so a name that is not in the table also
        // gives 1.
        ExecuteBound(db, table.deleteByName, name);
        // Follow-up statements for this kind of group; each takes the deleted name as its only
        // parameter.
        for (const SqlText& statement : table.afterDelete) {
            ExecuteBound(db, statement, name);
        }
        message = table.messages.deleted;
        return 1;
    });
}

int GroupUpdate(CppSQLite3DB& db, const GroupTable& table, int id, const std::wstring& name,
                const std::wstring& desc, std::wstring& message)
{
    const auto lock = db.LockOperations();
    return RunLocalChange(message, [&] {
        // The caller knows only the id. The old name has to be read before the update overwrites
        // it, as the built-in check and the follow-up statements need it.
        const std::optional<std::wstring> stored = ReadFirstText(db, table.nameById, table.nameColumn, id);
        if (!stored) {
            message = table.messages.unknownId;
            return 0;
        }
        const std::wstring& oldName = *stored;
        const std::wstring newName = CleanRecordText(name);
        // The old name decides whether the group is built in, the new name whether it is reserved.
        // A built-in group is refused even when only its description would change.
        if (IsListed(table.builtIn, oldName)) {
            message = table.messages.builtInUpdate;
            return 0;
        }
        if (IsListed(table.reserved, newName)) {
            message = kNameReserved;
            return 0;
        }
        // The id goes along as the second parameter so that a group keeping its name is not
        // counted as its own duplicate.
        if (db.ExecuteScalar(table.countOtherByName, newName, id) > 0) {
            message = kNameExists;
            return 0;
        }
        ExecuteBound(db, table.update, newName, CleanRecordText(desc), id);
        // The new name is parameter 1 and the old one parameter 2: renaming "VIP" to "Gold" binds
        // "Gold", then "VIP". This also runs when the name stays the same.
        for (const SqlText& statement : table.afterRename) {
            ExecuteBound(db, statement, newName, oldName);
        }
        message = table.messages.updated;
        return 1;
    });
}

int GroupGetListAll(CppSQLite3DB& db, const GroupTable& table, std::vector<GroupInfo>& list)
{
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        // The list is emptied only after this compiles, so a failure here leaves its old content.
        // A table without rows gives 1 and an empty list.
        CppSQLite3Statement select = db.CompileStatement(table.selectAll);
        ReadRows(select, list,
                 [&](const CppSQLite3Query& row, GroupInfo& record) { ReadGroupRow(table, row, record); });
        return 1;
    });
}

int GroupGet(CppSQLite3DB& db, const GroupTable& table, int id, GroupInfo& group)
{
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        // Created inside the locked scope, so the statement is freed before the lock is released.
        CppSQLite3Statement select = BoundStatement(db, table.selectById, id);
        return ReadGroup(table, select, group);
    });
}

int GroupGetByName(CppSQLite3DB& db, const GroupTable& table, const std::wstring& name, GroupInfo& group)
{
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        // The name is bound as given, without cleaning; if several rows match, the first one is
        // taken.
        CppSQLite3Statement select = BoundStatement(db, table.selectByName, name);
        return ReadGroup(table, select, group);
    });
}
