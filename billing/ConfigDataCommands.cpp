// The data commands on the shared settings.
#include "billing/DataCommandForms.h"
#include "billing/RecordDataCommands.h"
#include "records/GroupInfo.h"

namespace {

void ConfigUpdate(RequestContext& context)
{
    if (const auto fields = context.RequireFields(2)) {
        (void)g_localDB.ConfigUpdate((*fields)[0], (*fields)[1]);
        context.Reply().Send(BuildAckReply());
    }
}

} // namespace

void ConfigDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::ConfigUpdate, ConfigUpdate);
    registry.Register(CommandWord::ConfigGetByKey, RecordByText(&CppSQLite3DB::ConfigGetByKey, FormatGroupInfo));
}
