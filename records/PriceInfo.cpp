/*
 * Turns a price record into its line and back through one shared field list, so that writing and
 * parsing cannot come to disagree about the order.
 */
#include "records/PriceInfo.h"

#include "records/RecordLine.h"

namespace {

// The order of these members is the order of the fields on the line; moving one changes what both
// directions expect.
constexpr RecordLayout kPriceLine(&PriceInfo::id, &PriceInfo::name, &PriceInfo::price1,
                                  &PriceInfo::price1Position, &PriceInfo::price2, &PriceInfo::price2Position,
                                  &PriceInfo::price3, &PriceInfo::price3Position, &PriceInfo::price4,
                                  &PriceInfo::price4Position, &PriceInfo::dynamicEnable,
                                  &PriceInfo::dynamicPrice, &PriceInfo::round, &PriceInfo::pcGroup,
                                  &PriceInfo::memberGroup);

} // namespace

std::wstring FormatPriceInfo(const PriceInfo& price)
{
    return kPriceLine.Write(price);
}

int ParsePriceInfo(std::wstring_view line, PriceInfo& price)
{
    return kPriceLine.Parse(line, price);
}
