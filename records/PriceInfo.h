#pragma once
// A price plan: a week table of four hourly amounts with the hour slots each applies to, or a
// dynamic curve of (minutes, money) points; as table_price keeps it and its line carries it.
#include <string>
#include <string_view>

struct PriceInfo {
    int id = -1;
    std::wstring name;
    float price1 = 0.0f;         // money per hour
    std::wstring price1Position; // hour slots, each between two "|": "|0|1|...|167|"
    float price2 = 0.0f;
    std::wstring price2Position;
    float price3 = 0.0f;
    std::wstring price3Position;
    float price4 = 0.0f;
    std::wstring price4Position;
    int dynamicEnable = 0;
    std::wstring dynamicPrice; // points "minutes,money" joined by "|"
    float round = 0.1f;        // rounding unit of a session's cost, 0 for none
    std::wstring pcGroup = L"Default";
    std::wstring memberGroup = L"Default";
};

// The record line, without its line end.
[[nodiscard]] std::wstring FormatPriceInfo(const PriceInfo& price);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParsePriceInfo(std::wstring_view line, PriceInfo& price);
