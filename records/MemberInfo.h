#pragma once
// A member account, as table_member keeps it and its record line carries it.
#include <string>
#include <string_view>

#include "records/MemberGroups.h"

struct MemberInfo {
    int id = -1; // -1: no such member
    std::wstring account;
    std::wstring password; // digest, 32 lowercase hexadecimal digits
    float balance = 0.0f;
    std::wstring group = kGuestGroup;
    std::wstring lastName;
    std::wstring firstName;
    std::wstring expireTime; // year/month/day, for example "3001/01/01"
    std::wstring email;
    std::wstring phone;
    std::wstring idCard;
    int active = 1;
};

// The record line, without its line end. The password field is always empty: no reader of
// member lines needs the digest, and it must not reach every peer that asks for a list.
[[nodiscard]] std::wstring FormatMemberInfo(const MemberInfo& member);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParseMemberInfo(std::wstring_view line, MemberInfo& member);
