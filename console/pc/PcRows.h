#pragma once
// The PC tab's rows: what one PC's record, its client connection and its session's cost show in
// the list's columns, the status text and image, the counts of the status bar and the saved
// column widths. No window is touched here.
#include <cstdint>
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

// "ListWidth/PCList": a width per column, a negative one right-aligned; a missing or unreadable
// entry is the default of 80 pixels; widths are kept within 0..2000 pixels.
struct ColumnWidth {
    int width = 80;
    bool rightAligned = false;
};
inline constexpr const wchar_t* kDefaultPcListWidths = L"150,80,80,80,80,80,80,80,80,120,80,80,110";
[[nodiscard]] std::vector<ColumnWidth> ParseColumnWidths(const std::wstring& text, size_t columns);
[[nodiscard]] std::wstring FormatColumnWidths(const std::vector<ColumnWidth>& widths);

// Addresses whose PCs the tab never shows: the server's, this PC's and 127.0.0.1.
[[nodiscard]] bool IsHiddenPcAddress(const std::wstring& ip, const std::wstring& server,
                                     const std::wstring& own);
