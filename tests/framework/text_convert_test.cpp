/*
 * Checks that the string and pointer forms of the text conversions agree, that input without a
 * counterpart is replaced rather than dropped, and that a null pointer converts to empty text.
 */
#include "framework/TextConvert.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConvert, StringAndPointerFormsAgreeAndNullGivesEmpty)
{
    const std::wstring text = L"caf\u00e9 \u043f";
    EXPECT_EQ(CStringToUtf8(text), "caf\xc3\xa9 \xd0\xbf");
    EXPECT_EQ(WideToUtf8(text.c_str()), CStringToUtf8(text));
    // The Cyrillic letter has no place in the single-byte code page, so it becomes "?".
    EXPECT_EQ(CStringToAnsi(text), "caf\xe9 ?");
    EXPECT_EQ(WideToAnsi(text.c_str()), CStringToAnsi(text));
    EXPECT_EQ(Utf8ToCString("caf\xc3\xa9 \xd0\xbf"), text);
    EXPECT_EQ(Utf8ToWide("caf\xc3\xa9 \xd0\xbf"), text);
    EXPECT_EQ(Utf8ToCString("bad \xff"), L"bad \ufffd");
    EXPECT_EQ(AnsiToCString("caf\xe9"), L"caf\u00e9");
    EXPECT_EQ(AnsiToWide("caf\xe9"), L"caf\u00e9");
    EXPECT_EQ(WideToCString(text.c_str()), text);

    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(WideToAnsi(nullptr), "");
    EXPECT_EQ(Utf8ToWide(nullptr), L"");
    EXPECT_EQ(AnsiToWide(nullptr), L"");
    EXPECT_EQ(WideToCString(nullptr), L"");
}

} // namespace
