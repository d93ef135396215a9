#pragma once
// The column widths of a list kept in section ListWidth of the local settings file, one key per
// list: an integer per column, each followed by ","; a negative number is a right-aligned
// column of that width; a missing or unreadable number gives 80.
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class ListView;
}

struct ColumnWidth {
    int width = 80;
    bool rightAligned = false;
};

[[nodiscard]] std::vector<ColumnWidth> ParseListWidths(std::wstring_view text, size_t columns);
[[nodiscard]] std::wstring FormatListWidths(const std::vector<ColumnWidth>& widths);

// The list's columns sized and aligned from the key (the default text when it is missing).
void LoadListWidths(ui::ListView& list, const std::wstring& key, const std::wstring& defaultText);
// The list's widths and alignments written to the key.
void SaveListWidths(const ui::ListView& list, const std::wstring& key);
