#pragma once
// The changes of a PC's billing session: the six session columns of its table_pc row
// (account, status, start, planned end, money held, bonus minutes). Service only, on the local
// database. Each holds the billing lock from its reads to its last write.
#include <string>
#include <string_view>

#include "billing/TariffOperations.h"

class CppSQLite3DB;

// Starts a session of the status (PC_STATUS_*) or changes a running one's kind: the money held,
// the start and the planned end follow from the status, the minutes or money given and the
// tariff of the price. 1 done; 0 when the PC does not exist or on a database error.
[[nodiscard]] int PcStartSession(CppSQLite3DB& db, int status, int pcId, const std::wstring& account,
                                 const std::wstring& priceName, int minutes, float money,
                                 const TariffClock& clock = CurrentTariffClock());

// Frees every PC at the address (status 1, session columns cleared). 1 done; 0 for the empty
// address, which names no PC, or on a database error.
[[nodiscard]] int PcEndSession(CppSQLite3DB& db, const std::wstring& address);

// Adds bonus minutes to the PC's session (free time at its start, a later expiry).
[[nodiscard]] int AddBonus(CppSQLite3DB& db, int pcId, int minutes, std::wstring& message);

// Moves the session of the source PC onto the target PC, whose own session it replaces, and
// frees the source. Both or neither are written.
[[nodiscard]] int MoveClient(CppSQLite3DB& db, int sourceId, int targetId, std::wstring& message);

// The text a PC's status shows: "Offline" for 0, for unknown codes, and for 1 while the PC's
// client is not connected.
[[nodiscard]] std::wstring_view PcStatusText(int status, bool clientConnected);
