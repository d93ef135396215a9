#pragma once
// How a top-up lengthens a running member session: the billing service, which owns the
// tariff, registers the function that works out the minutes the money buys.
#include <string>

class CppSQLite3DB;
struct PcInfo;

// The minutes that the amount buys on the PC's session for a member of the group.
using TopupMinutesFunction = int (*)(CppSQLite3DB& db, const PcInfo& pc, const std::wstring& memberGroup,
                                     float amount);

// Null: a top-up changes only the balance.
void SetTopupMinutesFunction(TopupMinutesFunction function);
