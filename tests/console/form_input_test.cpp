// The numbers and names the console's forms accept, and the member's expiry date as its record
// keeps it.
#include "console/forms/FormInput.h"
#include "console/members/MemberExpiry.h"

#include <gtest/gtest.h>

namespace {

TEST(FormInput, DecimalsAreWholeTextsInTheCLocale)
{
    struct Case {
        const wchar_t* text;
        std::optional<float> value;
    };
    // The refused texts fail for different reasons: a comma is no decimal point here, "3abc" and
    // "1.2.3" leave characters after a number, 1e309 is beyond even a double, and 2000000 is well
    // formed but too large for the parser. Blanks around a number are accepted.
    for (const Case& c : {Case{L"12", 12.0f}, Case{L" -0.5 ", -0.5f}, Case{L"3.25", 3.25f}, Case{L".5", 0.5f},
                          Case{L"1,50", std::nullopt}, Case{L"3abc", std::nullopt}, Case{L"", std::nullopt},
                          Case{L"-", std::nullopt}, Case{L"1e309", std::nullopt}, Case{L"nan", std::nullopt},
                          Case{L"2000000", std::nullopt}, Case{L"1.2.3", std::nullopt}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // Exact comparison works because 12, -0.5, 3.25 and 0.5 all have exact binary float
        // values.
        EXPECT_EQ(ParseDecimalText(c.text), c.value);
    }
}

TEST(FormInput, CountsAreWholeNumbersThatFitAnInt)
{
    struct Case {
        const wchar_t* text;
        std::optional<int> value;
    };
    // Zero and negatives parse, so a form that needs a positive count has to check that itself.
    // 99999999999 is past 2147483647, the top of a 32-bit int.
    for (const Case& c : {Case{L"2", 2}, Case{L"-5", -5}, Case{L"0", 0}, Case{L"3abc", std::nullopt},
                          Case{L"abc", std::nullopt}, Case{L"", std::nullopt}, Case{L"1.5", std::nullopt},
                          Case{L"99999999999", std::nullopt}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ParseCountText(c.text), c.value);
    }
}

TEST(FormInput, FieldBreaksAreTheLoginBarAndTheLineCharacters)
{
    for (const wchar_t* text : {L"a|b", L"a\tb", L"a\rb", L"a\nb"})
        EXPECT_TRUE(HasFieldBreak(text));
    EXPECT_FALSE(HasFieldBreak(L"anna.b-2 x"));
}

TEST(MemberExpiry, StoredTextsThatNameNoDayMeanNoDate)
{
    struct Case {
        const wchar_t* stored;
        const wchar_t* shown; // as written back, kNoExpiry for no date
    };
    // One-digit months and days are read, then written back with two digits. 2024/2/30 is no
    // calendar day while 2024/2/29 is a leap day, and 1970/12/31 is a real day that still counts
    // as no date.
    for (const Case& c :
         {Case{L"2025/03/07", L"2025/03/07"}, Case{L"2025/3/7", L"2025/03/07"},
          Case{L"3001/01/01", kNoExpiry}, Case{L"3001/1/1", kNoExpiry}, Case{L"2024/2/30", kNoExpiry},
          Case{L"2024-05-01", kNoExpiry}, Case{L"", kNoExpiry}, Case{L"2024/05/01x", kNoExpiry},
          Case{L"1970/12/31", kNoExpiry}, Case{L"2024/2/29", L"2024/02/29"}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.stored)));
        EXPECT_EQ(FormatExpiry(ParseExpiry(c.stored)), c.shown);
    }
    // Pins the literal text, which the table above compares only through kNoExpiry.
    EXPECT_EQ(FormatExpiry(std::nullopt), L"3001/01/01");
}

} // namespace
