#include "console/pc/PcRows.h"

#include <algorithm>
#include <ctime>

#include "platform/Format.h"

namespace {

constexpr int kMaxColumnWidth = 2000;

std::wstring LocalClock(int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return L"";
    return platform::Format(L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

std::wstring Money(float value)
{
    return platform::Format(L"%0.2f", value);
}

} // namespace

bool IsBusyPc(int status)
{
    return IsSessionStatus(status) || status == PC_STATUS_CHECKOUT;
}

int PcImage(const PcRowData& row)
{
    const int status = row.pc.status;
    if (!row.connected || status < PC_STATUS_OFFLINE || status > PC_STATUS_FREE_SESSION)
        return 0;
    return status;
}

std::wstring PcStatusText(const PcRowData& row)
{
    switch (row.pc.status) {
    case PC_STATUS_AVAILABLE:
        return row.connected ? L"Available" : L"Offline";
    case PC_STATUS_MEMBER_SESSION:
        return L"Member Session";
    case PC_STATUS_CHECKOUT:
        return L"Checkout";
    case PC_STATUS_MAINTENANCE:
        return L"Maintenance";
    case PC_STATUS_OPEN_TIME:
        return L"Open Time";
    case PC_STATUS_TIME_LIMIT:
        return L"Time Limit";
    case PC_STATUS_MONEY_LIMIT:
        return L"Money Limit";
    case PC_STATUS_FREE_SESSION:
        return L"Free Session";
    default:
        return L"Offline";
    }
}

platform::RowTexts PcRowTexts(const PcRowData& row, int64_t now)
{
    const PcInfo& pc = row.pc;
    platform::RowTexts texts(static_cast<size_t>(PcColumn::Count));
    const auto set = [&](PcColumn column, std::wstring text) {
        texts[static_cast<size_t>(column)] = std::move(text);
    };
    set(PcColumn::Name, pc.name);
    set(PcColumn::StartTime, pc.connTime != 0 ? LocalClock(pc.connTime) : L"");
    set(PcColumn::OnlineTime, pc.usedTime);
    const int64_t end = pc.disconnTime + int64_t{pc.bonus} * 60;
    if (pc.disconnTime != 0 && end - now > 0) {
        const int64_t left = end - now;
        set(PcColumn::TimeLeft, platform::Format(L"%02d:%02d:%02d", left / 3600, left / 60 % 60, left % 60));
    }
    set(PcColumn::Paid, Money(pc.balance));
    set(PcColumn::EndTime, pc.disconnTime != 0 ? LocalClock(end) : L"");
    set(PcColumn::Status, PcStatusText(row));
    if (row.costKnown && row.cost > 0.0f)
        set(PcColumn::Charge, Money(row.cost));
    if (row.costKnown && pc.balance == 0.0f && pc.status != PC_STATUS_OFFLINE &&
        pc.status != PC_STATUS_AVAILABLE)
        set(PcColumn::ToPay, Money(row.cost));
    set(PcColumn::Account, pc.loginAccount);
    set(PcColumn::Group, pc.group);
    set(PcColumn::Address, pc.ip);
    return texts;
}

std::vector<ColumnWidth> ParseColumnWidths(const std::wstring& text, size_t columns)
{
    std::vector<ColumnWidth> widths;
    size_t start = 0;
    while (start <= text.size() && widths.size() < columns) {
        const size_t comma = std::min(text.find(L',', start), text.size());
        const std::wstring part = text.substr(start, comma - start);
        start = comma + 1;
        if (part.empty()) {
            if (comma == text.size())
                break;
            continue;
        }
        ColumnWidth width;
        try {
            size_t used = 0;
            const long value = std::stol(part, &used);
            if (used == part.size()) {
                width.rightAligned = value < 0;
                width.width = static_cast<int>(std::min<long>(value < 0 ? -value : value, kMaxColumnWidth));
            }
        } catch (const std::exception&) {
            // Not a number: the default width.
        }
        widths.push_back(width);
    }
    widths.resize(columns);
    return widths;
}

std::wstring FormatColumnWidths(const std::vector<ColumnWidth>& widths)
{
    std::wstring text;
    for (const ColumnWidth& width : widths)
        text += (width.rightAligned ? L"-" : L"") + std::to_wstring(width.width) + L",";
    return text;
}

bool IsHiddenPcAddress(const std::wstring& ip, const std::wstring& server, const std::wstring& own)
{
    return ip == L"127.0.0.1" || (!server.empty() && ip == server) || (!own.empty() && ip == own);
}
