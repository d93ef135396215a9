// The ASCII rule of comparing texts without regard to case.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/AsciiCase.h"

namespace {

// A pair of texts and the verdict expected for it. The test asks in both argument orders, so a row
// is written once although the rule has to be symmetric.
struct WideCase {
    std::wstring_view a;
    std::wstring_view b;
    bool equal;
};

constexpr WideCase kWideCases[] = {
    {L"Admin", L"ADMIN", true},
    {L"member_group_NAME", L"Member_Group_Name", true},
    {L"", L"", true},
    {L"Admin", L"Admins", false},
    {L"Admin", L"Admim", false},
    // Letters beyond ASCII match only themselves, whatever the locale says of them.
    {L"\u00c9t\u00e9", L"\u00e9t\u00e9", false},
    {L"\u0130d", L"id", false},
    {L"\u212a", L"k", false},
    {L"\u00e9t\u00e9", L"\u00e9T\u00e9", true},
    // '@' and '[' sit beside the capitals, '`' and '{' beside the small letters: none folds.
    {L"@[", L"`{", false},
};

TEST(AsciiCase, WideTextsMatchWhenOnlyAsciiLettersDifferInCase)
{
    for (const WideCase& c : kWideCases) {
        SCOPED_TRACE(std::wstring(c.a) + L" / " + std::wstring(c.b));
        EXPECT_EQ(platform::EqualsAsciiNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(platform::EqualsAsciiNoCase(c.b, c.a), c.equal);
    }
}

TEST(AsciiCase, BytesOfUtf8FoldNothingButAsciiLetters)
{
    // The digit and the line end have no case and must be equal as they stand.
    EXPECT_TRUE(platform::EqualsAsciiNoCase(std::string_view("Client2Server\r\n"), "CLIENT2server\r\n"));
    // In UTF-8 these two letters share the byte C3 and then differ as 89 against A9. That is the
    // same step of 0x20 that parts 'A' from 'a', so folding by that bit without a check for the
    // letter range would wrongly match them.
    EXPECT_FALSE(platform::EqualsAsciiNoCase(std::string_view("\xc3\x89"), "\xc3\xa9"));
    // The length 3 keeps the NUL inside the view; a comparison ending at the NUL would see "a"
    // twice.
    EXPECT_FALSE(platform::EqualsAsciiNoCase(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(AsciiCase, PrefixesMatchWithoutRegardToCaseOnEitherSide)
{
    EXPECT_TRUE(platform::StartsWithAsciiNoCase(std::string_view("LOGIN bob"), "login "));
    EXPECT_TRUE(platform::StartsWithAsciiNoCase(std::string_view("login bob"), "LOGIN"));
    EXPECT_TRUE(platform::StartsWithAsciiNoCase(std::wstring_view(L"-Upgrade"), L"-upgrade"));
    EXPECT_TRUE(platform::StartsWithAsciiNoCase(std::wstring_view(L"x"), L""));
    // A text shorter than the prefix is no match, even though all its characters agree.
    EXPECT_FALSE(platform::StartsWithAsciiNoCase(std::string_view("log"), "login"));
    EXPECT_FALSE(platform::StartsWithAsciiNoCase(std::wstring_view(L"\u0130D=1"), L"id"));
}

} // namespace
