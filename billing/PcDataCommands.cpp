// The data commands on PCs.
#include <arpa/inet.h>

#include "billing/DataCommandForms.h"
#include "billing/OperatorRights.h"
#include "billing/RecordDataCommands.h"
#include "billing/StoreDataCommands.h"
#include "billing/TariffCommands.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

namespace {

// The one answer for both PcDelete and PcUpdateGroup when the PC's state forbids the change.
constexpr std::wstring_view kStatusError = L"Status error.";

// A PC in a session is neither deleted nor moved to another group.
bool IsIdle(const PcInfo& pc)
{
    // Only these two states count as idle. Any other status value blocks both changes, so a new
    // status is treated as busy until it is listed here.
    return pc.status == PC_STATUS_OFFLINE || pc.status == PC_STATUS_AVAILABLE;
}

// Refuses a busy PC, otherwise removes the row and acknowledges. An id with no row skips the
// status check and the event row but is still acknowledged, so repeating a delete gives the same
// answer.
void PcDelete(RequestContext& context)
{
    const auto fields = context.RequireFields(1);
    if (!fields) {
        return;
    }
    const int pcId = ReadIntField((*fields)[0]);
    PcInfo pc;
    // The row has to be read before it is deleted: the status check needs it, and the event row
    // takes its account and PC name from it.
    if (g_localDB.PcGet(pcId, pc) == 1) {
        if (!IsIdle(pc)) {
            context.Reply().Send(BuildErrorReply(kStatusError));
            return;
        }
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"PCDELETE", 0.0f, 0.0f,
                                  ByOperator(context.Operator()));
    }
    (void)g_localDB.PcDelete(pcId);
    context.Reply().Send(BuildAckReply());
}

// Unlike PcDelete, this refuses an id with no row, because the old group in the event text comes
// from the stored row. The event row is written from that copy, so it still shows the group the PC
// is leaving.
void PcUpdateGroup(RequestContext& context)
{
    const auto fields = context.RequireFields(2);
    if (!fields) {
        return;
    }
    const int pcId = ReadIntField((*fields)[0]);
    PcInfo pc;
    if (g_localDB.PcGet(pcId, pc) != 1) {
        context.Reply().Send(BuildErrorReply(L"Getting client information has failed."));
        return;
    }
    if (!IsIdle(pc)) {
        context.Reply().Send(BuildErrorReply(kStatusError));
        return;
    }
    (void)g_localDB.ReportAdd(
        pc.loginAccount, pc.name, L"PCUPDATEGROUP", 0.0f, 0.0f,
        platform::Format(L"From %s to %s. %s", pc.group, (*fields)[1], ByOperator(context.Operator())));
    (void)g_localDB.PcUpdateGroup(pcId, (*fields)[1]);
    context.Reply().Send(BuildAckReply());
}

// The service's open connections from the address; a text that is no address has none.
void PcGetClientOnline(RequestContext& context)
{
    in_addr address{};
    // inet_pton gives 1 only for a dotted IPv4 text. Anything else, an empty text included, gives
    // the count 0 without asking for the connections.
    const int count = inet_pton(AF_INET, platform::ToUtf8(context.Value()).c_str(), &address) == 1
                          ? CountServerConnections(address)
                          : 0;
    context.Reply().Send(BuildResultReply(true, std::to_wstring(count)));
}

} // namespace

// Plain reads are built by the shared helpers from a database getter and FormatPcInfo. Only the
// delete, the group change and the connection count need handlers of their own.
void PcDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::PcDelete, PcDelete);
    registry.Register(CommandWord::PcGetListAll, ListOfAll(&CppSQLite3DB::PcGetListAll, FormatPcInfo));
    registry.Register(CommandWord::PcGet, RecordById(&CppSQLite3DB::PcGet, FormatPcInfo));
    registry.Register(CommandWord::PcGetListByName,
                      RecordByText(&CppSQLite3DB::PcGetListByName, FormatPcInfo));
    registry.Register(CommandWord::PcGetListByIp, RecordByText(&CppSQLite3DB::PcGetListByIp, FormatPcInfo));
    registry.Register(CommandWord::PcGetListBySearchAndType,
                      ListBySearchAndType(&CppSQLite3DB::PcGetListBySearchAndType, FormatPcInfo));
    registry.Register(CommandWord::PcUpdateGroup, PcUpdateGroup);
    registry.Register(CommandWord::PcGetClientOnline, PcGetClientOnline);
}

// Appends five handler groups, and the vector then owns them. Groups already in the vector stay in
// place before them.
void AddRecordDataCommands(std::vector<std::unique_ptr<CommandHandlerGroup>>& groups)
{
    groups.push_back(std::make_unique<PcDataCommands>());
    groups.push_back(std::make_unique<GroupDataCommands>());
    groups.push_back(std::make_unique<MemberDataCommands>());
    groups.push_back(std::make_unique<ConfigDataCommands>());
    groups.push_back(std::make_unique<TariffCommands>());
}
