#pragma once
// Reading PC rows of table_pc into PcInfo records.
#include <cstdint>
#include <string>

class CppSQLite3DB;
class CppSQLite3Query;
struct PcInfo;

// "%02d:%02d:%02d" of the seconds since the session start (hours may pass two digits), both
// taken as 32-bit seconds since 1970; empty when there is no session start.
[[nodiscard]] std::wstring FormatUsedTime(int64_t connTime, int64_t now);

// Every column by its name (NULL reads 0 or empty), the used time as of now, and, for a PC
// with a login account, the balance of that member (0 when there is none).
void ReadPcRow(CppSQLite3DB& db, const CppSQLite3Query& row, PcInfo& pc);
