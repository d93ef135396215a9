// Translating live windows: switching the language of an open dialog and its menu and back, a
// window shown in one language put into another, tips for two-line texts, broken language files,
// translated message boxes.
#include <QMenuBar>

#include <gtest/gtest.h>

#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "framework_ui/support/LanguageProgramFolder.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TestSeam.h"

namespace {

// Template id of the dialog that the fixture and the broken-file test both open.
constexpr int kDemo = 9000;
// English text of control 1000. A round trip through German must bring it back letter for letter.
const std::wstring kLongLabel = L"A label that is much too long to fit in its box";

// Gives each test a language folder and an open dialog, already holding content that translation
// has no business changing. The tests then switch languages and compare what the controls, the
// menu and the Qt menu bar show.
class WindowTranslationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(demo_.Create());
        // The tests take English as their starting point, so a language left over from elsewhere
        // must stop them here.
        ASSERT_EQ(GetLanguageCode(), L"ENU");
        demo_.GetDlgItem(1020)->SetWindowText(L"typed by the user");
        // The same word is the caption of button 2, which becomes "Abbrechen". As a combo box
        // entry it must stay, which shows that translation does not reach into a box's entries.
        demo_.Item<ui::ComboBox>(1030)->AddString(L"Cancel");
    }
    std::wstring text(int id) const { return demo_.GetDlgItem(id)->GetWindowText(); }
    // Reads the titles from the Qt bar itself, not from the menu object. Without a bar the list is
    // empty, and value(0) in expectTexts then yields an empty string instead of reading out of
    // range.
    QStringList menuBar() const
    {
        QStringList titles;
        if (auto* bar = demo_.Widget()->findChild<QMenuBar*>())
            for (QAction* action : bar->actions())
                titles << action->text();
        return titles;
    }
    // The dialog's texts that translation may change, and those it must leave.
    void expectTexts(const std::wstring& caption, const std::wstring& cancel, const std::wstring& label,
                     const std::wstring& file, const std::wstring& about)
    {
        EXPECT_EQ(demo_.GetWindowText(), caption);
        EXPECT_EQ(text(2), cancel);
        EXPECT_EQ(text(1000), label);
        EXPECT_EQ(demo_.GetMenu()->GetItemText(0), file);
        EXPECT_EQ(menuBar().value(0).toStdWString(), file); // the bar was set again
        // This item lies two submenus deep, so it changes only if translation descends through
        // nested menus.
        EXPECT_EQ(demo_.GetMenu()->GetSubMenu(1)->GetSubMenu(1)->GetItemText(0), about);
        EXPECT_EQ(text(1020), L"typed by the user");
        EXPECT_EQ(demo_.Item<ui::ComboBox>(1030)->GetLBText(0), L"Cancel");
    }

    // Must stay above demo_: members are built in this order and destroyed in reverse, so the
    // folder is there for the dialog's whole life.
    LanguageProgramFolder folder_;
    ui::Dialog demo_{kDemo};
};

// Takes one dialog through English, German and English again, with the same places checked after
// each step.
TEST_F(WindowTranslationTest, SwitchingRetranslatesAnOpenDialogAndItsMenuAndBack)
{
    TranslateWindow(demo_); // English: nothing changes
    expectTexts(L"Demo", L"Cancel", kLongLabel, L"&File", L"About");
    // The text read back just above is still the full label, so the ellipsis concerns only how it
    // is drawn.
    EXPECT_TRUE(demo_.GetDlgItem(1000)->GetStyle() & ui::SS_ENDELLIPSIS);

    SelectLanguage(demo_, L"Deutsch");
    // Without a tip the label keeps both German lines. The test with a ToolTip expects only the
    // first.
    expectTexts(L"Vorführung", L"Abbrechen", L"Eine Beschriftung\nin zwei Zeilen", L"&Datei", L"Über");
    EXPECT_EQ(text(1010), L"&Prüfen");
    EXPECT_EQ(text(1), L"OK"); // not in the file
    // SelectLanguage is given the name shown to users, but what is stored is the three-letter
    // code.
    EXPECT_EQ(GetLanguageCode(), L"DEU");

    // From German back to English through the English keys.
    SelectLanguage(demo_, L"English");
    expectTexts(L"Demo", L"Cancel", kLongLabel, L"&File", L"About");
    EXPECT_EQ(platform::ReadIniString((folder_.Language() / "Language.ini").wstring(), L"Settings", L"Language"),
              L"ENU");
    SwitchWindowLanguage(demo_, L"enu"); // the same code in other case: nothing happens
    EXPECT_EQ(demo_.GetWindowText(), L"Demo");
}

// TranslateWindowFrom is told the language the window shows now and takes the target from the
// stored code. Passing the wrong source would look the shown texts up in the wrong language.
TEST_F(WindowTranslationTest, AWindowShownInOneLanguageTakesTheCurrentOneWithItsListsAndTabs)
{
    auto& list = *demo_.Item<ui::ListView>(1040);
    list.InsertColumn(0, L"Group");
    // A heading without an entry must come through both directions unchanged.
    list.InsertColumn(1, L"Not in the file");
    for (const wchar_t* row : {L"One", L"Two"})
        list.InsertItem(list.GetItemCount(), row);
    // Selects the second row, so a list that was emptied and refilled on translation would be
    // noticed by its lost selection.
    list.SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    auto& tabs = *demo_.Item<ui::TabControl>(1042);
    tabs.InsertItem(0, L"Demo");
    tabs.InsertItem(1, L"More");
    // Captures by reference and reads the live controls on each call, so one lambda serves every
    // step below.
    const auto expectShown = [&](const std::wstring& caption, const std::wstring& label,
                                 const std::wstring& group, const std::wstring& tab) {
        EXPECT_EQ(demo_.GetWindowText(), caption);
        EXPECT_EQ(text(1000), label);
        EXPECT_EQ(list.GetColumnText(0), group);
        EXPECT_EQ(list.GetColumnText(1), L"Not in the file");
        EXPECT_EQ(tabs.GetItemText(1), tab);
        // The rows, the selection and what was typed stay.
        EXPECT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{1});
        EXPECT_EQ(list.GetItemText(0, 0), L"One");
        EXPECT_EQ(text(1020), L"typed by the user");
    };
    // Each step stores the language first, as the settings do, then the window follows.
    SetLanguageCode(L"DEU");
    TranslateWindowFrom(demo_, L"ENU");
    expectShown(L"Vorführung", L"Eine Beschriftung\nin zwei Zeilen", L"Gruppe", L"Weiteres");
    TranslateWindowFrom(demo_, L"DEU"); // shown as chosen: nothing changes
    expectShown(L"Vorführung", L"Eine Beschriftung\nin zwei Zeilen", L"Gruppe", L"Weiteres");
    SetLanguageCode(L"ENU");
    // The source is now German, so the German texts have to be traced back to their English keys.
    TranslateWindowFrom(demo_, L"DEU");
    expectShown(L"Demo", kLongLabel, L"Group", L"More");
}

TEST_F(WindowTranslationTest, TwoLineTextsShowTheFirstLineWithBothAsTip)
{
    SetLanguageCode(L"DEU");
    // Nothing here creates the tip. TranslateWindow is expected to do it when it meets a text of
    // two lines.
    ui::ToolTip tip;
    TranslateWindow(demo_, &tip);
    EXPECT_TRUE(tip.IsCreated());
    EXPECT_EQ(text(1000), L"Eine Beschriftung");
    // The line break arrives as <br> because Qt tool tips can hold rich text. Looking for a part
    // of the text leaves the markup around it free.
    const QString toolTip = demo_.GetDlgItem(1000)->Widget()->toolTip();
    EXPECT_TRUE(toolTip.contains("Eine Beschriftung<br>in zwei Zeilen")) << toolTip.toStdString();
    // In Win32 terms a static control without this style receives no mouse messages, and a tip
    // over it would not appear.
    EXPECT_TRUE(demo_.GetDlgItem(1000)->GetStyle() & ui::SS_NOTIFY);
}

TEST_F(WindowTranslationTest, BrokenLanguageFilesLeaveEnglish)
{
    // The first file breaks off inside a tag. The second has an unclosed section, a line without
    // "=" and bytes that are not valid UTF-8. Its first line is well formed but stands before any
    // section, and the caption must still stay "Demo".
    const std::pair<std::string, std::string> broken[] = {
        {"Language.xml", "<root><LANG ITEM=\"DEU\" VALUE=\"Deutsch\" URL=\"lang/deu.ini\""},
        {"deu.ini", "Demo=Vorführung\n[Language\nCancel Abbrechen\n\xFF\xFE"},
    };
    for (const auto& [file, content] : broken) {
        // A new folder per round keeps the damage of one case out of the next.
        LanguageProgramFolder fresh;
        fresh.Write(file, content);
        ui::Dialog dialog(kDemo);
        ASSERT_TRUE(dialog.Create());
        SelectLanguage(dialog, L"Deutsch");
        EXPECT_EQ(dialog.GetWindowText(), L"Demo") << file;
        EXPECT_EQ(dialog.GetDlgItem(2)->GetWindowText(), L"Cancel") << file;
        EXPECT_EQ(dialog.GetMenu()->GetItemText(0), L"&File") << file;
    }
}

TEST_F(WindowTranslationTest, MessageBoxesAndTheLanguageComboAreTranslated)
{
    SetLanguageCode(L"DEU");
    SetStringTable({{111, L"Do you want to stop?"}});
    // The answer has to be queued first, since the call below returns only once the box is
    // answered.
    ui::seam::AnswerNextMessageBox(ui::IDNO);
    EXPECT_EQ(TranslatedMessageBoxId(ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2, 111), ui::IDNO);
    const auto box = ui::seam::LastMessageBox();
    EXPECT_EQ(box.text, L"Wollen Sie anhalten?");
    EXPECT_EQ(box.caption, L"Vantrel");
    // The last two flags were not passed in; the translated box adds them to the caller's.
    EXPECT_EQ(box.flags, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2 | ui::MB_TOPMOST | ui::MB_SETFOREGROUND);
    // The table is set through a free function and does not go away with the fixture, so it is
    // emptied by hand.
    SetStringTable({});

    auto* combo = demo_.Item<ui::ComboBox>(1030);
    FillLanguageComboBox(*combo);
    // The fixture had put "Cancel" into this box. A count of two shows that filling replaces old
    // entries, as adding to them would give three.
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetLBText(0), L"Deutsch"); // a sorted box
    // The entry of the stored language, DEU, is the one selected.
    EXPECT_EQ(combo->GetWindowText(), L"Deutsch");
}

} // namespace
