/*
 * Turns raw session values into the texts, bar position and switches that a session panel shows.
 * Formatting works only on its arguments, and the member type alone decides which actions are
 * offered.
 */
#include "client/SessionPanel.h"

#include <algorithm>
#include <ctime>
#include <cwchar>

#include "platform/AsciiCase.h"
#include "platform/Format.h"

namespace client {

namespace {

std::wstring LocalClockTime(int64_t secondsSince1970)
{
    // Outside a session the start is 0, which is no time of the session.
    if (secondsSince1970 <= 0)
        return {};
    const std::time_t when = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return {};
    wchar_t text[16];
    // "HH:MM:SS" with its terminator takes 9 of the 16 places; a failed conversion gives an empty
    // text.
    return std::wcsftime(text, std::size(text), L"%H:%M:%S", &local) ? std::wstring(text) : std::wstring();
}

} // namespace

bool MemberMayLogOff(const std::wstring& memberType)
{
    // An empty or unknown type may log off, whereas the options need an exact "Admin" in any case.
    return !platform::EqualsAsciiNoCase(memberType, L"Guest");
}

bool MemberMaySeeOptions(const std::wstring& memberType)
{
    return platform::EqualsAsciiNoCase(memberType, L"Admin");
}

SessionPanel FormatSessionPanel(const SessionValues& values, const std::wstring& barFormat)
{
    SessionPanel panel;
    panel.userName = values.userName;
    panel.price = values.price;
    panel.balance = values.balance;
    panel.startTime = LocalClockTime(values.startTime);
    // Drops the seconds: "01:25:40" becomes "01:25", and a text without a colon becomes empty.
    const size_t lastColon = values.duration.rfind(L':');
    panel.duration = lastColon == std::wstring::npos ? std::wstring() : values.duration.substr(0, lastColon);
    // Also guards the division below against a total of 0.
    panel.barShown = values.totalMinutes > 0;
    if (panel.barShown) {
        // A bonus after the login can leave more minutes than the session's total.
        const long long position = std::max(0L, values.minutesLeft) * 100LL / values.totalMinutes;
        panel.barPosition = static_cast<int>(std::min(100LL, position));
        panel.barText = platform::Format(barFormat.c_str(), values.minutesLeft, values.totalMinutes);
    }
    panel.logOffEnabled = MemberMayLogOff(values.memberType);
    panel.passwordEnabled = panel.logOffEnabled;
    panel.optionsShown = MemberMaySeeOptions(values.memberType);
    return panel;
}

} // namespace client
