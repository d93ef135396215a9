// The data commands on the event log, and the way its rows reach the consoles' log channels.
#include "billing/OperatorRights.h"
#include "billing/ServiceServer.h"
#include "billing/StoreDataCommands.h"
#include "platform/Format.h"
#include "records/ReportInfo.h"
#include "records/ReportLineSink.h"
#include "records/ReportSearch.h"

namespace {

void ReportGetListAll(RequestContext& context)
{
    const RequestFields fields(context.ArgumentText());
    std::vector<ReportInfo> list;
    const int result = g_localDB.ReportGetListAll(fields[0], fields[1], list);
    ReplyList(context, result, list, FormatReportInfo);
}

void ReportGetListByType(RequestContext& context)
{
    const RequestFields fields(context.ArgumentText());
    const int type = ReadIntField(fields[1]);
    // Checked before the query, so an unknown type gets an error reply and never reaches the
    // database.
    if (!IsReportSearchType(type)) {
        context.Reply().Send(BuildErrorReply(L"Invalid report search type."));
        return;
    }
    std::vector<ReportInfo> list;
    const int result = g_localDB.ReportGetListByType(fields[0], type, fields[2], fields[3], list);
    ReplyList(context, result, list, FormatReportInfo);
}

// Fields: date, event, account, PC name, money, balance, description, operator. Only an Admin's
// session gets here.
void ReportDelete(RequestContext& context)
{
    // Seven fields cover the indexes 0 to 6 read below. The operator is taken from the context and
    // not from the request, so the log names the session's own operator.
    const auto fields = context.RequireFields(7);
    if (!fields) {
        return;
    }
    const RequestFields& f = *fields;
    // The row's members are in another order than the request's fields: event, field 1, comes
    // fourth, after account and PC name, and description, field 6, comes before the two amounts.
    const ReportInfo row{f[0], f[2], f[3], f[1], f[6], ReadFloatField(f[4]), ReadFloatField(f[5])};
    (void)g_localDB.ReportDelete(row);
    // The deletion stays on record.
    (void)g_localDB.ReportAdd(
        row.account, row.pcName, L"REPORTDELETE", 0.0f, 0.0f,
        platform::Format(L"Date %s. Event %s. Money %.2f. Balance %.2f. Description %s. %s", row.date,
                         row.event, row.money, row.balance, row.description, ByOperator(context.Operator())));
    context.Reply().Send(BuildAckReply());
}

} // namespace

// Appends one sentence for a changed value and nothing otherwise, so calls can be chained over a
// record's fields. The label "Price" with 5 and 6 gives "Price From 5 to 6. ", whose last blank
// separates the next sentence. The caller decides what counts as changed; the two texts are not
// compared here.
void AppendChange(std::wstring& description, const wchar_t* label, const std::wstring& before,
                  const std::wstring& after, bool changed)
{
    if (changed) {
        description += platform::Format(L"%s From %s to %s. ", label, before, after);
    }
}

ReportDataCommands::ReportDataCommands(CServiceServer& server)
{
    // The sink keeps a reference to the server, so the server must outlive this object. Passing
    // this names the owner, and the destructor clears the sink with the same pointer.
    SetReportLineSink(this, [&server](std::wstring_view line) { (void)server.QueueLogInfo(line); });
}

ReportDataCommands::~ReportDataCommands()
{
    ClearReportLineSink(this);
}

void ReportDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::ReportGetListAll, ReportGetListAll);
    registry.Register(CommandWord::ReportGetListByType, ReportGetListByType);
    registry.Register(CommandWord::ReportDelete, ReportDelete);
}

// The vector owns the groups. The report group's sink refers to the server, so the groups must be
// destroyed before it.
void AddStoreDataCommands(std::vector<std::unique_ptr<CommandHandlerGroup>>& groups, CServiceServer& server)
{
    groups.push_back(std::make_unique<PriceDataCommands>());
    groups.push_back(std::make_unique<ReportDataCommands>(server));
    groups.push_back(std::make_unique<ProductDataCommands>());
    groups.push_back(std::make_unique<OrderDataCommands>());
}
