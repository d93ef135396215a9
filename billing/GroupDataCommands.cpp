// The data commands on PC groups and member groups.
#include "billing/DataCommandForms.h"
#include "billing/RecordDataCommands.h"
#include "records/GroupInfo.h"

namespace {

struct GroupCommands {
    CommandWord addNew, remove, update, listAll, get, byName;
    int (CppSQLite3DB::*addNewOperation)(const std::wstring&, const std::wstring&, std::wstring&);
    int (CppSQLite3DB::*removeOperation)(const std::wstring&, std::wstring&);
    int (CppSQLite3DB::*updateOperation)(int, const std::wstring&, const std::wstring&, std::wstring&);
    int (CppSQLite3DB::*listAllOperation)(std::vector<GroupInfo>&);
    int (CppSQLite3DB::*getOperation)(int, GroupInfo&);
    int (CppSQLite3DB::*byNameOperation)(const std::wstring&, GroupInfo&);
};

constexpr GroupCommands kGroupTables[] = {
    {CommandWord::PcGroupAddNew, CommandWord::PcGroupDelete, CommandWord::PcGroupUpdate,
     CommandWord::PcGroupGetListAll, CommandWord::PcGroupGet, CommandWord::PcGroupGetListByName,
     &CppSQLite3DB::PcGroupAddNew, &CppSQLite3DB::PcGroupDelete, &CppSQLite3DB::PcGroupUpdate,
     &CppSQLite3DB::PcGroupGetListAll, &CppSQLite3DB::PcGroupGet, &CppSQLite3DB::PcGroupGetListByName},
    {CommandWord::MemberGroupAddNew, CommandWord::MemberGroupDelete, CommandWord::MemberGroupUpdate,
     CommandWord::MemberGroupGetListAll, CommandWord::MemberGroupGet, CommandWord::MemberGroupGetListByName,
     &CppSQLite3DB::MemberGroupAddNew, &CppSQLite3DB::MemberGroupDelete, &CppSQLite3DB::MemberGroupUpdate,
     &CppSQLite3DB::MemberGroupGetListAll, &CppSQLite3DB::MemberGroupGet, &CppSQLite3DB::MemberGroupGetListByName},
};

void RegisterGroupTable(CommandHandlerRegistry& registry, const GroupCommands& table)
{
    registry.Register(table.addNew, [&table](RequestContext& context) {
        if (const auto fields = context.RequireFields(2)) {
            std::wstring message;
            const int result = (g_localDB.*table.addNewOperation)((*fields)[0], (*fields)[1], message);
            ReplyChange(context, result, message);
        }
    });
    registry.Register(table.remove, [&table](RequestContext& context) {
        if (const auto fields = context.RequireFields(1)) {
            std::wstring message;
            const int result = (g_localDB.*table.removeOperation)((*fields)[0], message);
            ReplyChange(context, result, message);
        }
    });
    registry.Register(table.update, [&table](RequestContext& context) {
        if (const auto fields = context.RequireFields(3)) {
            std::wstring message;
            const int result =
                (g_localDB.*table.updateOperation)(ReadIntField((*fields)[0]), (*fields)[1], (*fields)[2], message);
            ReplyChange(context, result, message);
        }
    });
    registry.Register(table.listAll, ListOfAll(table.listAllOperation, FormatGroupInfo));
    registry.Register(table.get, RecordById(table.getOperation, FormatGroupInfo));
    registry.Register(table.byName, RecordByText(table.byNameOperation, FormatGroupInfo));
}

} // namespace

void GroupDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    for (const GroupCommands& table : kGroupTables) {
        RegisterGroupTable(registry, table);
    }
}
