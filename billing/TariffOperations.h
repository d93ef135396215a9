#pragma once
// The tariff over the records store: each operation fetches the PC, member and price records
// through the data interface of the database it is given and works them out with the tariff
// arithmetic. On g_remoteDB, PcGetCost and ConvertTimeToMoney send themselves to the billing
// service ("pcgetcost", "converttimetomoney") and read its answer, rounded to two decimals.
// Every other result 0 stands for "none": no PC, member or price, or nothing to charge.
#include <cstdint>
#include <string>

#include "billing/Tariff.h"

class CppSQLite3DB;

// Now, in the local time zone.
[[nodiscard]] TariffClock CurrentTariffClock();

// What the PC's session costs now, or with extra minutes what lengthening it by them costs
// beyond the money the PC holds. roundPartialMinute counts a started minute whole.
[[nodiscard]] float PcGetCost(CppSQLite3DB& db, int pcId, int extraMinutes, int roundPartialMinute,
                              const TariffClock& clock = CurrentTariffClock());

// The minutes the money buys from the start under the named price (computed where called).
[[nodiscard]] int ConvertMoneyToTime(CppSQLite3DB& db, const std::wstring& priceName, float money,
                                     int64_t start, const TariffClock& clock = CurrentTariffClock());

// The minutes the balance of the member logged in at the PC buys from the session's start.
[[nodiscard]] int PcGetBalanceMinutes(CppSQLite3DB& db, int pcId,
                                      const TariffClock& clock = CurrentTariffClock());

// What the minutes cost from now under the named price.
[[nodiscard]] float ConvertTimeToMoney(CppSQLite3DB& db, const std::wstring& priceName, int minutes,
                                       const TariffClock& clock = CurrentTariffClock());
