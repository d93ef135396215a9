#pragma once
// A product of the store (table_product), as its record line carries it.
#include <string>
#include <string_view>

struct ProductInfo {
    int id = -1;
    std::wstring name;
    std::wstring group = L"Other";
    int inventory = 0;
    float wholesale = 0.0f;
    float price = 0.0f;
};

// The record line, without its line end.
[[nodiscard]] std::wstring FormatProductInfo(const ProductInfo& product);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParseProductInfo(std::wstring_view line, ProductInfo& product);
