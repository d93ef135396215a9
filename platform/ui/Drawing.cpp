/*
 * Builds fonts by pixel height and measures text with Qt's font metrics.
 */
#include "platform/ui/Drawing.h"

#include <QFontMetrics>

namespace ui {

QFont MakeFont(const std::wstring& face, int pixelHeight, bool bold)
{
    QFont font(QString::fromStdWString(face));
    // Qt needs a positive pixel size, so zero or less becomes 12.
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 12);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

Size MeasureText(const QFont& font, const std::wstring& text)
{
    // The box of 65536 pixels each way leaves room for long texts; without a single-line flag,
    // line breaks count towards the height.
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 16, 1 << 16), Qt::AlignLeft | Qt::AlignTop,
                                                         QString::fromStdWString(text));
    return {bounds.width(), bounds.height()};
}

} // namespace ui
