#pragma once
// The searches of the event log: 0 account, 1 PC name, 2 event, 3 description contain the
// text; 4 the money events. Any other type is refused.
inline constexpr int kReportSearchTypeCount = 5;

[[nodiscard]] constexpr bool IsReportSearchType(int type)
{
    return type >= 0 && type < kReportSearchTypeCount;
}
