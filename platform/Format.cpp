/*
 * Formats printf-style text from an array of tagged arguments, so a conversion that does not match
 * its argument converts the value instead of misreading it. FormatArgs walks the format once:
 * plain text is copied, and each conversion's flags, width, precision and size prefix are gathered
 * into a Spec. That Spec goes with the next argument to one of the Append functions, which asks
 * the FormatArg for the form it needs and appends the padded result. Arguments are consumed
 * strictly in order, those for stars before the value they shape.
 */
#include "platform/Format.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <locale.h>

namespace platform {

namespace {

// Widths and precisions beyond this are cut: no format text may ask for unbounded memory.
constexpr int kMaxField = 65536;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

// Leading decimal integer of a text (blanks and a sign allowed), saturated; 0 when none.
// The magnitude is returned with its sign apart so that both signed and unsigned readers
// can saturate correctly.
struct ParsedInteger {
    bool negative = false;
    uint64_t magnitude = 0;
    bool overflow = false;
};

ParsedInteger ParseInteger(std::wstring_view text)
{
    ParsedInteger result;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        result.negative = text[i] == L'-';
        ++i;
    }
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - L'0');
        // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read so far,
        // a further 5 still fits and gives the largest uint64_t, while a 6 saturates; later digits
        // then stay in this branch.
        if (result.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            result.overflow = true;
            result.magnitude = std::numeric_limits<uint64_t>::max();
        } else if (!result.overflow) {
            result.magnitude = result.magnitude * 10 + digit;
        }
    }
    return result;
}

int64_t SaturatedSigned(const ParsedInteger& parsed)
{
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (parsed.negative) {
        // The lowest int64_t has a magnitude one above limit, so it comes from this branch too,
        // without a negation that would overflow.
        return parsed.magnitude > limit ? std::numeric_limits<int64_t>::min()
                                        : -static_cast<int64_t>(parsed.magnitude);
    }
    return parsed.magnitude > limit ? std::numeric_limits<int64_t>::max()
                                    : static_cast<int64_t>(parsed.magnitude);
}

int64_t RealToSigned(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // As a double this constant is rounded up to 2 to the power 63, so the test catches the first
    // value outside the range. Casting such a value would be undefined.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

std::wstring Widen(std::string_view ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring HexPointer(uint64_t value)
{
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%0*llX", static_cast<int>(sizeof(void*) * 2),
                  static_cast<unsigned long long>(value));
    return Widen(buffer.data());
}

// Runs snprintf for one real number under the "C" locale of this thread only, so that the
// process locale (which Qt sets) never changes the decimal point.
std::string FormatReal(const char* spec, double value)
{
    // Made once and kept for the life of the process. If it cannot be made, the number is
    // formatted under the thread's current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = cLocale != static_cast<locale_t>(nullptr) ? uselocale(cLocale) : nullptr;
    std::array<char, 512> buffer{};
    const int needed = std::snprintf(buffer.data(), buffer.size(), spec, value);
    std::string result;
    if (needed >= 0 && static_cast<size_t>(needed) < buffer.size()) {
        result.assign(buffer.data(), static_cast<size_t>(needed));
    } else if (needed >= 0) {
        result.resize(static_cast<size_t>(needed) + 1);
        std::snprintf(result.data(), result.size(), spec, value);
        result.resize(static_cast<size_t>(needed));
    }
    if (previous != static_cast<locale_t>(nullptr)) {
        uselocale(previous);
    }
    return result;
}

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    // -1 means none was given, which differs from 0: an integer zero prints as 0 without a
    // precision and as no digits with precision 0.
    int precision = -1;
    int bits = 32; // the width the size prefix gives an integer
    wchar_t conversion = 0;
};

void Pad(std::wstring& out, const Spec& spec, std::wstring_view body, wchar_t fill = L' ')
{
    const size_t padding = spec.width > 0 && body.size() < static_cast<size_t>(spec.width)
                               ? static_cast<size_t>(spec.width) - body.size()
                               : 0;
    if (!spec.left) {
        out.append(padding, fill);
    }
    out.append(body);
    if (spec.left) {
        // Padding on the right is blank whatever the fill, since zeros after a number would change
        // its value.
        out.append(padding, L' ');
    }
}

// An integer: sign or prefix, digits, precision as the minimum number of digits, zero padding.
void AppendInteger(std::wstring& out, const Spec& spec, bool negative, uint64_t magnitude, bool isSigned)
{
    unsigned base = 10;
    const char* digits = "0123456789abcdef";
    if (spec.conversion == L'x') {
        base = 16;
    } else if (spec.conversion == L'X') {
        base = 16;
        digits = "0123456789ABCDEF";
    } else if (spec.conversion == L'o') {
        base = 8;
    }
    // Digits come out lowest first and the text is turned round at the end, so what is appended
    // here ends up in front. For 42 with precision 5 it grows from 24 to 24000 and becomes 00042.
    std::wstring number;
    for (uint64_t v = magnitude; v != 0; v /= base) {
        number += static_cast<wchar_t>(digits[v % base]);
    }
    if (magnitude == 0 && spec.precision != 0) {
        number = L"0";
    }
    if (spec.precision > 0 && number.size() < static_cast<size_t>(spec.precision)) {
        number.append(static_cast<size_t>(spec.precision) - number.size(), L'0');
    }
    // The octal mark is a leading zero, added only where the precision has not already supplied
    // one: 8 gives 010, and with precision 3 it is 010 as well.
    if (spec.alternate && base == 8 && (number.empty() || number.back() != L'0')) {
        number += L'0';
    }
    std::reverse(number.begin(), number.end());

    std::wstring prefix;
    if (isSigned) {
        if (negative) {
            prefix = L"-";
        } else if (spec.plus) {
            prefix = L"+";
        } else if (spec.space) {
            prefix = L" ";
        }
    }
    if (spec.alternate && base == 16 && magnitude != 0) {
        prefix = spec.conversion == L'X' ? L"0X" : L"0x";
    }
    // These zeros go between the prefix and the digits, where Pad could not put them: 42 under
    // %+06d becomes +00042, and 255 under %#08x becomes 0x0000ff. A precision or left alignment
    // switches them off.
    if (spec.zero && !spec.left && spec.precision < 0 && spec.width > 0) {
        const size_t used = prefix.size() + number.size();
        if (used < static_cast<size_t>(spec.width)) {
            number.insert(0, static_cast<size_t>(spec.width) - used, L'0');
        }
    }
    Pad(out, spec, prefix + number);
}

void AppendSigned(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    // An unsigned value keeps its size here; through asSigned, one above the int64_t range would
    // turn negative.
    if (arg.kind() == FormatArg::Kind::Unsigned || arg.kind() == FormatArg::Kind::Pointer) {
        AppendInteger(out, spec, false, arg.asUnsigned(), true);
        return;
    }
    const int64_t value = arg.asSigned();
    // Negated as unsigned, because the lowest int64_t has no positive counterpart in its own type.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    AppendInteger(out, spec, value < 0, magnitude, true);
}

// A negative value under %u, %x or %o shows as the two's complement of the width its size
// prefix names, as it would have been passed.
void AppendUnsigned(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    uint64_t value = 0;
    if (arg.kind() == FormatArg::Kind::Unsigned || arg.kind() == FormatArg::Kind::Pointer) {
        value = arg.asUnsigned();
    } else {
        const int64_t s = arg.asSigned();
        value = static_cast<uint64_t>(s);
        // Only a negative value that the named width can hold is cut to it. With hh, -1 becomes
        // ff, but -200 is below -128 and keeps all 64 bits as ffffffffffffff38. At 64 bits there
        // is nothing to cut, and the mask's shift by 64 would be undefined.
        const bool fits = spec.bits < 64 && s >= -(int64_t{1} << (spec.bits - 1));
        if (s < 0 && fits) {
            value &= (uint64_t{1} << spec.bits) - 1;
        }
    }
    AppendInteger(out, spec, false, value, false);
}

void AppendReal(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    // The specification is rebuilt from the parsed fields, so star values are already numbers and
    // the size prefix is gone: an L would make snprintf expect a long double where it gets a
    // double. Padding is left to snprintf, so Pad is not used.
    std::string format = "%";
    if (spec.left) {
        format += '-';
    }
    if (spec.plus) {
        format += '+';
    }
    if (spec.space) {
        format += ' ';
    }
    if (spec.alternate) {
        format += '#';
    }
    if (spec.zero) {
        format += '0';
    }
    if (spec.width > 0) {
        format += std::to_string(spec.width);
    }
    if (spec.precision >= 0) {
        format += '.';
        format += std::to_string(spec.precision);
    }
    format += static_cast<char>(spec.conversion);
    out += Widen(FormatReal(format.c_str(), arg.asReal()));
}

void AppendCharacter(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    wchar_t c = 0;
    if (arg.kind() == FormatArg::Kind::Wide || arg.kind() == FormatArg::Kind::Narrow) {
        const std::wstring text = arg.asWide();
        c = text.empty() ? 0 : text.front();
    } else {
        const int64_t code = arg.asSigned();
        c = code < 0 || code > 0x10FFFF ? static_cast<wchar_t>(0xFFFD) : static_cast<wchar_t>(code);
    }
    // A NUL character would end the text in every C interface it reaches.
    Pad(out, spec, c == 0 ? std::wstring_view() : std::wstring_view(&c, 1));
}

void AppendString(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    std::wstring text = arg.asWide();
    // A text ends at its first NUL, as it does for every caller that hands in C strings.
    if (const size_t nul = text.find(L'\0'); nul != std::wstring::npos) {
        text.resize(nul);
    }
    // Cut first and padded after, both counted in wide characters: abc under %05.2s becomes 000ab.
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
        text.resize(static_cast<size_t>(spec.precision));
    }
    Pad(out, spec, text, spec.zero && !spec.left ? L'0' : L' ');
}

void AppendPointer(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    Pad(out, spec, HexPointer(arg.asUnsigned()));
}

int ReadNumber(std::wstring_view format, size_t& i)
{
    int value = 0;
    for (; i < format.size() && format[i] >= L'0' && format[i] <= L'9'; ++i) {
        // Capped at each digit, so value * 10 + 9 stays far below the int limit however long the
        // number is. Without digits the result is 0, which makes a bare dot mean precision 0.
        value = std::min(kMaxField, value * 10 + static_cast<int>(format[i] - L'0'));
    }
    return value;
}

int ClampField(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, -kMaxField, kMaxField));
}

// Size prefixes: only the integer width they name matters; "w", "L" and friends are skipped.
int ReadSizePrefix(std::wstring_view format, size_t& i)
{
    auto next = [&](std::wstring_view text) {
        if (format.substr(i, text.size()) == text) {
            i += text.size();
            return true;
        }
        return false;
    };
    // Longer prefixes are tried before their own beginnings, hh before h, ll before l and I64
    // before I; otherwise the rest would be taken for the conversion. A lone l counts as 32 bits,
    // so -1 under %lx shows as ffffffff.
    if (next(L"hh")) {
        return 8;
    }
    if (next(L"h")) {
        return 16;
    }
    if (next(L"ll") || next(L"I64") || next(L"q") || next(L"j") || next(L"z") || next(L"t")) {
        return 64;
    }
    if (next(L"I32") || next(L"l") || next(L"w")) {
        return 32;
    }
    if (next(L"I")) {
        return 64;
    }
    next(L"L");
    return 32;
}

} // namespace

// Unsigned values above the int64_t range wrap, while reals lose their fraction and saturate.
// Texts are read up to the first character that is no digit, so 12px gives 12.
int64_t FormatArg::asSigned() const
{
    switch (kind_) {
    case Kind::Signed:
        return signed_;
    case Kind::Unsigned:
    case Kind::Pointer:
        return static_cast<int64_t>(unsigned_);
    case Kind::Real:
        return RealToSigned(real_);
    case Kind::Wide:
        return SaturatedSigned(ParseInteger(wide_));
    case Kind::Narrow:
        return SaturatedSigned(ParseInteger(FromUtf8(narrow_)));
    }
    return 0;
}

uint64_t FormatArg::asUnsigned() const
{
    switch (kind_) {
    case Kind::Unsigned:
    case Kind::Pointer:
        return unsigned_;
    case Kind::Real:
        // Rounded to a double, this constant is 2 to the power 64, the first value that does not
        // fit.
        if (real_ >= 18446744073709551615.0) {
            return std::numeric_limits<uint64_t>::max();
        }
        // Casting -1.5 straight to unsigned would be undefined, so it goes through int64_t,
        // becoming -1 and then the largest uint64_t. NaN takes the same way and gives 0.
        return real_ > 0 ? static_cast<uint64_t>(real_) : static_cast<uint64_t>(RealToSigned(real_));
    case Kind::Signed:
    case Kind::Wide:
    case Kind::Narrow:
        break;
    }
    return static_cast<uint64_t>(asSigned());
}

double FormatArg::asReal() const
{
    switch (kind_) {
    case Kind::Signed:
        return static_cast<double>(signed_);
    case Kind::Unsigned:
    case Kind::Pointer:
        return static_cast<double>(unsigned_);
    case Kind::Real:
        return real_;
    case Kind::Wide:
    case Kind::Narrow:
        break;
    }
    const std::string text = asNarrow();
    // from_chars accepts neither leading blanks nor a plus sign, so both are passed over here. It
    // ignores the locale and whatever follows the number; a text without a number, or with one out
    // of range, gives 0.
    size_t i = 0;
    while (i < text.size() && IsBlank(static_cast<wchar_t>(text[i]))) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

std::wstring FormatArg::asWide() const
{
    switch (kind_) {
    case Kind::Wide:
        return std::wstring(wide_);
    case Kind::Narrow:
        return FromUtf8(narrow_);
    case Kind::Signed:
        return std::to_wstring(signed_);
    case Kind::Unsigned:
        return std::to_wstring(unsigned_);
    case Kind::Pointer:
        return HexPointer(unsigned_);
    case Kind::Real: {
        std::array<char, 64> buffer{};
        // Writes the shortest text that reads back as the same double, such as 0.1, and no closing
        // NUL, so the length comes from ptr.
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), real_);
        return Widen(std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())));
    }
    }
    return {};
}

std::string FormatArg::asNarrow() const
{
    if (kind_ == Kind::Narrow) {
        return std::string(narrow_);
    }
    return ToUtf8(asWide());
}

std::wstring FormatArgs(std::wstring_view format, const FormatArg* args, size_t count)
{
    std::wstring out;
    out.reserve(format.size() + 16 * count);
    size_t next = 0;
    // Null once the arguments are used up. A star then leaves its field at the default, and a
    // conversion adds nothing, padding included.
    auto nextArg = [&]() -> const FormatArg* {
        return args != nullptr && next < count ? &args[next++] : nullptr;
    };

    const size_t end = std::min(format.find(L'\0'), format.size());
    format = format.substr(0, end);
    size_t i = 0;
    while (i < format.size()) {
        const wchar_t c = format[i];
        if (c != L'%') {
            out += c;
            ++i;
            continue;
        }
        const size_t start = i++;
        Spec spec;
        for (bool flag = true; flag && i < format.size();) {
            switch (format[i]) {
            case L'-':
                spec.left = true;
                break;
            case L'+':
                spec.plus = true;
                break;
            case L' ':
                spec.space = true;
                break;
            case L'#':
                spec.alternate = true;
                break;
            case L'0':
                spec.zero = true;
                break;
            default:
                flag = false;
                // This continues the for loop and skips the step below, so the character that is
                // no flag is left for the width.
                continue;
            }
            ++i;
        }
        if (i < format.size() && format[i] == L'*') {
            ++i;
            if (const FormatArg* arg = nextArg()) {
                const int width = ClampField(arg->asSigned());
                // A negative star width means left alignment with its absolute value: -6 and 42
                // under %*d give 42 and four blanks.
                spec.left = spec.left || width < 0;
                spec.width = width < 0 ? -width : width;
            }
        } else {
            spec.width = ReadNumber(format, i);
        }
        if (i < format.size() && format[i] == L'.') {
            ++i;
            if (i < format.size() && format[i] == L'*') {
                ++i;
                const FormatArg* arg = nextArg();
                const int precision = arg != nullptr ? ClampField(arg->asSigned()) : -1;
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = ReadNumber(format, i);
            }
        }
        spec.bits = ReadSizePrefix(format, i);
        if (i >= format.size()) {
            // A conversion cut off by the end of the text stays as written.
            out.append(format.substr(start));
            break;
        }
        spec.conversion = format[i++];
        // Flags and width before the closing percent sign are dropped, so %5% prints a single %.
        if (spec.conversion == L'%') {
            out += L'%';
            continue;
        }
        void (*append)(std::wstring&, const Spec&, const FormatArg&) = nullptr;
        switch (spec.conversion) {
        case L'd':
        case L'i':
            append = AppendSigned;
            break;
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            append = AppendUnsigned;
            break;
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            append = AppendReal;
            break;
        case L'c':
        case L'C':
            append = AppendCharacter;
            break;
        case L's':
        case L'S':
            append = AppendString;
            break;
        case L'p':
            append = AppendPointer;
            break;
        default:
            // Unknown conversions (and %n) print as written and take no argument.
            out.append(format.substr(start, i - start));
            continue;
        }
        if (const FormatArg* arg = nextArg()) {
            append(out, spec, *arg);
        }
    }
    return out;
}

// The format is widened first, so width and precision count wide characters here too, not the
// bytes of the UTF-8 text.
std::string FormatArgsNarrow(std::string_view format, const FormatArg* args, size_t count)
{
    return ToUtf8(FormatArgs(FromUtf8(format), args, count));
}

} // namespace platform
