// The price tab: its stored texts worked out without windows, and the tab driven by control id
// against the built server program run in service mode on loopback, as an Admin and as a
// Cashier operator; what it stores is what the service then charges.
#include "console/prices/DlgChildPrice.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "billing/TariffOperations.h"
#include "console/pc/PcDialogTest.h"
#include "console/prices/DlgDyPriceTest.h"
#include "console/prices/PricePlanTexts.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"
#include "platform/ui/TreeView.h"
#include "records/CppSQLite3DB.h"
#include "records/PriceInfo.h"

namespace {

// Writes each slot between its own two bars, so neighbours meet in a double bar: Slots({5, 6})
// gives "|5||6|". An empty list gives an empty text.
std::wstring Slots(std::initializer_list<int> list)
{
    std::wstring text;
    for (const int slot : list)
        text += L"|" + std::to_wstring(slot) + L"|";
    return text;
}

// Lists slots 0 to kWeekSlots - 1 in ascending order, the exact text a plan stores for a price
// that holds the whole week. Tests compare it as a string, so order and bars both matter.
std::wstring WholeWeek()
{
    std::wstring text;
    for (int slot = 0; slot < kWeekSlots; ++slot)
        text += L"|" + std::to_wstring(slot) + L"|";
    return text;
}

// Checks the step from the grid's 168 values to the four stored texts and back. A slot number is
// the day's row times 24 plus the hour, so row 1 at 18:00 is 1 x 24 + 18 = 42.
TEST(PricePlanTexts, TheWeekGridsSlotsAreWrittenAscendingAndReadAsTheTariffChargesThem)
{
    WeekSlots week;
    week.fill(0);
    EXPECT_EQ(BuildPositionTexts(week), (PositionTexts{WholeWeek(), L"", L"", L""}));

    // Monday 18:00 to 21:59 with price #2; a value of no price goes to price #1.
    for (const int slot : {42, 43, 44, 45})
        week[static_cast<size_t>(slot)] = 1;
    // Slot 167 is the last of the week (6 x 24 + 23), and 3 is the index of price #4. The 7 put in
    // slot 0 is no price index at all.
    week[167] = 3;
    week[0] = 7;
    const PositionTexts painted = BuildPositionTexts(week);
    EXPECT_EQ(painted[1], L"|42||43||44||45|");
    EXPECT_EQ(painted[3], L"|167|");
    // Searching with both bars keeps slot 142 from passing for slot 42. The first six characters
    // then show that slot 0, whose value was 7, was written under price #1.
    EXPECT_EQ(painted[0].find(L"|42|"), std::wstring::npos);
    EXPECT_EQ(painted[0].substr(0, 6), L"|0||1|");
    // The 7 was stored as price #1, so it reads back as 0. The week is brought in line before the
    // round trip is compared.
    week[0] = 0;
    EXPECT_EQ(ReadPositionTexts(painted), week);

    // The seeded texts between single bars; a slot held twice is the first price's, as the
    // tariff charges it; a slot none holds is charged nothing and shows so.
    std::wstring seeded = L"|";
    // Here one bar parts two neighbours, "|0|1|2|", where the builder writes "|0||1||2|". The
    // reader has to take both forms.
    for (int slot = 0; slot < kWeekSlots; ++slot)
        seeded += std::to_wstring(slot) + L"|";
    WeekSlots first;
    first.fill(0);
    EXPECT_EQ(ReadPositionTexts({seeded, L"", L"", L""}), first);
    // Slot 5 stands in the first and second texts and goes to the first, index 0; slot 6 stands in
    // the second alone, index 1. "|007|" does not count as slot 7, which therefore stays at
    // kNoPrice.
    const WeekSlots mixed = ReadPositionTexts({L"|5|", Slots({5, 6}), L"", L"|007|"});
    EXPECT_EQ(mixed[5], 0);
    EXPECT_EQ(mixed[6], 1);
    EXPECT_EQ(mixed[7], kNoPrice);
}

// Covers the curve text in both directions and the two parsers behind the edits: ReadAmount for
// money and ReadCurveMinutes for the time of a curve point.
TEST(PricePlanTexts, CurveTextsAndTheNumbersTheEditsAccept)
{
    EXPECT_EQ(BuildDynamicText({{L"30", L"2.00"}, {L"60", L"3.00"}}), L"30,2.00|60,3.00");
    EXPECT_EQ(BuildDynamicText({}), L"");
    // In the second text empty pieces between commas and bars are skipped, the extra field 9 is
    // dropped, and "60" goes because it has no price. One complete point, 30 minutes for 2.00, is
    // left.
    const struct {
        const wchar_t* text;
        std::vector<CurveRow> rows;
    } curves[] = {
        {L"30,2.00|60,3.00", {{L"30", L"2.00"}, {L"60", L"3.00"}}},
        {L"||,,30,,,2.00,9|60|", {{L"30", L"2.00"}}},
        {L"", {}},
    };
    for (const auto& curve : curves)
        EXPECT_EQ(ReadDynamicText(curve.text), curve.rows) << platform::ToUtf8(curve.text);

    // An amount is digits with at most one point, and blanks around it are allowed; signs and
    // exponents are refused. Minutes must also be whole and from 1 to 100000, so "0" is an amount
    // but no time, and "100001" is one above the limit.
    const struct {
        const wchar_t* text;
        std::optional<float> amount;
        std::optional<int> minutes;
    } numbers[] = {
        {L"0.75", 0.75f, std::nullopt},
        {L" 12 ", 12.0f, 12},
        {L"100000", 100000.0f, 100000},
        {L"100001", 100001.0f, std::nullopt},
        {L"0", 0.0f, std::nullopt},
        {L"-1", std::nullopt, std::nullopt},
        {L"abc", std::nullopt, std::nullopt},
        {L"1e5", std::nullopt, std::nullopt},
        {L"", std::nullopt, std::nullopt},
        {L".", std::nullopt, std::nullopt},
        {L"1.2.3", std::nullopt, std::nullopt},
    };
    for (const auto& number : numbers) {
        SCOPED_TRACE(platform::ToUtf8(number.text));
        EXPECT_EQ(ReadAmount(number.text), number.amount);
        EXPECT_EQ(ReadCurveMinutes(number.text), number.minutes);
    }
}

// Fixture with three PC groups and two plans: Alpha for Hall and Beta for Back. Lounge is left
// without a plan of its own so that NewPlan can take it and SessionCost can charge by the plan a
// test has just saved.
class PriceTab : public PcDialogTest {
protected:
    void SetUp() override
    {
        PcDialogTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this check the calls below would run with no service behind them.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::wstring message;
        for (const wchar_t* group : {L"Hall", L"Back", L"Lounge"})
            ASSERT_EQ(g_remoteDB.PcGroupAddNew(group, L"", message), 1) << platform::ToUtf8(message);
        // One plan per pair of groups.
        for (const auto& [name, group] : {std::pair{L"Alpha", L"Hall"}, std::pair{L"Beta", L"Back"}}) {
            // Price #1 holds the whole week and the other three hold no slot, but they still get
            // an amount above 0. The tab refuses to save a plan when one of its four prices is 0,
            // even one that no slot uses.
            PriceInfo price;
            price.name = name;
            price.pcGroup = group;
            price.price1 = 1.0f;
            price.price2 = price.price3 = price.price4 = 2.0f;
            price.price1Position = WholeWeek();
            ASSERT_EQ(g_remoteDB.PriceAddNew(price, message), 1) << platform::ToUtf8(message);
        }
    }
    // Reads the plan back from the service rather than from the tab. The call also returns 1 when
    // no plan has the name, and then leaves the id at -1, so a test of absence must look at the
    // id.
    static PriceInfo Stored(const std::wstring& name)
    {
        PriceInfo price;
        EXPECT_EQ(g_remoteDB.PriceGetListByName(name, price), 1);
        return price;
    }
    // Returns the names of the tree's root items in the order shown, so comparisons check the
    // order as well as the set.
    static std::vector<std::wstring> Plans(CDlgChildPrice& tab)
    {
        auto& tree = tab.Control<ui::TreeView>(CDlgChildPrice::kTree);
        std::vector<std::wstring> names;
        for (const ui::TreeItem item : tree.GetRootItems())
            names.push_back(tree.GetItemText(item));
        return names;
    }
    // Selecting an item runs the tab's own change of plan, which asks about unsaved edits. A test
    // that has such edits must queue its answers before calling this. A name that is not in the
    // tree selects nothing.
    static void Choose(CDlgChildPrice& tab, const std::wstring& name)
    {
        auto& tree = tab.Control<ui::TreeView>(CDlgChildPrice::kTree);
        for (const ui::TreeItem item : tree.GetRootItems()) {
            if (tree.GetItemText(item) == name)
                tree.SelectItem(item);
        }
    }
    // Drags over the week grid's cells from one to the other and picks the price from the menu.
    static void Paint(CDlgChildPrice& tab, ui::Point fromCell, ui::Point toCell, int price)
    {
        // Cells are addressed as 23 pixel squares and hit near their middle: column 18 lies at 18
        // x 23 + 11 = 425. The x of a cell is the hour, the y the day, and price counts from 0, so
        // 1 paints price #2.
        auto& grid = tab.Control<ui::Grid>(CDlgChildPrice::kWeekGrid);
        // The menu choice is queued before the drag because the menu opens while the drag is being
        // handled.
        ui::seam::ChooseNextPopupCommand(CDlgChildPrice::kFirstPaintCommand + static_cast<unsigned>(price));
        ui::seam::DragFromTo(grid, fromCell.x * 23 + 11, fromCell.y * 23 + 11, toCell.x * 23 + 11,
                             toCell.y * 23 + 11);
    }
    // A new plan for the PC group no plan has yet.
    static void NewPlan(CDlgChildPrice& tab, const std::wstring& name)
    {
        ui::seam::Click(tab, CDlgChildPrice::kNew);
        ui::seam::TypeInto(tab, CDlgChildPrice::kName, name);
        ui::seam::ChooseItem(
            tab, CDlgChildPrice::kPcGroup,
            tab.Control<ui::ComboBox>(CDlgChildPrice::kPcGroup).FindStringExact(-1, L"Lounge"));
    }
    // An open-time session of a PC of the group "Lounge", started so many minutes ago: what the
    // service charges for it now.
    std::wstring SessionCost(int host, int minutes)
    {
        // Each call adds another PC, so a test that calls this repeatedly passes a new host number
        // each time.
        const int pc = AddPc(host);
        EXPECT_EQ(g_remoteDB.PcUpdateGroup(pc, L"Lounge"), 1);
        StartOpenTime(pc);
        // The age is given in seconds: 7 minutes become 420.
        AgeSession(pc, minutes * 60);
        // Formatted like the cost column of the price test dialog, so that the two can be compared
        // as strings.
        return platform::Format(L"%.2f$", PcGetCost(g_remoteDB, pc, 0, 0));
    }
};

// Follows one plan from the edits and the painted grid through Save to the stored record, and at
// last to the cost of a real session.
TEST_F(PriceTab, APlanPaintedInTheGridAndSavedIsWhatTheServiceCharges)
{
    CDlgChildPrice tab;
    Open(tab);
    EXPECT_EQ(Plans(tab), (std::vector<std::wstring>{L"Default", L"Alpha", L"Beta"}));
    EXPECT_EQ(Text(tab, CDlgChildPrice::kName), L"Default");
    EXPECT_FALSE(tab.PriceChanged());

    NewPlan(tab, L"Evening");
    // A new plan has the id -1 until it is saved. Below, the tab must have taken over the id the
    // service gave it.
    EXPECT_EQ(tab.CurrentPriceId(), -1);
    EXPECT_EQ(Text(tab, CDlgChildPrice::kRound), L"0.10");
    ui::seam::TypeInto(tab, CDlgChildPrice::kPrice1, L"1.20");
    ui::seam::TypeInto(tab, CDlgChildPrice::kPrice2, L"3.00");
    Paint(tab, {18, 1}, {21, 1}, 1); // Monday 18:00 to 21:59
    // Save reports its result in a message box, so the answer has to be waiting before the click.
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(tab, CDlgChildPrice::kSave);
    EXPECT_FALSE(tab.PriceChanged());
    PriceInfo stored = Stored(L"Evening");
    EXPECT_EQ(tab.CurrentPriceId(), stored.id);
    EXPECT_EQ(stored.price2Position, L"|42||43||44||45|");
    EXPECT_EQ(stored.price1Position.find(L"|43|"), std::wstring::npos);
    // Reads the stored texts back the way the tab does. Only the first two are passed, since
    // nothing was painted with price #3 or #4.
    EXPECT_EQ(ReadPositionTexts({stored.price1Position, stored.price2Position, L"", L""}), tab.ShownSlots());
    EXPECT_FLOAT_EQ(stored.price1, 1.2f);
    ui::seam::SaveScreenshot(tab, "console-price-tab");

    // The whole week at price #2: an hour costs that, whenever it is.
    Paint(tab, {0, 0}, {23, 6}, 1);
    // Painting alone counts as a change, without a key typed in an edit.
    EXPECT_TRUE(tab.PriceChanged());
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(tab, CDlgChildPrice::kSave);
    stored = Stored(L"Evening");
    // Price #1 has lost its last slot, so its text is empty and the second text holds all 168.
    // With one price for the whole week the cost below does not depend on the day or hour the test
    // runs.
    EXPECT_EQ(stored.price1Position, L"");
    EXPECT_EQ(stored.price2Position, WholeWeek());
    EXPECT_EQ(SessionCost(30, 60), L"3.00$");
    tab.DestroyWindow();
}

// Builds a curve point by point, saves it, and then compares the cost column of the test dialog
// with what the service charges sessions of the same length.
TEST_F(PriceTab, ACurveIsKeptSortedRefusesBadPointsAndCostsWhatTheTestDialogShows)
{
    CDlgChildPrice tab;
    Open(tab);
    NewPlan(tab, L"Curve");
    // Switching to the dynamic mode turns the fixed price edits off and the curve's controls on.
    ui::seam::Click(tab, CDlgChildPrice::kDynamic);
    EXPECT_FALSE(Enabled(tab, CDlgChildPrice::kPrice1));
    EXPECT_TRUE(Enabled(tab, CDlgChildPrice::kAddPoint));
    const auto addPoint = [&](const wchar_t* time, const wchar_t* cost) {
        ui::seam::TypeInto(tab, CDlgChildPrice::kTime, time);
        ui::seam::TypeInto(tab, CDlgChildPrice::kCost, cost);
        ui::seam::Click(tab, CDlgChildPrice::kAddPoint);
    };
    // The later point goes in first, so the order checked below comes from the tab's sorting and
    // not from the order of entry.
    addPoint(L"60", L"3.00");
    addPoint(L"30", L"2.00");
    EXPECT_EQ(tab.CurveRows(), (std::vector<CurveRow>{{L"30", L"2.00"}, {L"60", L"3.00"}}));

    // A point that would make sessions free or cut the curve short is refused.
    const struct {
        const wchar_t* time;
        const wchar_t* cost;
        const wchar_t* message;
    } refused[] = {
        {L"", L"1.00", L"Time cannot be empty!"},
        {L"45", L"", L"Price cannot be empty!"},
        {L"0", L"1.00", L"Time must be whole minutes from 1 to 100000!"},
        {L"abc", L"1.00", L"Time must be whole minutes from 1 to 100000!"},
        {L"100001", L"1.00", L"Time must be whole minutes from 1 to 100000!"},
        {L"45", L"0", L"Price cannot be 0!"},
        {L"45", L"x", L"Price cannot be 0!"},
        {L"30", L"5.00", L"Item already exists!"},
    };
    // Each bad point must bring up its own message. The last one has a valid price, but 30 minutes
    // is already in the curve, and a time may stand there once only.
    for (const auto& point : refused) {
        SCOPED_TRACE(platform::ToUtf8(std::wstring(point.time) + L"/" + point.cost));
        ui::seam::TypeInto(tab, CDlgChildPrice::kTime, point.time);
        ui::seam::TypeInto(tab, CDlgChildPrice::kCost, point.cost);
        EXPECT_EQ(ClickExpectingBox(tab, CDlgChildPrice::kAddPoint), point.message);
    }
    EXPECT_EQ(tab.CurveRows().size(), 2U);
    // A cost above the cap becomes the cap as it is typed.
    ui::seam::TypeInto(tab, CDlgChildPrice::kCost, L"100000");
    // 99999 is the cap, so 100000 is the first whole number above it.
    EXPECT_EQ(Text(tab, CDlgChildPrice::kCost), L"99999");

    ui::seam::TypeInto(tab, CDlgChildPrice::kRound, L"0.10");
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(tab, CDlgChildPrice::kSave);
    EXPECT_EQ(Stored(L"Curve").dynamicPrice, L"30,2.00|60,3.00");
    EXPECT_EQ(Stored(L"Curve").dynamicEnable, 1);

    std::vector<std::wstring> shown;
    // The test dialog is modal: the click on kTest does not return until the dialog ends. The
    // callback is therefore queued first; it copies the cost column and closes the dialog. If the
    // dialog is not found, shown stays empty and the size check fails.
    ui::seam::RunSoon([&] {
        if (auto* test = dynamic_cast<CDlgDyPriceTest*>(ui::seam::FindDialog(CDlgDyPriceTest::kTemplateId))) {
            auto& rows = test->Control<ui::ListView>(CDlgDyPriceTest::kRows);
            for (int row = 0; row < rows.GetItemCount(); ++row)
                shown.push_back(rows.GetItemText(row, static_cast<int>(CDlgDyPriceTest::Column::Cost)));
            test->EndDialog(ui::IDOK);
        }
    });
    ui::seam::Click(tab, CDlgChildPrice::kTest);
    ASSERT_EQ(shown.size(), 91U); // 0 to 59 minutes, then 31 more
    int host = 30;
    // 7 and 29 lie before the first point, 45 between the two and 75 after the last, where the
    // last slope goes on. Before rounding, 45 minutes cost 2.00 + 15 x 1.00 / 30 = 2.50 and 75
    // minutes 3.00 + 0.50 = 3.50.
    for (const int minutes : {7, 29, 45, 75}) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(shown[static_cast<size_t>(minutes)], SessionCost(host++, minutes));
    }
    tab.DestroyWindow();
}

// Goes through the ways to leave a changed plan: choosing another one with No, with Yes when the
// save fails, leaving the tab, and Reset.
TEST_F(PriceTab, EditsAreTrackedAskedAboutAndSurviveASaveThatFails)
{
    CDlgChildPrice tab;
    Open(tab);
    Choose(tab, L"Alpha");
    const int alpha = tab.CurrentPriceId();
    EXPECT_EQ(Text(tab, CDlgChildPrice::kPrice1), L"1.00");
    EXPECT_FALSE(tab.PriceChanged());
    ui::seam::TypeInto(tab, CDlgChildPrice::kPrice1, L"1.5");
    EXPECT_TRUE(tab.PriceChanged());

    // Another plan: asked once; No drops the edits.
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDNO);
    Choose(tab, L"Beta");
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to save the changed settings?");
    EXPECT_EQ(Text(tab, CDlgChildPrice::kName), L"Beta");
    EXPECT_FALSE(tab.PriceChanged());
    EXPECT_FLOAT_EQ(Stored(L"Alpha").price1, 1.0f);

    // Yes with a save that fails keeps Alpha shown with its edits.
    Choose(tab, L"Alpha");
    // No slot of Alpha uses price #3, yet a 0 in it makes the save fail.
    ui::seam::TypeInto(tab, CDlgChildPrice::kPrice3, L"0");
    // Two boxes follow each other and the answers are used in order: Yes to the question about
    // saving, then OK to the refusal of the price.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    Choose(tab, L"Beta");
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Price cannot be 0!");
    EXPECT_EQ(tab.CurrentPriceId(), alpha);
    EXPECT_EQ(Text(tab, CDlgChildPrice::kName), L"Alpha");
    EXPECT_EQ(Text(tab, CDlgChildPrice::kPrice3), L"0");
    EXPECT_TRUE(tab.PriceChanged());
    auto& tree = tab.Control<ui::TreeView>(CDlgChildPrice::kTree);
    // The selection has to go back to Alpha as well, or the tree would point at Beta while the
    // edits belong to Alpha.
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), L"Alpha");
    // Leaving the tab asks too, and the failed save keeps the tab.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    EXPECT_FALSE(tab.Leave());

    // Price texts: a cap as typed, and anything but an amount above 0 in either mode.
    ui::seam::TypeInto(tab, CDlgChildPrice::kPrice2, L"100000");
    EXPECT_EQ(Text(tab, CDlgChildPrice::kPrice2), L"99999");
    for (const bool dynamic : {false, true}) {
        // Reset brings back the stored values, so each round starts from the same unchanged plan,
        // without the bad text of the round before.
        ui::seam::Click(tab, CDlgChildPrice::kReset);
        EXPECT_FALSE(tab.PriceChanged());
        if (dynamic) {
            // Typed before the switch, because the dynamic mode disables the fixed price edits.
            // The save still checks them in that mode.
            ui::seam::TypeInto(tab, CDlgChildPrice::kPrice4, L"abc");
            ui::seam::Click(tab, CDlgChildPrice::kDynamic);
        } else {
            ui::seam::TypeInto(tab, CDlgChildPrice::kPrice4, L"-2");
        }
        EXPECT_EQ(ClickExpectingBox(tab, CDlgChildPrice::kSave), L"Price cannot be 0!");
    }
    ui::seam::Click(tab, CDlgChildPrice::kReset);
    // 0.001 is above 0 but below the smallest unit of 0.01. The stored plan keeps its 0.1.
    ui::seam::TypeInto(tab, CDlgChildPrice::kRound, L"0.001");
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildPrice::kSave),
              L"The rounding unit must be 0 or from 0.01 to 99999!");
    EXPECT_FLOAT_EQ(Stored(L"Alpha").round, 0.1f);
    tab.DestroyWindow();
}

// The name edit is set to that of another plan, so a deletion by the typed text would take Beta
// instead of Alpha.
TEST_F(PriceTab, DeleteRemovesThePlanShownWhateverTheNameEditHolds)
{
    CDlgChildPrice tab;
    Open(tab);
    Choose(tab, L"Alpha");
    ui::seam::TypeInto(tab, CDlgChildPrice::kName, L"Beta");
    EXPECT_EQ(ClickExpectingBox(tab, CDlgChildPrice::kDelete, ui::IDNO),
              L"Are you sure to delete this price?");
    EXPECT_EQ(Plans(tab), (std::vector<std::wstring>{L"Default", L"Alpha", L"Beta"}));
    // Yes answers the question and OK the box that follows it.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(tab, CDlgChildPrice::kDelete);
    EXPECT_EQ(Plans(tab), (std::vector<std::wstring>{L"Default", L"Beta"}));
    PriceInfo gone;
    // The lookup itself succeeds with 1; the id of -1 is what tells that Alpha is gone.
    EXPECT_EQ(g_remoteDB.PriceGetListByName(L"Alpha", gone), 1);
    EXPECT_EQ(gone.id, -1);
    tab.DestroyWindow();
}

// Writes texts into the database that the tab would not store itself: slot 0 under two prices,
// slot 1 under the second, the rest under none, and a PC group that does not exist.
TEST_F(PriceTab, StoredTextsFromElsewhereShowWhatTheTariffChargesAndKeepTheirGroup)
{
    {
        // The inner block ends this database object before the tab opens and reads the plans
        // through the service.
        FolderDatabase database = Database();
        database.Db().Execute(
            L"UPDATE table_price SET price_price1_position = '|0|', "
            L"price_price2_position = '|0||1|', price_pc_group = 'Gone' WHERE price_name = 'Alpha'");
    }
    CDlgChildPrice tab;
    Open(tab);
    // Beta is shown first, so Alpha has to replace a full week and a real group. Anything left
    // over from Beta would show up in the checks below.
    Choose(tab, L"Beta");
    Choose(tab, L"Alpha");
    const WeekSlots shown = tab.ShownSlots();
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(shown[2], kNoPrice);
    EXPECT_EQ(tab.Control<ui::Grid>(CDlgChildPrice::kWeekGrid).GetCell(0, 2).text, L"-");
    // The combo box shows the stored name although no such group exists, and the save below must
    // write it back unchanged.
    EXPECT_EQ(tab.Control<ui::ComboBox>(CDlgChildPrice::kPcGroup).GetWindowText(), L"Gone");
    ui::seam::SaveScreenshot(tab, "console-price-tab-uncovered");
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(tab, CDlgChildPrice::kSave);
    const PriceInfo stored = Stored(L"Alpha");
    EXPECT_EQ(stored.pcGroup, L"Gone");
    // Saved, every slot has a price: the ones of no price take price #1.
    EXPECT_EQ(stored.price2Position, L"|1|");
    // Slot 0, held by both prices before, is now written under price #1 alone. Slot 1 is missing
    // here because price #2 has it.
    EXPECT_EQ(stored.price1Position.substr(0, 9), L"|0||2||3|");
    tab.DestroyWindow();
}

// Opens the tab twice, first as the Admin and then as a Cashier, and checks which controls each
// may use.
TEST_F(PriceTab, OnlyAnAdminChangesPlansAndTheDefaultPlanKeepsItsNameAndGroups)
{
    {
        CDlgChildPrice tab;
        Open(tab);
        EXPECT_EQ(Text(tab, CDlgChildPrice::kName), L"Default");
        // The default plan locks its name and both groups even for an Admin, while its prices stay
        // open to change. Choosing Alpha must unlock the name and the PC group again.
        for (const int id : {CDlgChildPrice::kName, CDlgChildPrice::kPcGroup, CDlgChildPrice::kMemberGroup})
            EXPECT_FALSE(Enabled(tab, id)) << id;
        EXPECT_TRUE(Enabled(tab, CDlgChildPrice::kPrice1));
        Choose(tab, L"Alpha");
        EXPECT_TRUE(Enabled(tab, CDlgChildPrice::kName));
        EXPECT_TRUE(Enabled(tab, CDlgChildPrice::kPcGroup));
        tab.DestroyWindow();
    }
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberAddNew(L"kate", L"", 1, L"3001/01/01", L"", L"", L"", L"", L"", 0.0f,
                                      L"Cashier", L"", message),
              1);
    // The member is added first and given the password in a second call; the login below needs
    // both.
    ASSERT_EQ(g_remoteDB.MemberChangePassword(L"kate", L"", L"till", 1, message), 1);
    LogIn(L"kate", L"till");
    CDlgChildPrice tab;
    Open(tab);
    Choose(tab, L"Alpha");
    EXPECT_EQ(Text(tab, CDlgChildPrice::kName), L"Alpha");
    // A Cashier can still choose plans and read them, but no control that edits, adds, saves or
    // deletes is enabled. The price test stays open because it stores nothing.
    for (const int id : {CDlgChildPrice::kNew, CDlgChildPrice::kSave, CDlgChildPrice::kDelete,
                         CDlgChildPrice::kReset, CDlgChildPrice::kName, CDlgChildPrice::kRound,
                         CDlgChildPrice::kPrice1, CDlgChildPrice::kPrice4, CDlgChildPrice::kPcGroup,
                         CDlgChildPrice::kMemberGroup, CDlgChildPrice::kFixed, CDlgChildPrice::kDynamic,
                         CDlgChildPrice::kWeekGrid, CDlgChildPrice::kAddPoint, CDlgChildPrice::kTime})
        EXPECT_FALSE(Enabled(tab, id)) << id;
    EXPECT_TRUE(Enabled(tab, CDlgChildPrice::kTest));
    tab.DestroyWindow();
}

} // namespace
