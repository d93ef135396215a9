// The data commands on order lines.
#include "billing/OperatorRights.h"
#include "billing/StoreDataCommands.h"
#include "platform/Format.h"
#include "records/OrderInfo.h"

namespace {

// Deletes one order line by its numeric id and lets ReplyChange answer with the result and the
// message. If RequireFields gives nothing, no record is touched.
void OrderDelete(RequestContext& context)
{
    if (const auto fields = context.RequireFields(1)) {
        std::wstring message;
        const int result = g_localDB.OrderDelete(ReadIntField((*fields)[0]), message);
        ReplyChange(context, result, message);
    }
}

void OrderDeleteByPc(RequestContext& context)
{
    if (const auto fields = context.RequireFields(1)) {
        std::wstring message;
        // The PC is passed on as text and not read as a number, in the same form in which
        // OrderUpdate stores an order's PC.
        const int result = g_localDB.OrderDeleteByPc((*fields)[0], message);
        ReplyChange(context, result, message);
    }
}

// Fields: id, name, count, price, member, PC, cost, operator.
void OrderUpdate(RequestContext& context)
{
    // Seven fields are enough because the operator in the eighth is not read: ByOperator works
    // from the context. Positions 3 and 6 are the price and the cost.
    if (const auto fields = context.RequireFields(7, {3, 6})) {
        const RequestFields& f = *fields;
        OrderInfo order;
        order.id = ReadIntField(f[0]);
        order.name = f[1];
        order.count = ReadIntField(f[2]);
        order.price = ReadFloatField(f[3]);
        order.member = f[4];
        order.pc = f[5];
        order.cost = ReadFloatField(f[6]);
        OrderInfo stored;
        // The old row must be read before the update, which would overwrite the count to compare
        // with. An unknown id writes no report row, yet OrderUpdate still runs and its result is
        // the answer.
        if (g_localDB.OrderGet(order.id, stored) == 1) {
            std::wstring description;
            AppendChange(description, L"Count", std::to_wstring(stored.count), std::to_wstring(order.count),
                         stored.count != order.count);
            (void)g_localDB.ReportAdd(L"", L"", L"ORDERUPDATE", 0.0f, 0.0f,
                                      description + ByOperator(context.Operator()));
        }
        std::wstring message;
        const int result = g_localDB.OrderUpdate(order, message);
        ReplyChange(context, result, message);
    }
}

} // namespace

void OrderDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::OrderDelete, OrderDelete);
    registry.Register(CommandWord::OrderDeleteByPc, OrderDeleteByPc);
    registry.Register(CommandWord::OrderUpdate, OrderUpdate);
    // The read commands need no functions of their own: helpers pair a database getter with
    // FormatOrderInfo.
    registry.Register(CommandWord::OrderGetListAll,
                      ListOfAll(&CppSQLite3DB::OrderGetListAll, FormatOrderInfo));
    registry.Register(CommandWord::OrderGet, RecordById(&CppSQLite3DB::OrderGet, FormatOrderInfo));
    registry.Register(CommandWord::OrderGetListByPc,
                      ListByText(&CppSQLite3DB::OrderGetListByPc, FormatOrderInfo));
}
