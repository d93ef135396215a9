/*
 * Keeps the order as one line per product name, and refuses a count above the product's stock:
 * with a stock of 2 the third Increase returns false.
 */
#include "client/order/OrderBasket.h"

namespace client {

bool OrderBasket::Increase(const ProductInfo& product)
{
    const auto found = lines_.find(product.name);
    const int count = (found == lines_.end() ? 0 : found->second.count) + 1;
    if (product.inventory < count)
        return false;
    Store(product, count);
    return true;
}

void OrderBasket::Decrease(const ProductInfo& product)
{
    const auto found = lines_.find(product.name);
    if (found == lines_.end())
        return;
    if (found->second.count > 1)
        Store(product, found->second.count - 1);
    else
        lines_.erase(found);
}

void OrderBasket::Remove(const std::wstring& name)
{
    lines_.erase(name);
}

void OrderBasket::Store(const ProductInfo& product, int count)
{
    // The cost is computed anew from the count, not added up, so rounding does not build up: 3 at
    // 2.50 give 7.50.
    lines_[product.name] = {product.name, count, product.price, static_cast<float>(count) * product.price};
}

} // namespace client
