/*
 * Checks the conversions between wide text and UTF-8, UTF-16 and a single-byte code page, in both
 * directions and with malformed input. Wide characters are expected to hold whole code points, so
 * one emoji is one character. The code page is state shared by the whole process: tests that
 * switch it go back to WINDOWS-1252 at their end, because other tests compare bytes of that page.
 * The random test uses a fixed seed, so a failure can be repeated.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;

struct Utf8Case {
    const char* label;
    // Built with an explicit length where it holds a nul, since a plain literal would end there.
    std::string bytes;
    std::wstring text;
};

TEST(TextCodec, Utf8DecodesValidTextAndReplacesEveryBadSequence)
{
    // One U+FFFD stands for the longest piece that could still begin a valid sequence. E2 82
    // before "x" is a good start cut short and gives one; in E0 80 AF the 80 may not follow E0, so
    // each of the three bytes fails alone.
    const std::vector<Utf8Case> cases = {
        {"ascii", "abc", L"abc"},
        {"two three four", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", L"\u00e9\u20ac\U0001F600"},
        {"nul kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"lone continuation", "a\x80z", L"a\ufffdz"},
        {"bad lead bytes", "\xc0\xc1\xf5\xff", L"\ufffd\ufffd\ufffd\ufffd"},
        {"overlong slash", "\xc0\xaf", L"\ufffd\ufffd"},
        {"overlong three", "\xe0\x80\xaf", L"\ufffd\ufffd\ufffd"},
        {"surrogate", "\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},
        {"cut at the end", "ab\xe2\x82", L"ab\ufffd"},
        {"cut before ascii", "\xe2\x82x", L"\ufffdx"},
        {"cut four", "\xf0\x9f\x98", L"\ufffd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.label;
    }
}

TEST(TextCodec, RandomBytesDecodeToTextThatEncodesBackUnchanged)
{
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        const size_t length = random() % 16;
        // The second range runs from 0x80 to 0xF7: continuation bytes, the multi-byte leads and a
        // few values beyond the last valid lead, F4.
        for (size_t i = 0; i < length; ++i) {
            // Mostly bytes around the multi-byte leads, where decoders go wrong.
            bytes += static_cast<char>(random() % 3 == 0 ? random() % 256 : 0x80 + random() % 0x78);
        }
        const std::wstring text = FromUtf8(bytes);
        // A character takes at least one byte, and a bad byte gives at most one U+FFFD, so the
        // text cannot be longer than its input.
        ASSERT_LE(text.size(), bytes.size());
        for (const wchar_t c : text) {
            ASSERT_TRUE(c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF)) << testing::PrintToString(bytes);
        }
        // Compared as text, not as bytes: a bad byte has become U+FFFD, which encodes to three
        // bytes, so the input itself need not come back.
        ASSERT_EQ(FromUtf8(ToUtf8(text)), text) << testing::PrintToString(bytes);
        ASSERT_EQ(FromUtf16(ToUtf16(text)), text) << testing::PrintToString(bytes);
    }
}

TEST(TextCodec, Utf8AndUtf16EncodeScalarValuesAndReplaceTheRest)
{
    const std::wstring text = L"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(ToUtf8(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(ToUtf16(text), u"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);

    // A surrogate pair carried in wide characters is joined; lone halves and values beyond
    // Unicode become U+FFFD.
    const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00)};
    // 0x10000 + (0x3D << 10) + 0x200 is 0x1F600, so one four-byte sequence comes out instead of
    // two replaced halves.
    EXPECT_EQ(ToUtf8(pair), "\xf0\x9f\x98\x80");
    const std::wstring bad = {wchar_t(0xD800), L'x', wchar_t(0xDC00), wchar_t(0x110000)};
    EXPECT_EQ(ToUtf8(bad), "\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(ToUtf16(bad), u"\ufffdx\ufffd\ufffd");
    const std::u16string lone = {char16_t(0xDC00), u'y', char16_t(0xD800)};
    EXPECT_EQ(FromUtf16(lone), L"\ufffdy\ufffd");
}

TEST(TextCodec, AnsiIsWindows1252ByDefaultWithAQuestionMarkForMissingCharacters)
{
    ASSERT_EQ(GetAnsiCodePage(), "WINDOWS-1252");
    EXPECT_EQ(ToAnsi(L"caf\u00e9 \u20ac\u2013"), "caf\xe9 \x80\x96");
    EXPECT_EQ(ToAnsi(L"\u043f\u0440\u0438\u0432\u0435\u0442"), "??????");
    // One question mark for the character, not one for each half of its UTF-16 pair.
    EXPECT_EQ(ToAnsi(L"\U0001F600"), "?");
    EXPECT_EQ(ToAnsi(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(FromAnsi("caf\xe9 \x80\x96"), L"caf\u00e9 \u20ac\u2013");
    // Bytes the code page leaves undefined.
    EXPECT_EQ(FromAnsi("\x81\x8d"), L"\ufffd\ufffd");
    // Every byte is one character and every defined one comes back.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::wstring wide = FromAnsi(byte);
        ASSERT_EQ(wide.size(), 1u);
        // U+FFFD has no byte to go back to, so undefined bytes are left out of the round trip.
        if (wide != L"\ufffd") {
            EXPECT_EQ(ToAnsi(wide), byte) << b;
        }
    }
}

TEST(TextCodec, OnlySingleByteCodePagesAreAccepted)
{
    for (const char* name : {"UTF-8", "UTF-16", "SHIFT_JIS", "GBK", "UTF-7", "no-such-code-page", ""}) {
        // A refused name must also leave the page in force, so the getter is checked after each
        // one.
        EXPECT_FALSE(SetAnsiCodePage(name)) << name;
        EXPECT_EQ(GetAnsiCodePage(), "WINDOWS-1252") << name;
    }
    ASSERT_TRUE(SetAnsiCodePage("WINDOWS-1251"));
    EXPECT_EQ(GetAnsiCodePage(), "WINDOWS-1251");
    EXPECT_EQ(ToAnsi(L"\u043f\u0440\u0438"), "\xef\xf0\xe8");
    EXPECT_EQ(FromAnsi("\xef\xf0\xe8"), L"\u043f\u0440\u0438");
    EXPECT_EQ(ToAnsi(L"\u00e9"), "?");
    ASSERT_TRUE(SetAnsiCodePage("WINDOWS-1252"));
    EXPECT_EQ(ToAnsi(L"\u00e9"), "\xe9");
}

TEST(TextCodec, ConversionsRunConcurrentlyWithACodePageSwitch)
{
    std::vector<std::thread> readers;
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t) {
        // t is captured by value because the loop changes it; each thread then writes only its own
        // counter, and the counters are read after the join.
        readers.emplace_back([t, &wrong] {
            for (int i = 0; i < 20000; ++i) {
                // "abc" has the same bytes in both code pages; the e-acute is either its
                // byte or a question mark, never anything else.
                const std::string bytes = ToAnsi(L"abc\u00e9");
                if (bytes != "abc\xe9" && bytes != "abc?") {
                    ++wrong[t];
                }
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        SetAnsiCodePage(i % 2 ? "WINDOWS-1252" : "WINDOWS-1251");
    }
    for (auto& reader : readers) {
        reader.join();
    }
    SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
