#include "billing/PcControlCommands.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "billing/ServiceServer.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

namespace {

constexpr std::wstring_view kNoClient = L"Getting client information has failed.";

// A dotted IPv4 text as the key of the command lists; none for any other text.
std::optional<in_addr_t> PcAddress(const std::wstring& field)
{
    const std::optional<sockaddr_in> address = platform::ParseIpv4(platform::ToUtf8(field), 0);
    if (!address)
        return std::nullopt;
    return address->sin_addr.s_addr;
}

struct PcRequest {
    RequestFields fields;
    in_addr_t address;
};

// The request's fields, at least count of them, with a PC address in the field at the index;
// otherwise the parameter error is answered and there is none.
std::optional<PcRequest> RequirePcRequest(RequestContext& context, size_t count, size_t addressIndex)
{
    std::optional<RequestFields> fields = context.RequireFields(count);
    if (!fields)
        return std::nullopt;
    const std::optional<in_addr_t> address = PcAddress((*fields)[addressIndex]);
    if (!address) {
        context.Reply().Send(BuildErrorReply(kInvalidParameterMessage));
        return std::nullopt;
    }
    return PcRequest{std::move(*fields), *address};
}

// "kind<TAB>address": the command of the id (the kind chooses the power action) for the PC.
// A full queue drops it, and the console is answered the same.
CommandHandler QueueForPc(int commandId)
{
    return [commandId](RequestContext& context) {
        const std::optional<PcRequest> request = RequirePcRequest(context, 2, 1);
        if (!request)
            return;
        (void)context.Server().QueueServerCmd(request->address, ReadIntField(request->fields[0]), commandId);
        context.Reply().Send(BuildAckReply());
    };
}

void ExitClient(RequestContext& context)
{
    const std::optional<RequestFields> fields = context.RequireFields(2);
    if (!fields)
        return;
    PcInfo pc;
    const std::optional<in_addr_t> address =
        g_localDB.PcGet(ReadIntField((*fields)[1]), pc) == 1 ? PcAddress(pc.ip) : std::nullopt;
    if (!address) {
        context.Reply().Send(BuildErrorReply(kNoClient));
        return;
    }
    (void)context.Server().QueueServerCmd(*address, 0, ID_SERVER_EXITCLIENT);
    context.Reply().Send(BuildAckReply());
}

// Asks the PC for a fresh list and answers the one it reported last: never another PC's, so
// that the ids the console ends next belong to this PC. Empty until the PC has answered.
void ProcessInfo(RequestContext& context)
{
    const std::optional<PcRequest> request = RequirePcRequest(context, 1, 0);
    if (!request)
        return;
    (void)context.Server().QueueServerCmd(request->address, 0, ID_SERVER_PROCESSINFO);
    context.Reply().Send(
        "+OK " + platform::ToAnsi(context.Server().Queues().GetProcessList(request->address)) + "\r\n");
}

// "id|id|...": at least one id, each decimal digits only and above 1, so that neither the
// system's first process nor a text read as id 0 is asked to end.
bool IsProcessIdList(std::wstring_view list)
{
    bool any = false;
    while (!list.empty()) {
        const size_t end = std::min(list.find(L'|'), list.size());
        const std::wstring_view piece = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        if (piece.empty())
            continue;
        if (piece.size() > 10 ||
            !std::all_of(piece.begin(), piece.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            return false;
        const int64_t id = ReadInt64Field(piece);
        if (id <= 1 || id > INT32_MAX)
            return false;
        any = true;
    }
    return any;
}

// Appended past the queue's limit of QueueServerCmd, within the limit of every push.
void EndProcess(RequestContext& context)
{
    const std::optional<PcRequest> request = RequirePcRequest(context, 2, 0);
    if (!request)
        return;
    const std::wstring& ids = request->fields[1];
    if (!IsProcessIdList(ids)) {
        context.Reply().Send(BuildErrorReply(kInvalidParameterMessage));
        return;
    }
    (void)context.Server().Queues().AppendServerCmd(request->address, L"endprocess " + ids);
    context.Reply().Send(BuildAckReply());
}

} // namespace

void PcControlCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::CmdShutdown, QueueForPc(ID_SERVER_POWER));
    registry.Register(CommandWord::CmdVnc, QueueForPc(ID_SERVER_VNC_START));
    registry.Register(CommandWord::CmdVncMonitor, QueueForPc(ID_SERVER_VNC_MONITOR));
    registry.Register(CommandWord::CmdVncStop, QueueForPc(ID_SERVER_VNC_STOP));
    registry.Register(CommandWord::CmdUpdateClient, QueueForPc(ID_SERVER_UPDATECLIENT));
    registry.Register(CommandWord::ExitClient, ExitClient);
    registry.Register(CommandWord::CmdProcessInfo, ProcessInfo);
    registry.Register(CommandWord::EndProcess, EndProcess);
}
