// The texts a price may be stored with are read by the tariff exactly as they are written.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "billing/Tariff.h"
#include "records/PriceInfo.h"
#include "records/PriceTexts.h"

namespace {

// Builds random position texts and checks that the validator accepts them and that the tariff
// prices the named slots and no others.
TEST(PriceTextsAndTariff, AcceptedPositionTextsNameExactlyTheirSlots)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20240506);
    for (int round = 0; round < 500; ++round) {
        std::set<int> slots;
        std::wstring text;
        // From 0 to 11 slots. With 0 the text stays empty, which must be valid too and price no
        // slot at all. Slots drawn twice stay twice in the text but once in the set.
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            const int slot = static_cast<int>(random() % 168);
            slots.insert(slot);
            // Both ways the console and the seed write them: "|n|" runs and single bars.
            text += (random() % 2 == 0 || text.empty()) ? L"|" + std::to_wstring(slot) + L"|"
                                                        : std::to_wstring(slot) + L"|";
        }
        ASSERT_TRUE(IsValidPositionText(text)) << text;
        PriceInfo price;
        price.price1 = 1.0f;
        price.price1Position = text;
        // The other prices are zero, so an hourly price of 1.0 can come only from the positions of
        // price1.
        price.price2 = price.price3 = price.price4 = 0.0f;
        const WeekPrices week(price);
        for (int slot = 0; slot < WeekPrices::kSlots; ++slot) {
            EXPECT_EQ(week.Hourly(slot), slots.count(slot) != 0 ? 1.0f : 0.0f) << text << " slot " << slot;
        }
    }
}

// Empty entries between bars are skipped, and "4." reads as 4.0. Exact comparison works because
// all the amounts used here are exact in a float.
TEST(PriceTextsAndTariff, AcceptedCurvesAreReadPointForPoint)
{
    const struct {
        const wchar_t* text;
        std::vector<std::pair<int, float>> points;
    } cases[] = {
        {L"30,2.00|60,3.50", {{30, 2.0f}, {60, 3.5f}}},
        {L"60,1|", {{60, 1.0f}}},
        {L"|15,0||90,4.", {{15, 0.0f}, {90, 4.0f}}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(IsValidDynamicText(c.text)) << c.text;
        const std::vector<CurvePoint> read = ParseDynamicCurve(c.text);
        ASSERT_EQ(read.size(), c.points.size()) << c.text;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].minutes, c.points[i].first) << c.text;
            EXPECT_EQ(read[i].money, c.points[i].second) << c.text;
        }
    }
}

} // namespace
