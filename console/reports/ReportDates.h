#pragma once
// The report tab's date presets and search range texts, in calendar days of local time, so that
// a week or month holds across a change of daylight-saving time.
#include <cstdint>
#include <string>

enum class DatePreset { Today, Yesterday, ThisWeek, LastWeek, ThisMonth, LastMonth };

struct CalendarDay {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    bool operator==(const CalendarDay&) const = default;
};

struct DayRange {
    CalendarDay first;
    CalendarDay last;
    bool operator==(const DayRange&) const = default;
};

// The local day of the moment.
[[nodiscard]] CalendarDay LocalDay(int64_t secondsSince1970);
// The day so many days later (earlier when negative).
[[nodiscard]] CalendarDay AddDays(const CalendarDay& day, int days);
// Weeks run from Sunday to Saturday.
[[nodiscard]] DayRange PresetRange(DatePreset preset, int64_t now);

// The local time of the day's hour and minute (the C library's choice in a daylight-saving
// gap or overlap).
[[nodiscard]] int64_t LocalTimeOf(const CalendarDay& day, int hour, int minute);

// The bounds a search takes: the start's minute from its first second, the end's to its last.
[[nodiscard]] std::wstring RangeStartText(const CalendarDay& day, int hour, int minute);
[[nodiscard]] std::wstring RangeEndText(const CalendarDay& day, int hour, int minute);
