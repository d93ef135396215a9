// Translation by language files: lookup, escapes, file names, the language list, the choice and
// switching between languages; broken or hostile files give the English text.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/Translation.h"
#include "platform/IniFile.h"
#include "platform/ProgramPath.h"

namespace {

namespace fs = std::filesystem;

// The entries differ on purpose: blanks around the German name, an upper-case file name for
// French, an address without a slash, and a name with an apostrophe.
const char* const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <LANG ITEM="ENU" VALUE="English" URL="http://host/lang/enu.ini"/>
  <LANG ITEM="DEU" VALUE=" Deutsch " URL="http://host/lang/deu.ini"/>
  <LANG ITEM="FRA" VALUE="Français" URL="http://host/lang/FRA.ini"/>
  <LANG ITEM="NOS" VALUE="No slash" URL="nos.ini"/>
  <LANG ITEM="UZB" VALUE="O'zbek" URL="http://host/lang/uzb.ini"/>
</root>
)";

// UTF-8 with a BOM, CR LF lines, a broken line and blanks and quotes around entries.
const char* const kGerman = "\xEF\xBB\xBF[Language]\r\n"
                            "Do you want to stop?=Wollen Sie anhalten?\r\n"
                            "Line one\\nLine two=Zeile eins\\nZeile zwei\r\n"
                            "this line has no equals sign\r\n"
                            "  Close  =  \"Schlie\xC3\x9F" "en\"  \r\n"
                            "Cost %.2f=Kosten %.2f\r\n"
                            "Left %d of %s=Noch %s von %d\r\n"
                            "Open=\xC3\x96" "ffnen\r\n";

const char* const kFrench = "[Language]\n"
                            "Do you want to stop?=Voulez-vous arr\xC3\xAAter ?\n"
                            "Close=Fermer\n";

// Gives each test its own program folder. No language files exist until the test writes them, so
// the bare state can be tested too.
class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("vantrel-translation-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The program file itself is not created; its path alone decides where the Language folder
        // is looked for.
        platform::OverrideExecutablePath((root_ / "Vantrel").wstring());
        ::setenv("LC_ALL", "C", 1);
    }
    void TearDown() override
    {
        platform::OverrideExecutablePath(L"");
        fs::remove_all(root_);
        ::unsetenv("LC_ALL");
    }
    // Replaces the whole file. Binary mode keeps BOM, CR LF and nul bytes as given, and the
    // temporary stream closes at the end of the statement, so the content is on disk before the
    // next call.
    void write(const std::string& name, const std::string& content)
    {
        fs::create_directories(root_ / "Language");
        std::ofstream(root_ / "Language" / name, std::ios::binary) << content;
    }
    void writeAll()
    {
        write("Language.xml", kList);
        write("deu.ini", kGerman);
        write("fra.ini", kFrench); // the list names it "FRA.ini"
    }
    // Reads the settings file directly, so a test sees what was really saved and not what the
    // translation code remembers.
    std::wstring stored() const
    {
        return platform::ReadIniString((root_ / "Language" / "Language.ini").wstring(), L"Settings", L"Language");
    }

    fs::path root_;
};

TEST_F(TranslationTest, WithoutLanguageFilesTextsStayEnglishAndTheChoiceIsStored)
{
    EXPECT_EQ(Translate(L"Do you want to stop?"), L"Do you want to stop?");
    // No language was set before this: the Translate call above made the first choice and saved
    // it.
    EXPECT_EQ(stored(), L"ENU");
    EXPECT_EQ(GetLanguageNames(), std::vector<std::wstring>{L"English"});
    EXPECT_EQ(GetLanguageCodeByName(L"Deutsch"), L"ENU");
    EXPECT_EQ(GetLanguageNameByCode(L"DEU"), L"English");
    // Without a list even a well-formed code gives the English file; with a list, an unlisted code
    // is turned into a file name.
    EXPECT_EQ(GetLanguageFileName(L"DEU"), L"enu.ini");
    EXPECT_EQ(Translate(L""), L"");
}

TEST_F(TranslationTest, LooksTextsUpWithEscapesQuotesAndCaseIgnoredKeys)
{
    writeAll();
    SetLanguageCode(L"DEU");
    // The key holds a real line break, which the file spells as a backslash and n. The path with
    // "\new" must keep its backslashes. "%d of %s" became "%s von %d" in German; formatting with
    // that would read a number as a string pointer, so the English text stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Do you want to stop?", L"Wollen Sie anhalten?"},
        {L"do YOU want to stop?", L"Wollen Sie anhalten?"}, // keys ignore case
        {L"Line one\nLine two", L"Zeile eins\nZeile zwei"},
        {L"Close", L"Schließen"},                            // trimmed, quotes stripped
        {L"Open", L"Öffnen"},                                // UTF-8 passes
        {L"C:\\new\\reports", L"C:\\new\\reports"},          // untranslated: unchanged
        {L"Cost %.2f", L"Kosten %.2f"},
        {L"Left %d of %s", L"Left %d of %s"},                // changed specifiers: not used
        {L"Not in the file", L"Not in the file"},
    };
    for (const auto& [english, expected] : cases)
        EXPECT_EQ(Translate(english), expected) << std::string(english.begin(), english.end());
    EXPECT_EQ(TranslateTo(L"Close", L""), L"Close"); // an empty code is English
    // The name of the current language keeps its blanks, whereas GetLanguageNames trims them.
    EXPECT_EQ(GetCurrentLanguageName(), L" Deutsch ");
}

TEST_F(TranslationTest, FileNamesComeFromTheListOrTheCode)
{
    writeAll();
    // A listed code takes the part of its address after the last slash; NOS has no slash, so it
    // falls back to English. An unlisted code of letters becomes upper case plus ".INI"; codes
    // with dots, slashes or quotes give the English file.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"DEU", L"deu.ini"}, {L"FRA", L"FRA.ini"}, {L"NOS", L"enu.ini"},     {L"xyz", L"XYZ.INI"},
        {L"deu", L"DEU.INI"}, // codes of the list match exactly
        {L"../../etc/x", L"enu.ini"}, {L"a'b", L"enu.ini"},
    };
    for (const auto& [code, file] : cases)
        EXPECT_EQ(GetLanguageFileName(code), file) << std::string(code.begin(), code.end());
    // "FRA.ini" is found as fra.ini; "XYZ.INI" as xyz.ini.
    EXPECT_EQ(TranslateTo(L"Close", L"FRA"), L"Fermer");
    write("xyz.ini", "[Language]\nClose=Zu\n");
    EXPECT_EQ(TranslateTo(L"Close", L"XYZ"), L"Zu");
}

TEST_F(TranslationTest, LanguageListAnswersByNameAndCode)
{
    writeAll();
    const std::vector<std::wstring> names{L"English", L"Deutsch", L"Français", L"No slash", L"O'zbek"};
    EXPECT_EQ(GetLanguageNames(), names);
    EXPECT_EQ(GetLanguageCodeByName(L"Français"), L"FRA");
    EXPECT_EQ(GetLanguageCodeByName(L"O'zbek"), L"UZB"); // quotes are plain data
    // Pasted into a quoted query, this text would make the condition true; as plain data it equals
    // no name.
    EXPECT_EQ(GetLanguageCodeByName(L"x' or '1'='1"), L"ENU");
    EXPECT_EQ(GetLanguageCodeByName(L"français"), L"ENU"); // names match exactly
    EXPECT_EQ(GetLanguageNameByCode(L"FRA"), L"Français");
    EXPECT_EQ(GetLanguageNameByCode(L"Q'Q"), L"English");
}

TEST_F(TranslationTest, BrokenFilesGiveEnglish)
{
    write("Language.xml", "<root><LANG ITEM=\"DEU\" VALUE=\"Deutsch\" URL=\"x/deu.ini\"");
    write("deu.ini", kGerman);
    write("Language.ini", "[Settings]\nLanguage=DEU\n");
    EXPECT_EQ(GetLanguageNames(), std::vector<std::wstring>{L"English"});
    EXPECT_EQ(GetLanguageFileName(L"DEU"), L"enu.ini");
    EXPECT_EQ(Translate(L"Close"), L"Close");

    // A hostile code in the choice reads nothing outside the folder.
    write("Language.xml", kList);
    write("Language.ini", "[Settings]\nLanguage=../../../../etc/passwd\n");
    EXPECT_EQ(Translate(L"Close"), L"Close");
    // The first header lacks its closing bracket, so the DEU below it must not count, and the
    // value in the proper section has an unmatched quote.
    write("Language.ini", "[Settings\nLanguage=DEU\n= \n[Settings]\nLanguage='DEU\n");
    EXPECT_EQ(Translate(L"Close"), L"Close");
    // The explicit length carries the two nul bytes along; without it the string would end at the
    // first one.
    write("deu.ini", std::string("[Language]\nClose=\xFF\xFE\n\0\0garbage", 28));
    write("Language.ini", "[Settings]\nLanguage=DEU\n");
    EXPECT_NO_THROW(Translate(L"Close"));
}

TEST_F(TranslationTest, TheFirstChoiceFollowsTheLocaleWhenListed)
{
    writeAll();
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(GetLanguageCode(), L"DEU");
    EXPECT_EQ(stored(), L"DEU");
    fs::remove(root_ / "Language" / "Language.ini");
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1); // known locale, not listed
    EXPECT_EQ(GetLanguageCode(), L"ENU");
    EXPECT_EQ(stored(), L"ENU");

    // The country picks the variant, so en_GB gives ENG and de_AT gives DEA. Encoding and "@euro"
    // are ignored, a bare language is enough, and "C" or an empty locale gives no code.
    const std::pair<std::string, std::wstring> locales[] = {
        {"en_US.UTF-8", L"ENU"}, {"en_GB", L"ENG"}, {"de_AT.UTF-8@euro", L"DEA"}, {"zh_TW.UTF-8", L"CHT"},
        {"fr", L"FRA"},          {"C", L""},        {"", L""},
    };
    for (const auto& [locale, code] : locales)
        EXPECT_EQ(LanguageCodeOfLocale(locale), code) << locale;
}

TEST_F(TranslationTest, RetranslationGoesThroughTheEnglishKey)
{
    writeAll();
    SetLanguageCode(L"DEU");
    // The German text is first traced back to its key "Do you want to stop?" in the current
    // language's file, and that key is then looked up in French.
    EXPECT_EQ(RetranslateText(L"Wollen Sie anhalten?", L"FRA"), L"Voulez-vous arrêter ?");
    EXPECT_EQ(RetranslateText(L"Zeile eins\nZeile zwei", L"ENU"), L"Line one\nLine two");
    EXPECT_EQ(RetranslateText(L"Schließen", L"FRA"), L"Fermer");
    EXPECT_EQ(RetranslateText(L"Nicht in der Datei", L"FRA"), L"Nicht in der Datei");
    EXPECT_EQ(RetranslateText(L"", L"FRA"), L"");

    // A full translation file is read whole: an entry after the first 10 KB still switches.
    std::string big = "[Language]\n";
    for (int i = 0; big.size() < 40000; ++i)
        big += "Text number " + std::to_string(i) + "=Text Nummer " + std::to_string(i) + "\n";
    big += "Close=Schluss\n";
    write("deu.ini", big);
    EXPECT_EQ(Translate(L"Close"), L"Schluss"); // the edited file takes effect at once
    EXPECT_EQ(RetranslateText(L"Schluss", L"FRA"), L"Fermer");
}

TEST_F(TranslationTest, StringTableTextsAreTranslated)
{
    writeAll();
    SetLanguageCode(L"DEU");
    SetStringTable({{111, L"Do you want to stop?"}, {102, L"PC|Member|"}});
    EXPECT_EQ(TranslateString(111), L"Wollen Sie anhalten?");
    EXPECT_EQ(TranslateString(102), L"PC|Member|");
    EXPECT_EQ(TranslateString(999), L"");
    // The table outlives the test, so it is emptied for the tests that follow.
    SetStringTable({});
}

} // namespace
