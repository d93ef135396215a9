#pragma once
// What a member puts together in the order dialog: a line per product name (kept in name
// order) with its count and cost, within the stock the product list showed.
#include <map>
#include <string>

#include "records/ProductInfo.h"

namespace client {

struct OrderLine {
    std::wstring name;
    int count = 0;
    float price = 0.0f; // money is float, as in the product record
    float cost = 0.0f;  // count x price
};

class OrderBasket {
public:
    // One more of the product; false (nothing changed) when its stock has fewer.
    bool Increase(const ProductInfo& product);
    // One less; the line goes at 0, a product not ordered stays so.
    void Decrease(const ProductInfo& product);
    void Remove(const std::wstring& name);
    void Clear() { lines_.clear(); }
    [[nodiscard]] bool Empty() const { return lines_.empty(); }
    [[nodiscard]] const std::map<std::wstring, OrderLine>& Lines() const { return lines_; }

private:
    void Store(const ProductInfo& product, int count);

    std::map<std::wstring, OrderLine> lines_;
};

} // namespace client
