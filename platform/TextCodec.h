#pragma once
// Text conversions between the program's wide text and the byte forms it meets:
// UTF-8 (wire, record lines, control channel), UTF-16 (the database entry points) and the
// single-byte "ANSI code page" (first reply lines, log files, password digests).
#include <string>
#include <string_view>

namespace platform {

// Invalid UTF-8 becomes U+FFFD; never throws.
std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);

std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);

// One byte per character; characters the code page lacks become '?'.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);

// The ANSI code page by iconv name; "WINDOWS-1252" unless set. Only single-byte code pages are
// accepted: returns false (and keeps the current one) for any other name.
bool SetAnsiCodePage(const std::string& iconvName);
std::string GetAnsiCodePage();

} // namespace platform
