#pragma once
// What the client's session panel shows, from the values its requests answer: the texts, the
// bar of the minutes left and which buttons the member type allows.
#include <cstdint>
#include <string>

namespace client {

struct SessionValues {
    std::wstring userName;
    std::wstring price;
    std::wstring balance;
    std::wstring duration; // "hh:mm:ss"
    std::wstring memberType;
    int64_t startTime = 0; // seconds since 1970; 0 outside a session
    long totalMinutes = 0;
    long minutesLeft = 0;
};

struct SessionPanel {
    std::wstring userName;
    std::wstring price;
    std::wstring balance;
    std::wstring startTime; // local "%H:%M:%S", empty for no start
    std::wstring duration;  // up to its last ":"
    bool barShown = false;
    int barPosition = 0; // 0 to 100
    std::wstring barText;
    bool logOffEnabled = false;
    bool passwordEnabled = false;
    bool optionsShown = false;
    bool operator==(const SessionPanel&) const = default;
};

// Log Off and Password for every member type but "Guest", Options only for "Admin" (both
// without regard to case).
[[nodiscard]] bool MemberMayLogOff(const std::wstring& memberType);
[[nodiscard]] bool MemberMaySeeOptions(const std::wstring& memberType);

// barFormat: the translated "Left/Total: %d/%d min".
[[nodiscard]] SessionPanel FormatSessionPanel(const SessionValues& values, const std::wstring& barFormat);

} // namespace client
