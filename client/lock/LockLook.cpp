/*
 * Finds the lock screen's text colour, picture and computer name, each with a fallback when the
 * setting or the system gives nothing usable. Colour text is split at its commas and each piece is
 * checked before it is converted. For channels of 0 to 255, FormatTextRgb writes the form that
 * ParseTextRgb reads back.
 */
#include "client/lock/LockLook.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace client {

namespace {

// A whole number of 0 to 255, blanks around it allowed.
bool ReadChannel(std::wstring piece, int& value)
{
    const size_t first = piece.find_first_not_of(L' ');
    const size_t last = piece.find_last_not_of(L' ');
    if (first == std::wstring::npos)
        return false;
    piece = piece.substr(first, last - first + 1);
    // Three digits at most and nothing but digits: std::stoi can then neither throw nor overflow.
    // A sign is refused here, while "256" gets through and fails the range test below.
    if (piece.size() > 3 ||
        !std::all_of(piece.begin(), piece.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return false;
    value = std::stoi(piece);
    return value <= 255;
}

} // namespace

TextColor ParseTextRgb(const std::wstring& text)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (size_t comma; (comma = text.find(L',', start)) != std::wstring::npos; start = comma + 1)
        pieces.push_back(text.substr(start, comma - start));
    // The last piece has no comma after it. "1,2," therefore gives an empty third piece, which
    // ReadChannel refuses.
    pieces.push_back(text.substr(start));
    TextColor color;
    // A colour read in part is dropped as a whole: "10,20,300" gives black, not 10,20,0.
    if (pieces.size() != 3 || !ReadChannel(pieces[0], color.red) || !ReadChannel(pieces[1], color.green) ||
        !ReadChannel(pieces[2], color.blue))
        return {};
    return color;
}

std::wstring FormatTextRgb(const TextColor& color)
{
    return platform::Format(L"%d,%d,%d", color.red, color.green, color.blue);
}

TextColor ReadTextColor(const std::wstring& settingsFile)
{
    return ParseTextRgb(platform::ReadIniString(settingsFile, L"Config", L"TextRGB", L"0,0,0"));
}

std::wstring LockPicturePath(const std::wstring& settingsFile, const std::wstring& programFolder)
{
    const std::wstring chosen = platform::ReadIniString(settingsFile, L"Config", L"LockScreen", L"");
    std::error_code error;
    // The length is tested first because size() - 4 would wrap around for a shorter text. The
    // error_code overload turns a failed file query into false instead of an exception.
    if (chosen.size() >= 4 && platform::EqualsAsciiNoCase(chosen.substr(chosen.size() - 4), L".jpg") &&
        std::filesystem::is_regular_file(std::filesystem::path(platform::ToUtf8(chosen)), error))
        return chosen;
    return (std::filesystem::path(platform::ToUtf8(programFolder)) / "Skins" / "Default" / "lock.jpg")
        .wstring();
}

std::wstring ComputerName()
{
    // The zeroed buffer is one byte longer than the length passed on, so a name that was cut still
    // ends in a null.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return L"Unknown";
    return platform::FromUtf8(name);
}

} // namespace client
