// The data commands on the shared settings.
#include "billing/DataCommandForms.h"
#include "billing/OperatorRights.h"
#include "billing/RecordDataCommands.h"
#include "billing/StoreDataCommands.h"
#include "platform/Format.h"
#include "records/GroupInfo.h"

namespace {

void ConfigUpdate(RequestContext& context)
{
    if (const auto fields = context.RequireFields(2)) {
        // The report entry goes in before the setting is written, and the acknowledgement depends
        // on neither result.
        const RequestFields& f = *fields;
        (void)g_localDB.ReportAdd(
            L"", L"", L"CONFIGUPDATE", 0.0f, 0.0f,
            platform::Format(L"Key %s. Value %s. %s", f[0], f[1], ByOperator(context.Operator())));
        (void)g_localDB.ConfigUpdate(f[0], f[1]);
        context.Reply().Send(BuildAckReply());
    }
}

} // namespace

void ConfigDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::ConfigUpdate, ConfigUpdate);
    // The whole argument is the key. The setting comes back in a GroupInfo record, which is why
    // the group formatter serves here; a key that is not found answers "+OK 0".
    registry.Register(CommandWord::ConfigGetByKey,
                      RecordByText(&CppSQLite3DB::ConfigGetByKey, FormatGroupInfo));
}
