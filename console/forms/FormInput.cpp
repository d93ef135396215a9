/*
 * Turns form text into numbers or refuses it, and finds characters that would break a request
 * apart. Both parsers trim blanks, check the form and length of the whole text and only then
 * convert it and test the range, so the field readers receive nothing but plain numbers.
 */
#include "console/forms/FormInput.h"

#include <limits>

#include "records/RecordLine.h"

namespace {

std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && text.front() == L' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == L' ')
        text.remove_suffix(1);
    return text;
}

// Optional sign, then digits, with at most one "." among them when fractions are allowed.
bool IsPlainNumber(std::wstring_view text, bool fraction)
{
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+'))
        text.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            digits = true;
        } else if (c == L'.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A sign or point alone is refused, as is an empty text, while "5." and ".5" pass.
    return digits;
}

} // namespace

std::optional<float> ParseDecimalText(std::wstring_view text)
{
    text = Trimmed(text);
    if (!IsPlainNumber(text, true) || text.size() > 20)
        return std::nullopt;
    const float value = ReadFloatField(text);
    if (!IsMoneyInRange(value))
        return std::nullopt;
    return value;
}

std::optional<int> ParseCountText(std::wstring_view text)
{
    text = Trimmed(text);
    // Eleven characters are just enough for "-2147483648" and keep the value far inside 64 bits,
    // so "99999999999" is read exactly and then refused by the range test.
    if (!IsPlainNumber(text, false) || text.size() > 11)
        return std::nullopt;
    const int64_t value = ReadInt64Field(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

bool HasFieldBreak(std::wstring_view text)
{
    return text.find_first_of(L"|\t\r\n") != std::wstring_view::npos;
}
