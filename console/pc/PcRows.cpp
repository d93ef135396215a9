/*
 * Turns a PC's record into the texts and image its row shows, and works out where icons may stand
 * in the icon view. PcRowTexts fills one text per column from the record, the cost and the current
 * time passed in, taking the status from PcStatusText. The remaining functions read stored
 * settings and positions, falling back or giving none on bad text, and snap a dropped icon to the
 * grid. Nothing is kept between calls.
 */
#include "console/pc/PcRows.h"

#include <algorithm>
#include <ctime>

#include "platform/Format.h"

namespace {

std::wstring LocalClock(int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time that cannot be converted gives an empty cell. The date is dropped, so only the local
    // time of day shows.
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
    // The status code doubles as the image index. A PC that is not connected, or has a code
    // outside the known range, gets image 0.
    if (!row.connected || status < PC_STATUS_OFFLINE || status > PC_STATUS_FREE_SESSION)
        return 0;
    return status;
}

std::wstring PcStatusText(const PcRowData& row)
{
    switch (row.pc.status) {
    case PC_STATUS_AVAILABLE:
        // Only this status depends on the connection: a PC in a session keeps its session text
        // when the connection is lost, while PcImage falls back to image 0.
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
    // Columns not set below stay empty, which is how an unknown charge or a missing end time
    // appears.
    platform::RowTexts texts(static_cast<size_t>(PcColumn::Count));
    const auto set = [&](PcColumn column, std::wstring text) {
        texts[static_cast<size_t>(column)] = std::move(text);
    };
    set(PcColumn::Name, pc.name);
    set(PcColumn::StartTime, pc.connTime != 0 ? LocalClock(pc.connTime) : L"");
    set(PcColumn::OnlineTime, pc.usedTime);
    // The bonus is in minutes and moves the end. A planned end of 10:00:00 with 15 bonus minutes
    // becomes 10:15:00; at 10:05:30 that leaves 570 seconds, shown as 00:09:30.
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
    // An amount is due only when nothing has been paid and the PC is in use; any balance other
    // than zero leaves the cell empty.
    if (row.costKnown && pc.balance == 0.0f && pc.status != PC_STATUS_OFFLINE &&
        pc.status != PC_STATUS_AVAILABLE)
        set(PcColumn::ToPay, Money(row.cost));
    set(PcColumn::Account, pc.loginAccount);
    set(PcColumn::Group, pc.group);
    set(PcColumn::Address, pc.ip);
    return texts;
}

bool IsHiddenPcAddress(const std::wstring& ip, const std::wstring& server, const std::wstring& own)
{
    // The empty checks matter: without them an unknown server or own address would hide every PC
    // that has no address.
    return ip == L"127.0.0.1" || (!server.empty() && ip == server) || (!own.empty() && ip == own);
}

int ReadGridSize(const std::wstring& text, int fallback)
{
    constexpr int kMaxCells = 200;
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        // The whole text must be a number: "12x" stops after two characters and gives the
        // fallback. Text without a number, or one too large for int, throws and ends in the
        // handler.
        return used == text.size() && value >= 1 && value <= kMaxCells ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

IconPoint SnapIconPosition(IconPoint at, const IconGrid& grid, int rightEdgeDistance, int bottomEdgeDistance)
{
    const int lastX = grid.columns * kIconCell - 54;
    const int lastY = grid.rows * kIconCell - 73;
    if (at.x < 21) {
        at.x = 21;
    } else if (at.x > lastX) {
        at.x = lastX;
    } else {
        const int column =
            (at.x - 21) / kIconCell + (rightEdgeDistance > 0 && rightEdgeDistance < 37 ? 1 : 0);
        // The extra column could lie beyond the grid, so the result is held at the last position.
        at.x = std::min(21 + kIconCell * column, lastX);
    }
    if (at.y < 2) {
        at.y = 2;
    } else if (at.y > lastY) {
        at.y = lastY;
    } else {
        // Rows follow the same scheme with their own origin and a bottom edge distance of 1 to 25.
        const int row = (at.y - 2) / kIconCell + (bottomEdgeDistance > 0 && bottomEdgeDistance < 26 ? 1 : 0);
        at.y = std::min(2 + kIconCell * row, lastY);
    }
    return at;
}

std::optional<IconPoint> ParseIconPosition(const std::wstring& text)
{
    const size_t comma = text.find(L',');
    if (comma == std::wstring::npos)
        return std::nullopt;
    try {
        size_t usedX = 0;
        size_t usedY = 0;
        const std::wstring xs = text.substr(0, comma);
        const std::wstring ys = text.substr(comma + 1);
        const int px = std::stoi(xs, &usedX);
        const int py = std::stoi(ys, &usedY);
        // Both halves must be numbers to the end, so "12,30,5" fails on its second half "30,5". A
        // zero in either coordinate counts as no stored position.
        if (usedX != xs.size() || usedY != ys.size() || px == 0 || py == 0)
            return std::nullopt;
        return IconPoint{px, py};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
