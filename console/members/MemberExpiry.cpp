/*
 * Converts expiry dates between their stored text and local time. The year in kNoExpiry lies past
 * kLastYear, so that text parses to nothing, and nothing is formatted back as kNoExpiry.
 */
#include "console/members/MemberExpiry.h"

#include <cwchar>

namespace {

constexpr int kLastYear = 3000;
constexpr int kFirstYear = 1971;

} // namespace

std::optional<std::time_t> ParseExpiry(std::wstring_view text)
{
    const std::wstring copy(text);
    int year = 0;
    int month = 0;
    int day = 0;
    wchar_t rest = 0;
    // The extra %lc catches trailing text: "2024/5/1" fills three fields and passes, "2024/5/1x"
    // fills four and is refused.
    if (std::swscanf(copy.c_str(), L"%d/%d/%d%lc", &year, &month, &day, &rest) != 3)
        return std::nullopt;
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Lets mktime work out whether daylight saving applies on that day; a fixed value could shift
    // the result by an hour.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    // mktime moves 2024/2/30 to March: such a text names no day.
    if (at == static_cast<std::time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1)
        return std::nullopt;
    return at;
}

std::wstring FormatExpiry(const std::optional<std::time_t>& date)
{
    if (!date)
        return kNoExpiry;
    std::tm local{};
    if (!localtime_r(&*date, &local))
        return kNoExpiry;
    wchar_t text[32] = {};
    std::wcsftime(text, std::size(text), L"%Y/%m/%d", &local);
    return text;
}
