// The PC tab's rules without windows: which command may run for which selection, the status a
// translated status text stands for, the quick buttons' values and the limits read from the
// buttons and edits.
#include "console/pc/PcMenuCommands.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/pc/DlgChildPC.h"
#include "framework/Translation.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

namespace {

// Selections the rules tell apart.
PcSelection None()
{
    return {};
}
// Members left out keep the defaults of PcSelection, so a case that turns on the console's own
// address or on a logged-in account spells its selection out instead of calling this.
PcSelection One(int status, bool admin = false)
{
    return {.count = 1, .status = status, .admin = admin};
}
// Two PCs stand for any larger number, and no status is given: a case built with this shows what a
// rule allows when it cannot go by one PC's status.
PcSelection Several(bool admin = false)
{
    return {.count = 2, .admin = admin};
}

// One row of the rule table. The text in what reaches the failure output through SCOPED_TRACE, so
// a broken rule is found by its words and not by an index.
struct RuleCase {
    const char* what;
    unsigned id;
    PcSelection selection;
    bool enabled;
};

// Rules fall into two families once several PCs are selected. Starting postpaid, checking out,
// bonus time and deleting stay enabled, as the command itself sorts out unsuitable PCs; moving,
// member sessions, processes and top-up need exactly one PC. A rule that changes family needs its
// "several" row changed with it.
TEST(PcMenuRules, EachCommandRunsOnlyForTheSelectionsItsRuleAllows)
{
    // Quick button ids alternate between minutes and money, starting with minutes, so an offset of
    // 3 is the second money button. The cases below also take the last id, which keeps both the
    // inside and the end of the id range covered.
    const int quick = CDlgChildPC::kFirstQuickButton + 3;
    // The own-address rows differ on purpose: shutdown is refused when the single selected PC is
    // the console's own, reboot is allowed when the own PC is merely the first of two, and the
    // remote monitor is refused in that same situation.
    const std::vector<RuleCase> cases = {
        {"postpaid, nothing selected", kStartPostpaid, None(), true},
        {"postpaid, a free PC", kStartPostpaid, One(1), true},
        {"postpaid, an offline PC", kStartPrepaid, One(0), true},
        {"postpaid, a PC in session", kStartPostpaid, One(2), false},
        {"postpaid, several", kStartPrepaid, Several(), true},
        {"free session, cashier", kStartFree, One(1), false},
        {"free session, admin", kStartFree, One(1, true), true},
        {"free session, admin, PC in session", kStartFree, One(6, true), false},
        {"free session, admin, several", kStartFree, Several(true), true},
        {"member session, free PC", kStartMember, One(1), true},
        {"member session, several", kStartMember, Several(), false},
        {"member session, PC in session", kStartMember, One(5), false},
        {"check out, session", kCheckOut, One(3), true},
        {"check out, free", kCheckOut, One(1), false},
        {"check out, several", kCheckOut, Several(), true},
        {"bonus, open time", kBonusTime, One(5), true},
        {"bonus, maintenance", kBonusTime, One(4), false},
        {"bonus, free session", kBonusTime, One(8), false},
        {"bonus, several", kBonusTime, Several(), true},
        {"move, member session", kMoveClient, One(2), true},
        {"move, free session", kMoveClient, One(8), false},
        {"move, several", kMoveClient, Several(), false},
        {"shutdown, one PC", kShutdown, One(1), true},
        {"shutdown, nothing", kShutdown, None(), false},
        {"shutdown, this PC", kShutdown, {.count = 1, .status = 1, .ownAddress = true, .firstOwnAddress = true},
         false},
        {"reboot, this PC first of several", kReboot, {.count = 2, .firstOwnAddress = true}, true},
        {"wake, several", kWakeOnLan, Several(), true},
        {"logoff, one", kLogoff, One(2), true},
        {"remote control, one", kRemoteControl, One(2), true},
        {"remote monitor, this PC first", kRemoteMonitor, {.count = 2, .firstOwnAddress = true}, false},
        {"remote monitor, nothing", kRemoteMonitor, None(), false},
        {"delete, free", kDeletePcs, One(0), true},
        {"delete, in session", kDeletePcs, One(7), false},
        {"delete, several", kDeletePcs, Several(), true},
        {"delete, nothing", kDeletePcs, None(), false},
        {"orders, one", kOrders, One(2), true},
        {"processes, several", kShowProcesses, Several(), false},
        {"admin session, admin, available", kStartAdmin, One(1, true), true},
        {"admin session, admin, offline", kStartAdmin, One(0, true), false},
        {"exit client, cashier", kExitClient, One(1), false},
        {"update client, admin, in session", kUpdateClient, One(2, true), true},
        {"update client, admin, offline", kUpdateClient, One(0, true), false},
        {"update client, cashier", kUpdateClient, One(2), false},
        {"group item, admin", kFirstGroupItem + 9, Several(true), true},
        {"group item, cashier", kFirstGroupItem, One(1), false},
        {"manage groups, cashier", CDlgChildPC::kManageGroups, None(), false},
        {"top-up, member logged in", CDlgChildPC::kTopUp, {.count = 1, .status = 2, .accountEmpty = false}, true},
        {"top-up, no account", CDlgChildPC::kTopUp, One(5), false},
        {"top-up, several", CDlgChildPC::kTopUp, {.count = 2, .accountEmpty = false}, false},
        {"quick button, time limit runs", quick, One(6), true},
        {"quick button, checkout", quick, One(3), false},
        {"quick button, open time", CDlgChildPC::kAddMinutes, One(5), false},
        {"quick button, several", CDlgChildPC::kAddMoney, Several(), true},
        {"quick button, nothing", CDlgChildPC::kLastQuickButton, None(), false},
        {"show log area", kShowLogArea, None(), true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT lets the loop run on after a mismatch, so one run lists every rule that differs.
        EXPECT_EQ(IsPcCommandEnabled(c.id, c.selection), c.enabled);
    }
}

TEST(PcMenuRules, LimitedSessionsGoToPcsWithoutAnotherKindOfSession)
{
    // The index is the status: 0, 1, 6 and 7 take a limited session, 2 to 5 and 8 do not. A free
    // PC can start one and a PC whose limit already runs can be extended, while a member session
    // (2) or a free session (8) must not turn into one.
    const std::vector<bool> takes = {true, true, false, false, false, false, true, true, false};
    for (int status = 0; status < static_cast<int>(takes.size()); ++status) {
        SCOPED_TRACE(status);
        EXPECT_EQ(TakesLimitedSession(status), takes[static_cast<size_t>(status)]);
    }
}

TEST(PcMenuRules, StatusTextsAreReadInTheOperatorsLanguage)
{
    // The program runs from a folder whose German file translates two of the status texts.
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vantrel-pc-rules-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Language");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the language is read.
    std::ofstream(folder / "Language" / "Language.xml")
        << "<root><LANG ITEM=\"DEU\" VALUE=\"Deutsch\" URL=\"lang/deu.ini\"/></root>";
    // Only two texts are translated; the others have no entry and show what happens to a text the
    // language file does not know.
    std::ofstream(folder / "Language" / "deu.ini") << "[Language]\nAvailable=Frei\nTime Limit=Zeitlimit\n";
    // The path has to be set before the language code, because the language files are looked for
    // relative to the program. The file Vantrel itself need not exist.
    platform::OverrideExecutablePath((folder / "Vantrel").wstring());
    ASSERT_TRUE(SetLanguageCode(L"DEU"));
    // The comparison runs from the shown text back to the number: the translation of "Available"
    // is "Frei", which matches the cell and gives 1.
    EXPECT_EQ(StatusFromText(L"Frei"), 1);
    EXPECT_EQ(StatusFromText(L"Zeitlimit"), 6);
    // Untranslated texts compare with themselves.
    EXPECT_EQ(StatusFromText(L"Member Session"), 2);
    EXPECT_EQ(StatusFromText(L"Free Session"), 8);
    // With "Available" translated to "Frei", the English word no longer matches. "frei" shows that
    // case counts, and 0 is the answer for an unknown or empty text as well as for "Offline", so a
    // caller cannot tell these apart.
    for (const wchar_t* other : {L"Available", L"Offline", L"", L"frei"}) {
        SCOPED_TRACE(platform::ToUtf8(other));
        EXPECT_EQ(StatusFromText(other), 0);
    }
    platform::OverrideExecutablePath(L"");
    fs::remove_all(folder);
}

TEST(PcMenuRules, QuickButtonsTakeTheFirstSixValuesWithoutEmptyParts)
{
    using Values = std::vector<std::wstring>;
    EXPECT_EQ(QuickButtonValues(L"30,,60,90"), (Values{L"30", L"60", L"90"}));
    // The empty part before the first comma takes up none of the six places: 1 to 6 are kept and
    // only 7 is cut off. Empty parts must be dropped before counting, or this would end at 5.
    EXPECT_EQ(QuickButtonValues(L",1,2,3,4,5,6,7"), (Values{L"1", L"2", L"3", L"4", L"5", L"6"}));
    EXPECT_TRUE(QuickButtonValues(L"").empty());
    EXPECT_TRUE(QuickButtonValues(L",,").empty());
}

TEST(PcMenuRules, LimitsAreTheLeadingNumberAboveZeroAndWithinRange)
{
    // An empty optional stands for a text that gives no limit; it compares equal only to another
    // empty optional, so a wrongly returned 0 would fail the case.
    struct MinutesCase {
        const wchar_t* text;
        std::optional<int> minutes;
    };
    // The upper bound is where minutes turned into seconds still fit a 32-bit int: 35791394 * 60 =
    // 2147483640 is below 2147483647, while 35791395 * 60 = 2147483700 is above it. 99999999999
    // does not even fit an int as minutes.
    for (const MinutesCase& c : std::vector<MinutesCase>{{L"60 Min", 60},
                                                          {L" 15", 15},
                                                          {L"90Min", 90},
                                                          {L"0 Min", std::nullopt},
                                                          {L"-5 Min", std::nullopt},
                                                          {L"Min", std::nullopt},
                                                          {L"", std::nullopt},
                                                          {L"99999999999", std::nullopt},
                                                          {L"35791395", std::nullopt},
                                                          {L"35791394", 35791394}}) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        EXPECT_EQ(LimitMinutes(c.text), c.minutes);
    }
    struct MoneyCase {
        const wchar_t* text;
        std::optional<float> money;
    };
    // The number must lead the text, so "$5" gives nothing while "10 €" gives 10. The accepted
    // amounts 5, 2.5 and 10 are exact in binary, which is why they can be compared without a
    // tolerance.
    for (const MoneyCase& c : std::vector<MoneyCase>{{L"5.00 $", 5.0f},
                                                      {L"2.5", 2.5f},
                                                      {L"10 €", 10.0f},
                                                      {L"0.00 $", std::nullopt},
                                                      {L"-3 $", std::nullopt},
                                                      {L"$5", std::nullopt},
                                                      {L"1000001", std::nullopt}}) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        EXPECT_EQ(LimitMoney(c.text), c.money);
    }
}

} // namespace
