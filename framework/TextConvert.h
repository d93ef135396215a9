#pragma once
// Conversions between program text and the byte forms at the program's edges. The string
// forms and the pointer forms do the same; a null pointer gives an empty result.
#include <string>

std::string CStringToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text);
// One byte per character in the ANSI code page; characters it lacks become '?'.
std::string CStringToAnsi(const std::wstring& text);
std::string WideToAnsi(const wchar_t* text);
// Invalid UTF-8 becomes U+FFFD.
std::wstring Utf8ToCString(const std::string& text);
std::wstring Utf8ToWide(const char* text);
std::wstring AnsiToCString(const std::string& text);
std::wstring AnsiToWide(const char* text);
std::wstring WideToCString(const wchar_t* text);
