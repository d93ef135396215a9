#pragma once
// The process list a client PC reports: entries "pid;image;user" separated by "|".
#include <string>
#include <string_view>
#include <vector>

struct ProcessEntry {
    int pid = 0; // 0 for an entry whose id is no number: shown, never ended
    std::wstring pidText;
    std::wstring image;
    std::wstring user;
};

// Empty entries and empty parts are skipped; a missing image or user is empty.
[[nodiscard]] std::vector<ProcessEntry> ParseProcessList(std::wstring_view reply);

// The ids to end as "endprocess" carries them, "1234|5678|": only ids above 0; empty for none.
[[nodiscard]] std::wstring ProcessIdList(const std::vector<int>& pids);
