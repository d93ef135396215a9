/*
 * Converts both ways between edited values and stored text, with no shared state. The round trip
 * is not exact: a slot without a price comes back as price 0, and a curve row with an empty field
 * is gone after reading.
 */
#include "console/prices/PricePlanTexts.h"

#include "console/forms/FormInput.h"
#include "framework/TextSplit.h"

namespace {

// A sign among the blanks before the number: amounts and minutes are written without one.
bool IsSigned(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L' ');
    return first != std::wstring_view::npos && (text[first] == L'-' || text[first] == L'+');
}

std::wstring SlotPiece(int slot)
{
    // The bars on both sides keep slot 1 from being found inside slot 11: "|11|" does not contain
    // "|1|".
    return L"|" + std::to_wstring(slot) + L"|";
}

} // namespace

PositionTexts BuildPositionTexts(const WeekSlots& week)
{
    PositionTexts texts;
    for (int slot = 0; slot < kWeekSlots; ++slot) {
        const int price = week[static_cast<size_t>(slot)];
        // The range test also guards the index, as kNoPrice is -1 and would become a huge size_t.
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
                // A slot in both text 1 and text 3 is therefore read as price 1.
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
        // Each row adds at least its comma, so the text is empty only before the first row.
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
        // Further parts are ignored: "10,1.00,5" gives minutes 10 and money 1.00.
        if (parts.size() >= 2)
            rows.push_back({std::wstring(parts[0]), std::wstring(parts[1])});
    }
    return rows;
}

std::optional<float> ReadAmount(std::wstring_view text)
{
    return IsSigned(text) ? std::nullopt : ParseDecimalText(text);
}

std::optional<int> ReadCurveMinutes(std::wstring_view text)
{
    const std::optional<int> minutes = IsSigned(text) ? std::nullopt : ParseCountText(text);
    if (!minutes || *minutes < 1 || *minutes > kMaxCurveMinutes)
        return std::nullopt;
    return minutes;
}
