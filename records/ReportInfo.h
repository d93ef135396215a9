#pragma once
// One row of the event log (table_report, which has no id), as its record line carries it.
#include <cstdint>
#include <string>
#include <string_view>

struct ReportInfo {
    std::wstring date; // local time "%Y-%m-%d %H:%M:%S"
    std::wstring account;
    std::wstring pcName;
    std::wstring event;
    std::wstring description;
    float money = 0.0f;
    float balance = 0.0f;
};

// The date text of a row: the local time "%Y-%m-%d %H:%M:%S", so that dates order as texts.
// Empty for a time the C library cannot convert.
[[nodiscard]] std::wstring FormatReportDate(int64_t secondsSince1970);

// The record line, without its line end.
[[nodiscard]] std::wstring FormatReportInfo(const ReportInfo& report);
// 1 and the record from a line without its line end; 0 (record untouched) for too few fields.
[[nodiscard]] int ParseReportInfo(std::wstring_view line, ReportInfo& report);
