/*
 * Decides whether the position and curve texts of a price may be stored. CheckPriceTexts tests the
 * four position texts, then the dynamic text, and stops at the first that fails. Both text checks
 * cut at "|" and read numbers through WrittenNumber, whose -1 for unreadable text lets one range
 * comparison refuse malformed and out-of-range numbers alike.
 */
#include "records/PriceTexts.h"

#include <climits>

#include "records/PriceInfo.h"

namespace {

// Seven days of 24 hours, so the slots run from 0 to 167.
constexpr int kWeekSlots = 168;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// A decimal number written "%d" (no sign, no leading zero) that fits an int; -1 otherwise.
int WrittenNumber(std::wstring_view text)
{
    if (text.empty() || (text.size() > 1 && text[0] == L'0')) {
        return -1;
    }
    long long value = 0;
    for (const wchar_t c : text) {
        if (!IsDigit(c)) {
            return -1;
        }
        // The value is at most INT_MAX before this step, so the wider type cannot overflow here;
        // 2147483648 is caught by the next test.
        value = value * 10 + (c - L'0');
        if (value > INT_MAX) {
            return -1;
        }
    }
    return static_cast<int>(value);
}

// Digits with at most one "." between or after them: no sign, exponent, infinity or NaN.
bool IsMoneyText(std::wstring_view text)
{
    bool digits = false;
    bool point = false;
    for (const wchar_t c : text) {
        if (IsDigit(c)) {
            digits = true;
        } else if (c == L'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

} // namespace

bool IsValidPositionText(std::wstring_view text)
{
    if (text.empty()) {
        return true;
    }
    if (text.front() != L'|' || text.back() != L'|') {
        return false;
    }
    // Between neighbouring bars: nothing, or one slot number.
    size_t bar = 0;
    // For "|5|" the bars are at 0 and 2, the piece is "5", and the loop ends with bar on the last
    // character. As the text ends in "|", the search always finds a next bar.
    while (bar + 1 < text.size()) {
        const size_t next = text.find(L'|', bar + 1);
        const std::wstring_view piece = text.substr(bar + 1, next - bar - 1);
        if (!piece.empty()) {
            const int slot = WrittenNumber(piece);
            if (slot < 0 || slot >= kWeekSlots) {
                return false;
            }
        }
        bar = next;
    }
    return true;
}

bool IsValidDynamicText(std::wstring_view text)
{
    // Starting at 0 makes the first point need at least one minute.
    int previous = 0;
    size_t start = 0;
    // The comparison includes the size, so an empty last piece, as after a closing "|", is visited
    // and skipped. After the last piece start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(L'|', start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        const std::wstring_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue; // the tariff skips empty pieces
        }
        const size_t comma = piece.find(L',');
        if (comma == std::wstring_view::npos) {
            return false;
        }
        const int minutes = WrittenNumber(piece.substr(0, comma));
        // Unreadable minutes are -1 and fail here as well. "60,5|60,8" is refused because 60 does
        // not rise above 60, and "60,5,8" because a second comma is no part of an amount.
        if (minutes <= previous || !IsMoneyText(piece.substr(comma + 1))) {
            return false;
        }
        previous = minutes;
    }
    return true;
}

std::optional<std::wstring> CheckPriceTexts(const PriceInfo& price)
{
    const std::wstring* positions[] = {&price.price1Position, &price.price2Position, &price.price3Position,
                                       &price.price4Position};
    for (size_t index = 0; index < 4; ++index) {
        if (!IsValidPositionText(*positions[index])) {
            return L"The hours of price " + std::to_wstring(index + 1) +
                   L" are invalid. Use hour numbers 0 to 167, each between two \"|\".";
        }
    }
    if (!IsValidDynamicText(price.dynamicPrice)) {
        return std::wstring(L"The dynamic price is invalid. Use points \"minutes,money\" joined by \"|\", "
                            L"with minutes above 0 in rising order and money of 0 or more.");
    }
    // The text has passed its check by now, so a comma proves a complete point. A text such as
    // "||" passes that check with no point in it and is caught here.
    if (price.dynamicEnable != 0 && price.dynamicPrice.find(L',') == std::wstring::npos) {
        return std::wstring(L"The dynamic price needs at least one point.");
    }
    return std::nullopt;
}
