#pragma once
// Colours, fonts and text measuring in the system's terms: colours as 0x00BBGGRR values,
// fonts by face and pixel height (faces the templates name map to installed equivalents).
#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>

#include "platform/ui/Geometry.h"

namespace ui {

constexpr std::uint32_t Rgb(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
           static_cast<std::uint32_t>(blue & 0xFF) << 16;
}

inline QColor ToQColor(std::uint32_t rgb)
{
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

QFont MakeFont(const std::wstring& face, int pixelHeight, bool bold = false);
// The extent of a text over all its lines (lines end at LF).
Size MeasureText(const QFont& font, const std::wstring& text);

} // namespace ui
