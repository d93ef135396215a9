/*
 * Converts through long long, where wcstoll itself stops at the limits, so "3000000000" gives
 * 2147483647 instead of wrapping.
 */
#include "records/DecimalText.h"

#include <climits>
#include <cwchar>

int ReadLeadingInt(const std::wstring& text)
{
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
