// The data commands on PC groups and member groups.
#include "billing/DataCommandForms.h"
#include "billing/OperatorRights.h"
#include "billing/RecordDataCommands.h"
#include "billing/StoreDataCommands.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/GroupInfo.h"

namespace {

// One row per kind of group: its request words, its report events and the database operations
// behind them. RegisterGroupTable turns a row into handlers, so the PC groups and the member
// groups share all code and differ only in this data.
struct GroupCommands {
    // The rows are filled by position, and two swapped words would still compile, so a new row
    // must keep exactly this order.
    CommandWord addNew, remove, update, listAll, get, byName;
    const wchar_t* addEvent;
    const wchar_t* deleteEvent;
    const wchar_t* updateEvent;
    // The three changing operations return 1 on success and fill their last argument with the text
    // of the reply.
    int (CppSQLite3DB::*addNewOperation)(const std::wstring&, const std::wstring&, std::wstring&);
    int (CppSQLite3DB::*removeOperation)(const std::wstring&, std::wstring&);
    int (CppSQLite3DB::*updateOperation)(int, const std::wstring&, const std::wstring&, std::wstring&);
    int (CppSQLite3DB::*listAllOperation)(std::vector<GroupInfo>&);
    int (CppSQLite3DB::*getOperation)(int, GroupInfo&);
    int (CppSQLite3DB::*byNameOperation)(const std::wstring&, GroupInfo&);
};

// The rows have static storage because the registered handlers go on referring to them after
// registration has ended.
constexpr GroupCommands kGroupTables[] = {
    {CommandWord::PcGroupAddNew, CommandWord::PcGroupDelete, CommandWord::PcGroupUpdate,
     CommandWord::PcGroupGetListAll, CommandWord::PcGroupGet, CommandWord::PcGroupGetListByName,
     L"PCGROUPADD", L"PCGROUPDELETE", L"PCGROUPUPDATE", &CppSQLite3DB::PcGroupAddNew,
     &CppSQLite3DB::PcGroupDelete, &CppSQLite3DB::PcGroupUpdate, &CppSQLite3DB::PcGroupGetListAll,
     &CppSQLite3DB::PcGroupGet, &CppSQLite3DB::PcGroupGetListByName},
    {CommandWord::MemberGroupAddNew, CommandWord::MemberGroupDelete, CommandWord::MemberGroupUpdate,
     CommandWord::MemberGroupGetListAll, CommandWord::MemberGroupGet, CommandWord::MemberGroupGetListByName,
     L"MEMBERGROUPADD", L"MEMBERGROUPDELETE", L"MEMBERGROUPUPDATE", &CppSQLite3DB::MemberGroupAddNew,
     &CppSQLite3DB::MemberGroupDelete, &CppSQLite3DB::MemberGroupUpdate, &CppSQLite3DB::MemberGroupGetListAll,
     &CppSQLite3DB::MemberGroupGet, &CppSQLite3DB::MemberGroupGetListByName},
};

// The changing handlers capture table by reference, so the row must live as long as the registry
// can call them.
void RegisterGroupTable(CommandHandlerRegistry& registry, const GroupCommands& table)
{
    registry.Register(table.addNew, [&table](RequestContext& context) {
        if (const auto fields = context.RequireFields(2)) {
            // The event is reported before the operation runs, so an add that then fails is in the
            // report too; its outcome shows only in the reply.
            const RequestFields& f = *fields;
            (void)g_localDB.ReportAdd(
                L"", L"", table.addEvent, 0.0f, 0.0f,
                platform::Format(L"Name %s. Description %s. %s", f[0], f[1], ByOperator(context.Operator())));
            std::wstring message;
            const int result = (g_localDB.*table.addNewOperation)((*fields)[0], (*fields)[1], message);
            ReplyChange(context, result, message);
        }
    });
    registry.Register(table.remove, [&table](RequestContext& context) {
        if (const auto fields = context.RequireFields(1)) {
            GroupInfo stored;
            // Groups are deleted by name. The lookup has to come before the removal, while the
            // record can still be read. An unknown name leaves no event, but the operation still
            // runs and its result decides the reply.
            if ((g_localDB.*table.byNameOperation)((*fields)[0], stored) == 1) {
                (void)g_localDB.ReportAdd(
                    L"", L"", table.deleteEvent, 0.0f, 0.0f,
                    platform::Format(L"Name %s. %s", stored.name, ByOperator(context.Operator())));
            }
            std::wstring message;
            const int result = (g_localDB.*table.removeOperation)((*fields)[0], message);
            ReplyChange(context, result, message);
        }
    });
    registry.Register(table.update, [&table](RequestContext& context) {
        if (const auto fields = context.RequireFields(3)) {
            const RequestFields& f = *fields;
            const int id = ReadIntField(f[0]);
            GroupInfo stored;
            // The old values must be read before the update overwrites them, as the event lists
            // what changes. An id without a record skips the event only, not the update.
            if ((g_localDB.*table.getOperation)(id, stored) == 1) {
                std::wstring description;
                // Case is ignored in both comparisons: a rename from "vip" to "VIP" goes to the
                // update but is not listed as a change. With no change listed, the event holds
                // just the operator.
                AppendChange(description, L"Name", stored.name, f[1], !platform::EqualsAsciiNoCase(stored.name, f[1]));
                AppendChange(description, L"Description", stored.desc, f[2], !platform::EqualsAsciiNoCase(stored.desc, f[2]));
                (void)g_localDB.ReportAdd(L"", L"", table.updateEvent, 0.0f, 0.0f,
                                          description + ByOperator(context.Operator()));
            }
            std::wstring message;
            // Both texts are passed on even when unchanged, so the sender has to supply the full
            // record.
            const int result = (g_localDB.*table.updateOperation)(id, f[1], f[2], message);
            ReplyChange(context, result, message);
        }
    });
    // The getters report no event and use the shared forms, which copy the operation pointer
    // instead of referring to the row.
    registry.Register(table.listAll, ListOfAll(table.listAllOperation, FormatGroupInfo));
    registry.Register(table.get, RecordById(table.getOperation, FormatGroupInfo));
    registry.Register(table.byName, RecordByText(table.byNameOperation, FormatGroupInfo));
}

} // namespace

void GroupDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    // The loop variable must be a reference: a copy would be gone after each round and leave the
    // handlers pointing at nothing.
    for (const GroupCommands& table : kGroupTables) {
        RegisterGroupTable(registry, table);
    }
}
