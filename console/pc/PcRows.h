#pragma once
// The PC tab's rows: what one PC's record, its client connection and its session's cost show in
// the list's columns, the status text and image, and which PCs are busy. No window is touched
// here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/RowMerge.h"
#include "records/PcInfo.h"

enum class PcColumn {
    Name,
    StartTime,
    OnlineTime,
    TimeLeft,
    Paid,
    EndTime,
    Status,
    Charge,
    ToPay,
    Comment,
    Account,
    Group,
    Address,
    Count
};

// A PC as the refresh pass read it: its record, whether its client is connected and what its
// session costs so far (nothing when the service could not say).
struct PcRowData {
    PcInfo pc;
    bool connected = true;
    bool costKnown = false;
    float cost = 0.0f;
};

// Images of the list, one per status code (an offline client shows image 0).
[[nodiscard]] int PcImage(const PcRowData& row);
// The untranslated status text.
[[nodiscard]] std::wstring PcStatusText(const PcRowData& row);
// The row's texts, times in the local time zone measured against now (seconds since 1970).
[[nodiscard]] platform::RowTexts PcRowTexts(const PcRowData& row, int64_t now);
// A session of any kind or a checkout makes a PC busy.
[[nodiscard]] bool IsBusyPc(int status);

// "ListWidth/PCList" when none is saved.
inline constexpr const wchar_t* kDefaultPcListWidths = L"150,80,80,80,80,80,110,80,80,120,80,80,110";

// The graphical view's floor plan: cells of 75 pixels, icon origins at x = 21 + 75 * column and
// y = 2 + 75 * row; the size comes from the settings GraphicalColumn and GraphicalRow.
struct IconGrid {
    int columns = 10;
    int rows = 10;
};
inline constexpr int kIconCell = 75;
// A grid size from the service's settings text: 1 to 200, anything else the default.
[[nodiscard]] int ReadGridSize(const std::wstring& text, int fallback);
struct IconPoint {
    int x = 0;
    int y = 0;
};
// A dropped icon's origin snapped to the grid's cells, within its columns and rows; a drop
// within 36 pixels of the list's right edge (25 of its bottom edge) goes to the next cell.
[[nodiscard]] IconPoint SnapIconPosition(IconPoint at, const IconGrid& grid, int rightEdgeDistance,
                                         int bottomEdgeDistance);
// "x,y" with two numbers other than 0; nothing otherwise (the view places the icon itself).
[[nodiscard]] std::optional<IconPoint> ParseIconPosition(const std::wstring& text);

// Addresses whose PCs the tab never shows: the server's, this PC's and 127.0.0.1.
[[nodiscard]] bool IsHiddenPcAddress(const std::wstring& ip, const std::wstring& server,
                                     const std::wstring& own);
