/*
 * Turns record lines into fields and single fields into numbers, and writes values back as text.
 * Reading is lenient: the readers skip blanks, take the leading number and ignore what follows it,
 * so "12abc" reads as 12 and bad input never raises an error. Integers are accumulated by hand
 * with a check before each step, while fractions are first cut down to plain ASCII and then given
 * to the C library under a fixed locale. RecordLayout in the header picks the matching reader or
 * writer by the field's type.
 */
#include "records/RecordLine.h"

#include <cfloat>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "platform/Format.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

size_t SkipBlanks(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return i;
}

// The leading decimal number in ASCII: sign, digits, optional fraction and exponent, as the C
// library reads one; empty when the text does not start with digits (or a point and digits).
std::string LeadingDecimal(std::wstring_view text)
{
    std::string number;
    size_t i = SkipBlanks(text);
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        number.push_back(static_cast<char>(text[i++]));
    }
    // Counts the digits on both sides of the point, so "5." and ".5" are numbers, while "-" or "."
    // alone gives the empty text.
    size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
        number.push_back(static_cast<char>(text[i]));
    }
    if (i < text.size() && text[i] == L'.') {
        number.push_back('.');
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
            number.push_back(static_cast<char>(text[i]));
        }
    }
    if (digits == 0) {
        return {};
    }
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        // j looks ahead, and the exponent is copied only once a digit is found in it: "2e+5" is
        // taken whole, but "2e+" gives "2".
        size_t j = i + 1;
        if (j < text.size() && (text[j] == L'-' || text[j] == L'+')) {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            for (; i < j; ++i) {
                number.push_back(static_cast<char>(text[i]));
            }
            for (; j < text.size() && IsDigit(text[j]); ++j) {
                number.push_back(static_cast<char>(text[j]));
            }
        }
    }
    return number;
}

// Numbers read with "." whatever locale the program runs under (the console's window library
// sets the user's locale). glibc serves "C" without allocating, so this cannot fail.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

} // namespace

std::vector<std::wstring> SplitTabFields(std::wstring_view text)
{
    std::vector<std::wstring> fields;
    if (text.empty()) {
        return fields;
    }
    size_t position = 0;
    for (;;) {
        // A TAB at the very end leaves position equal to the size, where substr is still valid:
        // "a\t" gives "a" and then an empty field.
        const size_t tab = text.find(L'\t', position);
        if (tab == std::wstring_view::npos) {
            fields.emplace_back(text.substr(position));
            return fields;
        }
        fields.emplace_back(text.substr(position, tab - position));
        position = tab + 1;
    }
}

std::wstring CleanRecordText(std::wstring_view text)
{
    std::wstring clean(text);
    // Characters are replaced one for one, so the length stays the same and CR LF becomes two
    // blanks.
    for (wchar_t& c : clean) {
        if (c == L'\t' || c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    return clean;
}

int64_t ReadInt64Field(std::wstring_view field)
{
    size_t i = SkipBlanks(field);
    bool negative = false;
    if (i < field.size() && (field[i] == L'-' || field[i] == L'+')) {
        negative = field[i] == L'-';
        ++i;
    }
    // Accumulated toward the sign's side so that INT64_MIN itself is reachable.
    int64_t value = 0;
    for (; i < field.size() && IsDigit(field[i]); ++i) {
        const int digit = field[i] - L'0';
        if (negative) {
            // Checked before multiplying, because signed overflow is undefined. The division
            // rounds toward zero, which makes the bound exact: after -922337203685477580 a digit 8
            // still passes and gives INT64_MIN, while a digit 9 moves the bound to
            // -922337203685477579 and the result is clamped.
            if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
                return std::numeric_limits<int64_t>::min();
            }
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                return std::numeric_limits<int64_t>::max();
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

int ReadIntField(std::wstring_view field)
{
    // The wide reader has already clamped to 64 bits, so the narrowing below cannot wrap:
    // "3000000000" gives 2147483647.
    const int64_t value = ReadInt64Field(field);
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

float ReadFloatField(std::wstring_view field)
{
    // strtod_l would also accept "inf", "nan" and hexadecimal; it sees only what LeadingDecimal
    // copied, so "0x10" reads as 0 and "nan" never reaches it.
    const std::string number = LeadingDecimal(field);
    if (number.empty()) {
        return 0.0f;
    }
    // Overflow gives HUGE_VAL, underflow a value near 0: both are clamped below.
    const double value = strtod_l(number.c_str(), nullptr, ClassicLocale());
    // Clamped while still a double, since converting a value outside float's range is undefined.
    // "1e999" arrives as HUGE_VAL and leaves as FLT_MAX.
    if (value > FLT_MAX) {
        return FLT_MAX;
    }
    if (value < -FLT_MAX) {
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

void AppendField(std::wstring& line, int value)
{
    line += platform::Format(L"%d", value);
}

void AppendField(std::wstring& line, int64_t value)
{
    line += platform::Format(L"%d", value);
}

void AppendField(std::wstring& line, float value)
{
    // Two decimals are all that survive the line: 0.126 is written as 0.13 and reads back as that.
    line += platform::Format(L"%.2f", value);
}

void AppendField(std::wstring& line, const std::wstring& text)
{
    line += CleanRecordText(text);
}
