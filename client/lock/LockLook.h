#pragma once
// What the lock screen shows, from the client's settings file: the picture, the colour of the
// PC's name and the name itself.
#include <string>

namespace client {

struct TextColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const TextColor&, const TextColor&) = default;
};

// [Config] TextRGB: three numbers of 0 to 255 separated by "," (blanks around them allowed);
// anything else is black.
TextColor ParseTextRgb(const std::wstring& text);
// "%d,%d,%d"
std::wstring FormatTextRgb(const TextColor& color);
// The colour of the settings file.
TextColor ReadTextColor(const std::wstring& settingsFile);

// [Config] LockScreen when that picture exists and its name ends in ".jpg" (any case), else
// Skins/Default/lock.jpg of the program folder.
std::wstring LockPicturePath(const std::wstring& settingsFile, const std::wstring& programFolder);

// The host name, or "Unknown" when it cannot be read.
std::wstring ComputerName();

} // namespace client
