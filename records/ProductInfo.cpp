/*
 * Writes and parses the record line of a product through one shared field list, whose order is the
 * order of the fields in both directions.
 */
#include "records/ProductInfo.h"

#include "records/RecordLine.h"

namespace {

constexpr RecordLayout kProductLine(&ProductInfo::id, &ProductInfo::name, &ProductInfo::group,
                                    &ProductInfo::inventory, &ProductInfo::wholesale, &ProductInfo::price);

} // namespace

std::wstring FormatProductInfo(const ProductInfo& product)
{
    return kProductLine.Write(product);
}

int ParseProductInfo(std::wstring_view line, ProductInfo& product)
{
    return kProductLine.Parse(line, product);
}
