#include "billing/TariffCommands.h"

#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "billing/TariffOperations.h"
#include "records/CppSQLite3DB.h"
#include "records/RecordLine.h"

namespace {

// Fields: PC id, extra minutes, round-partial-minute flag.
void PcGetCostCommand(RequestContext& context)
{
    const auto fields = context.RequireFields(3);
    if (!fields) {
        return;
    }
    const float cost = PcGetCost(g_localDB, ReadIntField((*fields)[0]), ReadIntField((*fields)[1]),
                                 ReadIntField((*fields)[2]));
    context.Reply().Send(BuildMoneyReply(cost));
}

// Fields: price name, minutes.
void ConvertTimeToMoneyCommand(RequestContext& context)
{
    const auto fields = context.RequireFields(2);
    if (!fields) {
        return;
    }
    context.Reply().Send(
        BuildMoneyReply(ConvertTimeToMoney(g_localDB, (*fields)[0], ReadIntField((*fields)[1]))));
}

} // namespace

void TariffCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::PcGetCost, PcGetCostCommand);
    registry.Register(CommandWord::ConvertTimeToMoney, ConvertTimeToMoneyCommand);
}
