/*
 * Hands each conversion to the platform codec; the forms that take a pointer test it for null
 * first, and the wide-to-wide form only copies.
 */
#include "framework/TextConvert.h"

#include "platform/TextCodec.h"

std::string CStringToUtf8(const std::wstring& text)
{
    return platform::ToUtf8(text);
}

std::string WideToUtf8(const wchar_t* text)
{
    return text ? platform::ToUtf8(text) : std::string();
}

std::string CStringToAnsi(const std::wstring& text)
{
    return platform::ToAnsi(text);
}

std::string WideToAnsi(const wchar_t* text)
{
    return text ? platform::ToAnsi(text) : std::string();
}

std::wstring Utf8ToCString(const std::string& text)
{
    return platform::FromUtf8(text);
}

std::wstring Utf8ToWide(const char* text)
{
    return text ? platform::FromUtf8(text) : std::wstring();
}

std::wstring AnsiToCString(const std::string& text)
{
    return platform::FromAnsi(text);
}

std::wstring AnsiToWide(const char* text)
{
    return text ? platform::FromAnsi(text) : std::wstring();
}

std::wstring WideToCString(const wchar_t* text)
{
    // Building a std::wstring from a null pointer is undefined, so null has to be caught before.
    return text ? std::wstring(text) : std::wstring();
}
