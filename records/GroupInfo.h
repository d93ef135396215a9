#pragma once
// A PC group, member group or product group (id, name, description), or a configuration entry
// (id, key, value), as its record line carries it.
#include <string>
#include <string_view>

struct GroupInfo {
    int id = -1;
    std::wstring name;
    std::wstring desc;
};

// The record line, without its line end.
[[nodiscard]] std::wstring FormatGroupInfo(const GroupInfo& group);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParseGroupInfo(std::wstring_view line, GroupInfo& group);
