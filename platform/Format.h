#pragma once
// Type-safe printf-style formatting with the meaning the system's format texts were written for:
// %s and %S take any string type, %d/%i/%u/%x/%X/%o take any integer (also with l, ll, h, I64
// size prefixes, which only say how wide the value is), %f/%e/%g any number, %c a character,
// %p a pointer, %% a percent sign; flags "-+ #0", width and precision (also "*").
// Numbers always use "." as the decimal point. A missing argument formats as nothing and an
// argument of the wrong kind is converted, so no format text can crash the program.
// The format must be the program's own text: outside text is only ever an argument.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Wide, Narrow, Pointer };

    template <typename T>
        requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && (!std::is_same_v<T, wchar_t>) &&
                 (!std::is_same_v<T, char>)
    FormatArg(T value) // NOLINT(google-explicit-constructor)
    {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = value;
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = value;
        }
    }
    FormatArg(bool value) : kind_(Kind::Signed), signed_(value ? 1 : 0) {}
    FormatArg(char value) : kind_(Kind::Signed), signed_(static_cast<unsigned char>(value)) {}
    FormatArg(wchar_t value) : kind_(Kind::Signed), signed_(static_cast<int64_t>(value)) {}
    FormatArg(double value) : kind_(Kind::Real), real_(value) {}
    FormatArg(float value) : kind_(Kind::Real), real_(value) {}
    FormatArg(const wchar_t* text) : kind_(Kind::Wide), wide_(text ? text : L"") {}
    FormatArg(wchar_t* text) : FormatArg(static_cast<const wchar_t*>(text)) {}
    FormatArg(const std::wstring& text) : kind_(Kind::Wide), wide_(text) {}
    FormatArg(std::wstring_view text) : kind_(Kind::Wide), wide_(text) {}
    // Narrow text is UTF-8.
    FormatArg(const char* text) : kind_(Kind::Narrow), narrow_(text ? text : "") {}
    FormatArg(char* text) : FormatArg(static_cast<const char*>(text)) {}
    FormatArg(const std::string& text) : kind_(Kind::Narrow), narrow_(text) {}
    FormatArg(std::string_view text) : kind_(Kind::Narrow), narrow_(text) {}
    FormatArg(const void* pointer) : kind_(Kind::Pointer), unsigned_(reinterpret_cast<uintptr_t>(pointer)) {}

    Kind kind() const { return kind_; }
    int64_t asSigned() const;
    uint64_t asUnsigned() const;
    double asReal() const;
    std::wstring asWide() const;
    std::string asNarrow() const;

private:
    Kind kind_;
    union {
        int64_t signed_;
        uint64_t unsigned_;
        double real_;
    };
    std::wstring_view wide_;
    std::string_view narrow_;
};

std::wstring FormatArgs(std::wstring_view format, const FormatArg* args, size_t count);
std::string FormatArgsNarrow(std::string_view format, const FormatArg* args, size_t count);

// Format(L"Cost %.2f Change %.2f.", cost, change)
template <typename... Args>
std::wstring Format(const wchar_t* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format ? format : L"", nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatArgs(format ? format : L"", list, sizeof...(Args));
    }
}

// The same for narrow (UTF-8 or ASCII) format texts; the result is UTF-8.
template <typename... Args>
std::string FormatNarrow(const char* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgsNarrow(format ? format : "", nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatArgsNarrow(format ? format : "", list, sizeof...(Args));
    }
}

} // namespace platform
