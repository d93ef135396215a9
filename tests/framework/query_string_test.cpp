/*
 * Checks the conversion between a map of wide strings and form-style query text. Building encodes
 * keys and values as UTF-8 percent escapes with '+' for a blank and joins the pairs; parsing
 * splits the text first and decodes afterwards, so an escaped '&' or '=' stays part of its value.
 * The last test ties both directions together with random maps.
 */
#include "framework/QueryString.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(QueryString, UrlEncodeKeepsOnlyTheUnreservedCharacters)
{
    EXPECT_EQ(UrlEncode(L"a b&c=d"), L"a+b%26c%3Dd");
    EXPECT_EQ(UrlEncode(L"\u00e9"), L"%C3%A9");
    // The tilde is escaped too, although RFC 3986 counts it among the unreserved characters.
    EXPECT_EQ(UrlEncode(L"~*+%/"), L"%7E%2A%2B%25%2F");
    EXPECT_EQ(UrlEncode(L"AZaz09-._"), L"AZaz09-._");
    // The explicit length 5 keeps the text after the embedded null, where a plain literal would
    // end.
    EXPECT_EQ(UrlEncode(std::wstring(L"a\0b\r\n", 5)), L"a%00b%0D%0A");
    EXPECT_EQ(UrlEncode(L""), L"");
}

TEST(QueryString, UrlDecodeTakesBothCasesAndKeepsWhatIsNoEscape)
{
    struct Case {
        std::wstring encoded;
        std::wstring decoded;
    };
    const std::vector<Case> cases = {
        {L"a+b%26c%3dd", L"a b&c=d"},
        {L"%C3%A9%c3%a9", L"\u00e9\u00e9"},
        {L"%zz%4", L"%zz%4"},
        {L"100%", L"100%"},
        {L"%", L"%"},
        {L"%%41", L"%A"},
        {L"%E9", L"\ufffd"},          // a lone Latin-1 byte is no UTF-8
        {L"caf\u00e9", L"caf\u00e9"}, // literal characters come back as they were
        {L"ab%00cd", L"ab"},
        {L"", L""},
    };
    // Decoding does not fail: in "%%41" the first '%' has no two hex digits after it and stays,
    // and the second starts the escape for 'A'. A decoded null ends the text, so "ab%00cd" gives
    // "ab".
    for (const Case& c : cases) {
        EXPECT_EQ(UrlDecode(c.encoded), c.decoded);
    }
    // Long values are decoded whole.
    std::wstring longText;
    for (int i = 0; i < 3000; ++i) {
        longText += L"\u00e9";
    }
    // Each character becomes six, "%C3%A9", so 18000 characters are decoded here.
    EXPECT_EQ(UrlDecode(UrlEncode(longText)), longText);
}

TEST(QueryString, ParseSkipsEmptyPairsAndTheLastPairWins)
{
    struct Case {
        const wchar_t* text;
        QueryMap map;
    };
    const std::vector<Case> cases = {
        {L"a=1&&b=2\r\n", {{L"a", L"1"}, {L"b", L"2"}}},
        {L"&a=1&a=2&", {{L"a", L"2"}}},
        {L"k=", {{L"k", L""}}},
        {L"k", {{L"k", L""}}},
        {L"=v", {{L"v", L""}}},
        {L"a==1=2", {{L"a", L"1"}}},
        {L"===&&", {}},
        {L"user\r\nname=an\r\nna", {{L"username", L"anna"}}},
        {L"A=1&a=2", {{L"A", L"1"}, {L"a", L"2"}}},
        {L"x=1+2&y=%26%3D", {{L"x", L"1 2"}, {L"y", L"&="}}},
        {L"", {}},
    };
    // A run of '=' counts as one separator and a leading one is skipped, so "=v" yields the key
    // "v". In "a==1=2" the value ends at the next '=', which leaves "1". Raw line breaks are
    // dropped, even inside a name.
    for (const Case& c : cases) {
        // Starts with an entry that must be gone afterwards: parsing replaces the map and does not
        // add to it.
        QueryMap map = {{L"stale", L"1"}};
        ParseQueryString(c.text, map);
        EXPECT_EQ(map, c.map) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(QueryString, BuildJoinsEncodedPairs)
{
    EXPECT_EQ(BuildQueryString({{L"x", L"1 2"}}), L"x=1+2");
    EXPECT_EQ(BuildQueryString({}), L"");
    EXPECT_EQ(BuildQueryString({{L"balance", L"12.50"}, {L"username", L"anna"}}),
              L"balance=12.50&username=anna");
}

TEST(QueryString, RandomMapsSurviveTheRoundTrip)
{
    // Line breaks may be included because they travel escaped. A null is left out, since decoding
    // would end the text there.
    const std::wstring alphabet = L"ab &=+%\r\n\t.~\u00e9\u043f\U0001F600";
    std::mt19937 random(20261221);
    auto text = [&](size_t minimum) {
        std::wstring value;
        const size_t length = minimum + random() % 8;
        for (size_t i = 0; i < length; ++i) {
            value += alphabet[random() % alphabet.size()];
        }
        return value;
    };
    for (int round = 0; round < 200; ++round) {
        QueryMap map;
        const int pairs = static_cast<int>(random() % 6);
        for (int i = 0; i < pairs; ++i) {
            // Keys have at least one character, because "=v" would come back with "v" as the key;
            // values may be empty.
            map[text(1)] = text(0);
        }
        QueryMap parsed;
        ParseQueryString(BuildQueryString(map), parsed);
        ASSERT_EQ(parsed, map) << testing::PrintToString(BuildQueryString(map));
    }
}

} // namespace
