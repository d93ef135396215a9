/*
 * Turns date presets into first and last calendar days, and days with a time into timestamps or
 * search texts. Day arithmetic goes through Noon, which lets mktime carry days and months that are
 * out of range into a real date. PresetRange builds on that, and its results can be passed to
 * LocalTimeOf or the range texts. The functions keep no state of their own, but depend on the
 * process's time zone.
 */
#include "console/reports/ReportDates.h"

#include <ctime>

#include "platform/Format.h"

namespace {

// Noon of the day, normalised by the C library: no daylight-saving change moves noon to
// another date.
tm Noon(int year, int month, int day)
{
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    (void)mktime(&local);
    return local;
}

CalendarDay DayOf(const tm& local)
{
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace

CalendarDay LocalDay(int64_t secondsSince1970)
{
    const auto time = static_cast<time_t>(secondsSince1970);
    tm local{};
    // A moment the C library cannot convert gives the default day, 1970-01-01.
    if (localtime_r(&time, &local) == nullptr)
        return {};
    return DayOf(local);
}

CalendarDay AddDays(const CalendarDay& day, int days)
{
    // The sum may leave the month: 2024-03-01 with -1 asks for day 0 of March and comes back as
    // 2024-02-29.
    return DayOf(Noon(day.year, day.month, day.day + days));
}

DayRange PresetRange(DatePreset preset, int64_t now)
{
    const CalendarDay today = LocalDay(now);
    const int weekday = Noon(today.year, today.month, today.day).tm_wday; // 0 Sunday
    // Stepping back by the weekday number reaches the week's Sunday. Wednesday 2024-05-15 has
    // number 3, giving 12 May: this week is 12 to 18 May, last week 5 to 11 May.
    const CalendarDay sunday = AddDays(today, -weekday);
    const CalendarDay firstOfMonth{today.year, today.month, 1};
    switch (preset) {
    case DatePreset::Today:
        return {today, today};
    case DatePreset::Yesterday: {
        const CalendarDay yesterday = AddDays(today, -1);
        return {yesterday, yesterday};
    }
    case DatePreset::ThisWeek:
        return {sunday, AddDays(sunday, 6)};
    case DatePreset::LastWeek:
        return {AddDays(sunday, -7), AddDays(sunday, -1)};
    case DatePreset::ThisMonth:
        // Day 0 of the next month is the last day of this one, whatever its length. In December,
        // month 13 carries into January of the next year and day 0 leads back to 31 December.
        return {firstOfMonth, DayOf(Noon(today.year, today.month + 1, 0))};
    case DatePreset::LastMonth:
        // In January, month 0 becomes December of the year before, so the range is 1 to 31
        // December.
        return {DayOf(Noon(today.year, today.month - 1, 1)), DayOf(Noon(today.year, today.month, 0))};
    }
    return {today, today};
}

int64_t LocalTimeOf(const CalendarDay& day, int hour, int minute)
{
    tm local{};
    local.tm_year = day.year - 1900;
    local.tm_mon = day.month - 1;
    local.tm_mday = day.day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // A negative value lets the C library decide whether daylight saving applies on that date; 0
    // would treat summer times as standard time and shift them.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

std::wstring RangeStartText(const CalendarDay& day, int hour, int minute)
{
    return platform::Format(L"%04d-%02d-%02d %02d:%02d:00", day.year, day.month, day.day, hour, minute);
}

std::wstring RangeEndText(const CalendarDay& day, int hour, int minute)
{
    return platform::Format(L"%04d-%02d-%02d %02d:%02d:59", day.year, day.month, day.day, hour, minute);
}
