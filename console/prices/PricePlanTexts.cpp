#include "console/prices/PricePlanTexts.h"

#include <cstdlib>

#include "framework/TextSplit.h"

namespace {

std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && text.front() == L' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == L' ')
        text.remove_suffix(1);
    return text;
}

std::wstring SlotPiece(int slot)
{
    return L"|" + std::to_wstring(slot) + L"|";
}

} // namespace

PositionTexts BuildPositionTexts(const WeekSlots& week)
{
    PositionTexts texts;
    for (int slot = 0; slot < kWeekSlots; ++slot) {
        const int price = week[static_cast<size_t>(slot)];
        texts[static_cast<size_t>(price >= 1 && price < kPlanPrices ? price : 0)] += SlotPiece(slot);
    }
    return texts;
}

WeekSlots ReadPositionTexts(const PositionTexts& texts)
{
    WeekSlots week;
    week.fill(kNoPrice);
    for (int slot = 0; slot < kWeekSlots; ++slot) {
        const std::wstring piece = SlotPiece(slot);
        for (int price = 0; price < kPlanPrices; ++price) {
            if (texts[static_cast<size_t>(price)].find(piece) != std::wstring::npos) {
                week[static_cast<size_t>(slot)] = price;
                break;
            }
        }
    }
    return week;
}

std::wstring BuildDynamicText(const std::vector<CurveRow>& rows)
{
    std::wstring text;
    for (const CurveRow& row : rows) {
        if (!text.empty())
            text += L'|';
        text += row.minutes + L',' + row.money;
    }
    return text;
}

std::vector<CurveRow> ReadDynamicText(std::wstring_view text)
{
    std::vector<CurveRow> rows;
    for (const std::wstring_view piece : SplitSkippingEmpty(text, L'|')) {
        const std::vector<std::wstring_view> parts = SplitSkippingEmpty(piece, L',');
        if (parts.size() >= 2)
            rows.push_back({std::wstring(parts[0]), std::wstring(parts[1])});
    }
    return rows;
}

std::optional<float> ReadAmount(std::wstring_view text)
{
    text = Trimmed(text);
    bool digits = false;
    bool point = false;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            digits = true;
        } else if (c == L'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    return static_cast<float>(std::wcstod(std::wstring(text).c_str(), nullptr));
}

std::optional<int> ReadCurveMinutes(std::wstring_view text)
{
    text = Trimmed(text);
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int minutes = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        minutes = minutes * 10 + (c - L'0');
    }
    if (minutes < 1 || minutes > kMaxCurveMinutes)
        return std::nullopt;
    return minutes;
}
