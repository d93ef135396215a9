#pragma once
// One order line (table_order), as its record line carries it. The line puts count and price
// before member and pc.
#include <string>
#include <string_view>

struct OrderInfo {
    int id = -1;
    std::wstring name;
    std::wstring member;
    std::wstring pc;
    int count = 0;
    float price = 0.0f;
    float cost = 0.0f;
};

// The record line, without its line end.
[[nodiscard]] std::wstring FormatOrderInfo(const OrderInfo& order);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParseOrderInfo(std::wstring_view line, OrderInfo& order);
