#pragma once
// A client PC and its billing session, as table_pc keeps it and its record line carries it.
#include <cstdint>
#include <string>
#include <string_view>

// The values of PcInfo::status.
inline constexpr int PC_STATUS_OFFLINE = 0;
inline constexpr int PC_STATUS_AVAILABLE = 1;
inline constexpr int PC_STATUS_MEMBER_SESSION = 2;
inline constexpr int PC_STATUS_CHECKOUT = 3;
inline constexpr int PC_STATUS_MAINTENANCE = 4;
inline constexpr int PC_STATUS_OPEN_TIME = 5;
inline constexpr int PC_STATUS_TIME_LIMIT = 6;
inline constexpr int PC_STATUS_MONEY_LIMIT = 7;
inline constexpr int PC_STATUS_FREE_SESSION = 8;

// A session of any kind runs on the PC.
[[nodiscard]] constexpr bool IsSessionStatus(int status)
{
    return status == PC_STATUS_MEMBER_SESSION || (status >= PC_STATUS_MAINTENANCE && status <= PC_STATUS_FREE_SESSION);
}

struct PcInfo {
    int id = 0;
    std::wstring ip;
    std::wstring name;
    int status = PC_STATUS_OFFLINE;
    std::wstring netmask;
    std::wstring gateway;
    std::wstring dns;
    std::wstring mac;
    std::wstring netSpeed;
    std::wstring usedTime; // "%02d:%02d:%02d" since connTime, computed when the row is read
    std::wstring loginAccount;
    float balance = 0.0f;
    int64_t connTime = 0;    // session start, seconds since 1970
    int64_t disconnTime = 0; // planned end, seconds since 1970, 0 for none
    std::wstring comment;
    int bonus = 0;         // free minutes at the start of the session
    std::wstring position; // two integers joined by ","
    std::wstring group = L"Default";
};

// The record line, without its line end.
[[nodiscard]] std::wstring FormatPcInfo(const PcInfo& pc);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParsePcInfo(std::wstring_view line, PcInfo& pc);
