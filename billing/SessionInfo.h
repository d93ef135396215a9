#pragma once
// The session values of one PC or one operator as the session answer carries them.
#include <cstdint>
#include <string>

#include "records/MemberGroups.h"

struct SessionInfo {
    std::wstring username;
    std::wstring price;
    std::wstring balance; // money as the server wrote it, "%.2f"
    int status = 1;
    int totalminute = 0;
    int leftminute = 0;
    std::wstring membertype = kGuestGroup;
    int64_t starttime = 0; // seconds since 1970
    std::wstring duration;
};

// The session values as a key=value list (without "+OK ").
[[nodiscard]] std::wstring BuildSessionList(const SessionInfo& session);
