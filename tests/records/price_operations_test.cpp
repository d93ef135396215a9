/*
 * Checks price plans in g_localDB and the two text formats they carry. Plan builds a valid price,
 * Add stores it, and Stored reads it back by name; tests change single fields of such a price to
 * reach one rule at a time. The database already holds a price named Default, which serves as the
 * fallback for group lookups and counts in every total. The PriceTexts tests call the format
 * checks directly, without a database.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/DataOperation.h"
#include "records/PriceInfo.h"
#include "records/PriceTexts.h"
#include "records/support/DataTestDatabase.h"

namespace {

class PriceOperationsTest : public DataTestDatabase {
protected:
    // Valid as it stands, with hours 0 to 2 at price 1 and hour 3 at price 2. Each hour has its
    // own pair of bars here, while WholeWeek shares one bar between neighbours; both forms are
    // accepted.
    static PriceInfo Plan(const std::wstring& name, const std::wstring& pcGroup,
                          const std::wstring& memberGroup)
    {
        PriceInfo price;
        price.name = name;
        price.price1 = 1.25f;
        price.price1Position = L"|0||1||2|";
        price.price2 = 2.5f;
        price.price2Position = L"|3|";
        price.pcGroup = pcGroup;
        price.memberGroup = memberGroup;
        return price;
    }

    // The success text must appear exactly when the result is 1, so tests that expect a refusal
    // call PriceAddNew directly.
    static int Add(const PriceInfo& price)
    {
        std::wstring message;
        const int result = g_localDB.PriceAddNew(price, message);
        EXPECT_EQ(result == 1, message == L"New price was added successfully!") << message;
        return result;
    }

    // Uses EXPECT because the ASSERT macros return without a value and work only in void
    // functions. After a miss the test goes on with whatever the failed lookup left in price.
    static PriceInfo Stored(const std::wstring& name)
    {
        PriceInfo price;
        EXPECT_EQ(g_localDB.PriceGetListByName(name, price), 1) << name;
        return price;
    }

    static int PriceCount() { return g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_price"); }
};

// Builds "|0|1|2|...|167|", one slot for each of the 7 * 24 = 168 hours.
std::wstring WholeWeek()
{
    std::wstring text = L"|";
    for (int slot = 0; slot < 168; ++slot) {
        text += std::to_wstring(slot) + L"|";
    }
    return text;
}

TEST_F(PriceOperationsTest, GroupPairFallsBackToTheDefaultPrice)
{
    ASSERT_EQ(Add(Plan(L"Vip", L"VipRoom", L"Member")), 1);
    const struct {
        const wchar_t* pcGroup;
        const wchar_t* memberGroup;
        int result;
        const wchar_t* price;
    } cases[] = {
        {L"VipRoom", L"Member", 1, L"Vip"},     // the exact pair
        {L"Hall", L"Member", 1, L"Default"},    // no price of its own
        {L"viproom", L"Member", 1, L"Default"}, // groups compare exactly
        {L"VipRoom", L"member", 1, L"Default"},
        {L"Default", L"Default", 1, L"Default"}, // the Default price's own pair
        {L"default", L"DEFAULT", 0, L""},        // not its pair, and both groups are "Default"
    };
    // Each case starts with a fresh PriceInfo, so the empty name in the last case shows that a
    // miss fills nothing in.
    for (const auto& c : cases) {
        PriceInfo price;
        EXPECT_EQ(g_localDB.PriceGetListByGroup(c.pcGroup, c.memberGroup, price), c.result)
            << c.pcGroup << "/" << c.memberGroup;
        EXPECT_EQ(price.name, c.price) << c.pcGroup << "/" << c.memberGroup;
    }

    // The Default price moved to other groups: the Default pair finds nothing, others still fall back.
    ExecuteBound(g_localDB, L"UPDATE table_price SET price_pc_group = 'Hall', price_member_group = 'Guest' "
                            L"WHERE price_name = 'Default'");
    PriceInfo none;
    EXPECT_EQ(g_localDB.PriceGetListByGroup(L"Default", L"Default", none), 0);
    EXPECT_EQ(none.id, -1);
    PriceInfo fallback;
    // One group named Default is not enough to stop the fallback; it is left out only when both
    // are.
    EXPECT_EQ(g_localDB.PriceGetListByGroup(L"Default", L"Member", fallback), 1);
    EXPECT_EQ(fallback.name, L"Default");

    // Without the Default price there is nothing to fall back to.
    ExecuteBound(g_localDB, L"DELETE FROM table_price WHERE price_name = 'Default'");
    // The row was removed with SQL because PriceDelete refuses the Default price.
    PriceInfo missing;
    EXPECT_EQ(g_localDB.PriceGetListByGroup(L"Hall", L"Member", missing), 0);
}

TEST_F(PriceOperationsTest, TextsComeBackExactlyAsStored)
{
    PriceInfo plan = Plan(L"Night", L"Hall", L"Member");
    plan.price3 = 0.5f;
    // Slots may overlap: hours 0 to 3 are already in prices 1 and 2, and hour 167 is in price 4 as
    // well, yet the plan is accepted.
    plan.price3Position = WholeWeek();
    plan.price4Position = L"|167|";
    plan.dynamicEnable = 1;
    plan.dynamicPrice = L"30,2.00|60,3.50";
    // This value, like the other prices in the plan, is an exact binary fraction, so storing and
    // reading it cannot change it by rounding.
    plan.round = 0.25f;
    ASSERT_EQ(Add(plan), 1);

    const PriceInfo stored = Stored(L"Night");
    // The id is given on insert, so a copy of the plan takes the stored id before the two are
    // compared as text.
    EXPECT_EQ(FormatPriceInfo(stored), FormatPriceInfo([&] {
                  PriceInfo expected = plan;
                  expected.id = stored.id;
                  return expected;
              }()));
    EXPECT_EQ(Stored(L"Default").price1Position, WholeWeek());

    PriceInfo byId;
    ASSERT_EQ(g_localDB.PriceGet(stored.id, byId), 1);
    EXPECT_EQ(byId.price3Position, WholeWeek());
    // Night is the only price for PC group Hall, and Default the only one for member group
    // Default, so each lookup by a single group has just one possible answer.
    PriceInfo byPcGroup;
    ASSERT_EQ(g_localDB.PriceGetListByPcGroup(L"Hall", byPcGroup), 1);
    EXPECT_EQ(byPcGroup.name, L"Night");
    PriceInfo byMemberGroup;
    ASSERT_EQ(g_localDB.PriceGetListByMemberGroup(L"Default", byMemberGroup), 1);
    EXPECT_EQ(byMemberGroup.name, L"Default");
    PriceInfo absent;
    EXPECT_EQ(g_localDB.PriceGet(stored.id + 100, absent), 0);
    EXPECT_EQ(absent.id, -1);

    std::vector<PriceInfo> all;
    ASSERT_EQ(g_localDB.PriceGetListAll(all), 1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, L"Default");
    EXPECT_EQ(all[1].name, L"Night");
}

TEST_F(PriceOperationsTest, AddRefusalsStoreNothing)
{
    ASSERT_EQ(Add(Plan(L"Vip", L"VipRoom", L"Member")), 1);
    // Starts from a price that would be accepted and changes one thing, so the message can only
    // come from that change. The parameter is auto because each lambda has a type of its own.
    const auto with = [](auto change) {
        PriceInfo price = Plan(L"New", L"Hall", L"Member");
        change(price);
        return price;
    };
    // "vip" clashes with Vip because names ignore case. A group clash needs the whole pair:
    // VipRoom meets the Member group that Plan already set. An empty dynamic text is fine while
    // dynamicEnable is off, but not once it is 1.
    const struct {
        PriceInfo price;
        const wchar_t* message;
    } cases[] = {
        {with([](PriceInfo& p) { p.name = L"vip"; }), L"Price name already exists!"},
        {with([](PriceInfo& p) { p.pcGroup = p.memberGroup = L"Default"; }),
         L"This group setting has been used by [Default]!"},
        {with([](PriceInfo& p) { p.pcGroup = L"VipRoom"; }), L"This group setting has been used by [Vip]!"},
        {with([](PriceInfo& p) { p.price2Position = L"|168|"; }),
         L"The hours of price 2 are invalid. Use hour numbers 0 to 167, each between two \"|\"."},
        {with([](PriceInfo& p) { p.dynamicPrice = L"60,1|30,2"; }),
         L"The dynamic price is invalid. Use points \"minutes,money\" joined by \"|\", with minutes above 0 "
         L"in "
         L"rising order and money of 0 or more."},
        {with([](PriceInfo& p) { p.dynamicEnable = 1; }), L"The dynamic price needs at least one point."},
    };
    for (const auto& c : cases) {
        std::wstring message;
        EXPECT_EQ(g_localDB.PriceAddNew(c.price, message), 0) << c.message;
        EXPECT_EQ(message, c.message);
    }
    // Default and Vip are the two rows; none of the refused prices was added.
    EXPECT_EQ(PriceCount(), 2);
    const PriceInfo defaultPrice = Stored(L"Default");
    EXPECT_EQ(defaultPrice.pcGroup, L"Default");
    EXPECT_EQ(defaultPrice.memberGroup, L"Default");
}

TEST_F(PriceOperationsTest, UpdateKeepsNamesAndPairsUnique)
{
    ASSERT_EQ(Add(Plan(L"Vip", L"VipRoom", L"Member")), 1);
    ASSERT_EQ(Add(Plan(L"Hall", L"Hall", L"Member")), 1);
    const PriceInfo vip = Stored(L"Vip");
    const PriceInfo defaultPrice = Stored(L"Default");
    // Takes the price by value, so vip and defaultPrice stay as first read and each case starts
    // from that state, not from the result of the case before.
    const auto changed = [](PriceInfo price, auto change) {
        change(price);
        return price;
    };
    // The cases share one database and run in order. A price may keep its own name in other
    // letters, as "VIP" does, because only other rows count as a clash; "hall" meets another row
    // and is refused. The Default price may change the case of its name but not the name itself.
    const struct {
        PriceInfo price;
        int result;
        const wchar_t* message;
    } cases[] = {
        {changed(vip, [](PriceInfo& p) { p.price1 = 3.0f; }), 1,
         L"The price information was updated successfully."},
        {changed(vip, [](PriceInfo& p) { p.name = L"VIP"; }), 1,
         L"The price information was updated successfully."},
        {changed(vip, [](PriceInfo& p) { p.pcGroup = L"Hall"; }), 0,
         L"This group setting has been used by [Hall]!"},
        {changed(vip, [](PriceInfo& p) { p.name = L"hall"; }), 0, L"Price name already exists!"},
        {changed(vip, [](PriceInfo& p) { p.id = 999; }), 0, L"Invalid price. Please select a price first."},
        {changed(vip, [](PriceInfo& p) { p.price4Position = L"5|"; }), 0,
         L"The hours of price 4 are invalid. Use hour numbers 0 to 167, each between two \"|\"."},
        {changed(defaultPrice, [](PriceInfo& p) { p.name = L"Standard"; }), 0,
         L"You cannot update the default price name."},
        {changed(defaultPrice, [](PriceInfo& p) { p.name = L"default"; }), 1,
         L"The price information was updated successfully."},
    };
    for (const auto& c : cases) {
        std::wstring message;
        EXPECT_EQ(g_localDB.PriceUpdate(c.price, message), c.result) << c.message;
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(Stored(L"Vip").name, L"VIP");
    // The first case stored 3.0, but the second wrote back the whole price as first read, with
    // 1.25. An update replaces the unchanged fields too, so a caller holding an old copy
    // overwrites newer values.
    EXPECT_FLOAT_EQ(Stored(L"Vip").price1, 1.25f); // the last change that was accepted set the name only
    EXPECT_EQ(Stored(L"Vip").pcGroup, L"VipRoom");
    // The lookup finds "default" under "Default", so names are matched without regard to case here
    // as well.
    EXPECT_EQ(Stored(L"Default").name, L"default");
}

TEST_F(PriceOperationsTest, DeleteRefusesTheDefaultPriceAndAnUnknownOne)
{
    ASSERT_EQ(Add(Plan(L"Vip", L"VipRoom", L"Member")), 1);
    // The order matters because the remaining counts build on each other: two refusals leave
    // Default and Vip, then "vip" removes Vip despite the different case.
    const struct {
        const wchar_t* name;
        int result;
        const wchar_t* message;
        int remaining;
    } cases[] = {
        {L"DEFAULT", 0, L"You cannot delete the default price!", 2},
        {L"nothing", 0, L"The price does not exist.", 2},
        {L"vip", 1, L"The price was deleted successfully!", 1},
    };
    for (const auto& c : cases) {
        std::wstring message;
        EXPECT_EQ(g_localDB.PriceDelete(c.name, message), c.result) << c.name;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(PriceCount(), c.remaining) << c.name;
    }
}

TEST(PriceTexts, PositionTextsHoldOnlySlotsBetweenBars)
{
    // An empty text and "||" both hold no slots and are valid. Otherwise the text must begin and
    // end with a bar, and a slot is plain digits from 0 to 167 without a leading zero, sign or
    // space. The last case is too large for a 32-bit int and must be refused, not wrapped into the
    // range.
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"", true},
        {L"|0|", true},
        {L"|0||1||167|", true},
        {L"|0|1|2|", true},
        {L"||", true},
        {L"|168|", false},
        {L"|-1|", false},
        {L"|07|", false},
        {L"0|", false},
        {L"|0", false},
        {L"|1 |", false},
        {L"|a|", false},
        {L"|1,2|", false},
        {L"|99999999999|", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidPositionText(c.text), c.valid) << c.text;
    }
    // Covers each slot once, including both ends of the range.
    EXPECT_TRUE(IsValidPositionText(WholeWeek()));
}

TEST(PriceTexts, DynamicPointsRiseAndCostNothingNegative)
{
    // Minutes start above 0 and must rise strictly, so 60 after 60 fails just as 30 after 60 does.
    // Money may be 0 and may end in a point, but exponents, "nan", signs and a second point are
    // refused. One bar after the last point is allowed, while a point without money is not.
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"", true},           {L"30,2.00|60,3.50", true},
        {L"60,1|", true},      {L"60,0", true},
        {L"60,1.", true},      {L"0,1", false},
        {L"60,1|60,2", false}, {L"60,1|30,2", false},
        {L"60,-1", false},     {L"60", false},
        {L"60,", false},       {L"60,,1", false},
        {L"60,1,2", false},    {L"60,1e3", false},
        {L"60,nan", false},    {L"-5,1", false},
        {L"060,1", false},     {L"60,1.2.3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDynamicText(c.text), c.valid) << c.text;
    }
}

} // namespace
