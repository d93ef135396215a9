/*
 * Turns a list's column widths into one line of settings text and back. Loading reads the key,
 * parses one entry per column the list has now and applies width and alignment; saving collects
 * both from the live list and writes them in the same form. The sign of a number carries the
 * alignment, so parsing and formatting must agree on it.
 */
#include "framework/ui/ListWidths.h"

#include <algorithm>
#include <optional>

#include "framework/Log.h"
#include "platform/IniFile.h"
#include "platform/ui/ListView.h"

namespace {

constexpr const wchar_t* kSection = L"ListWidth";
constexpr int kMaxWidth = 10000;

// "-60" as 60 right-aligned; blanks around it allowed; nothing for any other text.
std::optional<ColumnWidth> ParseWidth(std::wstring_view piece)
{
    while (!piece.empty() && piece.front() == L' ')
        piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == L' ')
        piece.remove_suffix(1);
    ColumnWidth column;
    if (!piece.empty() && (piece.front() == L'-' || piece.front() == L'+')) {
        column.rightAligned = piece.front() == L'-';
        piece.remove_prefix(1);
    }
    // The sign is already gone here, so up to five digits pass. The largest, 99999, cannot
    // overflow the int below; a lone "-" or an empty piece ends as no value.
    if (piece.empty() || piece.size() > 5)
        return std::nullopt;
    int width = 0;
    for (const wchar_t digit : piece) {
        if (digit < L'0' || digit > L'9')
            return std::nullopt;
        width = width * 10 + (digit - L'0');
    }
    // A number that parses but is too large is capped, not refused: "20000" gives 10000.
    column.width = std::min(width, kMaxWidth);
    return column;
}

} // namespace

std::vector<ColumnWidth> ParseListWidths(std::wstring_view text, size_t columns)
{
    std::vector<ColumnWidth> widths(columns);
    size_t at = 0;
    for (ColumnWidth& column : widths) {
        if (at > text.size())
            break;
        const size_t comma = text.find(L',', at);
        const std::wstring_view piece =
            text.substr(at, comma == std::wstring_view::npos ? text.npos : comma - at);
        // One past the end marks the text as used up, so the next pass breaks and the remaining
        // columns keep their defaults. With "-60,abc" and three columns, the first is 60
        // right-aligned, "abc" leaves the second at 80, and the third is never parsed.
        at = comma == std::wstring_view::npos ? text.size() + 1 : comma + 1;
        if (const std::optional<ColumnWidth> parsed = ParseWidth(piece))
            column = *parsed;
    }
    return widths;
}

std::wstring FormatListWidths(const std::vector<ColumnWidth>& widths)
{
    std::wstring text;
    for (const ColumnWidth& column : widths)
        text += std::to_wstring(column.rightAligned ? -column.width : column.width) + L",";
    return text;
}

void LoadListWidths(ui::ListView& list, const std::wstring& key, const std::wstring& defaultText)
{
    const std::wstring text = platform::ReadIniString(GetLocalSettingsFile(), kSection, key, defaultText);
    const std::vector<ColumnWidth> widths = ParseListWidths(text, static_cast<size_t>(list.GetColumnCount()));
    for (size_t column = 0; column < widths.size(); ++column) {
        const int index = static_cast<int>(column);
        // Only right alignment is applied; a positive number leaves the column's alignment as it
        // was.
        if (widths[column].rightAligned)
            list.SetColumnAlign(index, ui::ColumnAlign::Right);
        list.SetColumnWidth(index, widths[column].width);
    }
}

void SaveListWidths(const ui::ListView& list, const std::wstring& key)
{
    std::vector<ColumnWidth> widths;
    for (int column = 0; column < list.GetColumnCount(); ++column)
        widths.push_back(
            {list.GetColumnWidth(column), list.GetColumnAlign(column) == ui::ColumnAlign::Right});
    (void)platform::WriteIniString(GetLocalSettingsFile(), kSection, key, FormatListWidths(widths));
}
