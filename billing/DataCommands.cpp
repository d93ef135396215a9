/*
 * Registers the connection check, which answers with an acknowledgement whatever arguments the
 * request carries.
 */
#include "billing/DataCommands.h"

#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"

namespace {

void CheckConnect(RequestContext& context)
{
    context.Reply().Send(BuildAckReply());
}

} // namespace

void DataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::CheckConnect, CheckConnect);
}
