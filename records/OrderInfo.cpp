/*
 * Turns an order into its record line and back through the single layout kOrderLine, so that
 * writing and parsing share one field order.
 */
#include "records/OrderInfo.h"

#include "records/RecordLine.h"

namespace {

constexpr RecordLayout kOrderLine(&OrderInfo::id, &OrderInfo::name, &OrderInfo::count, &OrderInfo::price,
                                  &OrderInfo::member, &OrderInfo::pc, &OrderInfo::cost);

} // namespace

std::wstring FormatOrderInfo(const OrderInfo& order)
{
    return kOrderLine.Write(order);
}

int ParseOrderInfo(std::wstring_view line, OrderInfo& order)
{
    return kOrderLine.Parse(line, order);
}
