#pragma once
// Rows of table_pc and table_price written and read directly, and a fixed time zone, for the
// tests of the tariff over the records store and of the session changes.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

// Monday 2024-01-01 00:00:00 UTC.
inline constexpr int64_t kMonday = 1704067200;
inline constexpr int64_t kHour = 3600;

// UTC for the object's lifetime; the zone the process had afterwards.
class FixedTimeZone {
public:
    FixedTimeZone();
    ~FixedTimeZone();
    FixedTimeZone(const FixedTimeZone&) = delete;
    FixedTimeZone& operator=(const FixedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// The six session columns of a PC row.
struct SessionRow {
    std::wstring account;
    int status = 1;
    int64_t connTime = 0;
    int64_t disconnTime = 0;
    double balance = 0.0;
    int bonus = 0;

    bool operator==(const SessionRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SessionRow& row);

void WriteSessionRow(int pcId, const SessionRow& row);
[[nodiscard]] SessionRow ReadSessionRow(int pcId);

// "|0|1|...|167|".
[[nodiscard]] std::wstring WholeWeekPositions();

struct PriceRow {
    std::wstring name;
    float price1 = 0.75f;
    std::wstring price1Position = WholeWeekPositions();
    float price2 = 0.0f;
    std::wstring price2Position;
    int dynamicEnable = 0;
    std::wstring dynamicPrice;
    float round = 0.1f;
    std::wstring pcGroup = L"Default";
    std::wstring memberGroup = L"Default";
};
void AddPriceRow(const PriceRow& price);
