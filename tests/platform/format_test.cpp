/*
 * Formats text in the manner of printf, wide or as UTF-8, with arguments whose types are known to
 * the formatter, so a conversion that does not suit its argument converts the value. Most tests
 * pass a table of expected and actual texts to one helper, while others try random formats and
 * several threads. The test of real numbers changes the locale of the whole process and sets it
 * back at its end, because later tests run in the same process.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::Format;
using platform::FormatNarrow;

// The actual text is computed while the table is built, so all calls of a table have run before
// its first row is compared.
struct Row {
    const wchar_t* expected;
    std::wstring actual;
};

// EXPECT_EQ lets the loop go on after a failing row, and the row number tells which one it was.
void ExpectRows(const std::vector<Row>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].actual, rows[i].expected) << "row " << i;
    }
}

// Flags combine as in C. For "%6.4d" the precision first makes 42 into 0042, then the width adds
// two blanks. A precision of 0 prints nothing for the value 0.
TEST(Format, IntegersWithFlagsWidthPrecisionAndSizePrefixes)
{
    const std::string narrow = "abc";
    // The argument's type gives the size unless a prefix changes it: -1 as an int is ffffffff,
    // "ll" widens it to sixteen digits and "h" cuts it to four. The largest uint64_t stays
    // positive even under "%d". A width of -4 taken from an argument means left-aligned in 4, and
    // a precision of -1 means none, so "abc" is printed whole.
    ExpectRows({
        {L"42", Format(L"%d", 42)},
        {L"-42", Format(L"%i", -42)},
        {L"+7 | 7|7   |007", Format(L"%+d |%2d|%-4d|%03d", 7, 7, 7, 7)},
        {L"-0042", Format(L"%05d", -42)},
        {L"  0042", Format(L"%6.4d", 42)},
        {L"", Format(L"%.0d", 0)},
        {L"ff FF 0xff 17 017", Format(L"%x %X %#x %o %#o", 255, 255, 255, 15, 15)},
        {L"ffffffff", Format(L"%x", -1)},
        {L"ffffffffffffffff", Format(L"%llx", -1)},
        {L"ffffffffffffffff", Format(L"%I64x", int64_t{-1})},
        {L"ffff", Format(L"%hx", -1)},
        {L"4294967295", Format(L"%u", -1)},
        {L"4294967295", Format(L"%lu", uint32_t{0xFFFFFFFF})},
        {L"18446744073709551615", Format(L"%d", std::numeric_limits<uint64_t>::max())},
        {L"-9223372036854775808", Format(L"%I64d", std::numeric_limits<int64_t>::min())},
        {L"1 0", Format(L"%d %d", true, false)},
        {L"65 a", Format(L"%d %c", 'A', 'a')},
        {L"0x2 2", Format(L"0x%x %ld", uint32_t{2}, 2L)},
        {L"   x|x   ", Format(L"%*s|%-*s", 4, L"x", 4, L"x")},
        {L"x   |", Format(L"%*s|", -4, L"x")},
        {L"ab|abc", Format(L"%.*s|%.*s", 2, narrow, -1, narrow)},
    });
}

// Builds a locale with a decimal comma in a temporary folder and makes it the process's
// LC_NUMERIC (Qt sets the process locale from the desktop); false when the machine cannot.
bool UseDecimalCommaLocale(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path source = folder / "comma.src";
    // U002C is the comma and U002E the point, so both signs are swapped against the C locale.
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                             "grouping 3;3\nEND LC_NUMERIC\n";
    const std::string input = source.string();
    const std::string output = (folder / "comma.UTF-8").string();
    // The option -c makes localedef write its output in spite of warnings. The list holds pointers
    // into input and output, which must therefore live until the spawn, and it has to end with a
    // null pointer.
    std::vector<char*> argv = {const_cast<char*>("localedef"),    const_cast<char*>("-c"),
                               const_cast<char*>("-i"),           const_cast<char*>(input.c_str()),
                               const_cast<char*>("-f"),           const_cast<char*>("UTF-8"),
                               const_cast<char*>(output.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null to keep the tool's warnings out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without a child there is no valid pid to wait for.
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0); // localedef reports the categories the source leaves out
    ::setenv("LOCPATH", folder.c_str(), 1);
    // The exit status of localedef is not looked at. What counts is that the locale can be set,
    // found through LOCPATH, and really has a comma.
    return std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
}

TEST(Format, RealsUseAPointWhateverTheLocale)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("format_locale_" + std::to_string(::getpid()));
    const bool comma = UseDecimalCommaLocale(folder);
    // The locale is loaded by now and no longer needs its files, so the folder can go on the
    // skipped path as well.
    std::filesystem::remove_all(folder);
    if (!comma) {
        GTEST_SKIP() << "no locale with a decimal comma can be built here";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Shows that the C library itself prints a comma now. Without this check the rows below could
    // pass just because the locale had not taken effect.
    ASSERT_STREQ(probe, "1,5");
    // The text "2.5" has to be parsed with a point too; a parser that follows the locale would
    // stop after the 2 and give 2.00. The value -0.005001 lies just beyond the half and rounds to
    // -0.01.
    ExpectRows({
        {L"Cost 12.50 Change 0.25.", Format(L"Cost %.2f Change %.2f.", 12.5f, 0.25)},
        {L"3.141593", Format(L"%f", 3.14159265)},
        {L"1.500000e+00 1.5 1E+10", Format(L"%e %g %G", 1.5, 1.5, 1e10)},
        {L"+1.0|  1.0|1.0  |001.0", Format(L"%+.1f|%5.1f|%-5.1f|%05.1f", 1.0, 1.0, 1.0, 1.0)},
        {L"-0.01", Format(L"%.2f", -0.005001)},
        {L"7.00", Format(L"%.2f", 7)},
        {L"2.50", Format(L"%.2f", L"2.5")},
        {L"inf -inf",
         Format(L"%f %f", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity())},
    });
    EXPECT_EQ(FormatNarrow("%.3f", 0.5), "0.500");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Format, StringsOfEveryKind)
{
    const std::wstring wide = L"w\u00e9";
    const std::string utf8 = "n\xc3\xa9";
    // Arrays that are not const must count as text and not as pointers, which would print as hex
    // digits.
    wchar_t buffer[] = L"buf";
    char narrowBuffer[] = "nb";
    // "%s" and "%S" give the same here, because the argument's type tells wide from narrow. The
    // two UTF-8 bytes C3 A9 become one wide character.
    ExpectRows({
        {L"w\u00e9 n\u00e9", Format(L"%s %s", wide, utf8)},
        {L"w\u00e9 n\u00e9", Format(L"%S %S", wide.c_str(), utf8.c_str())},
        {L"buf nb", Format(L"%s %s", buffer, narrowBuffer)},
        {L"view view", Format(L"%s %s", std::wstring_view(L"view"), std::string_view("view"))},
        {L"[  ab][ab  ][a]", Format(L"[%4s][%-4s][%.1s]", L"ab", L"ab", L"ab")},
        {L"00ab", Format(L"%04s", L"ab")},
        {L"x\u00e9", Format(L"%c%c", L'x', L'\u00e9')},
        {L"100%", Format(L"100%%")},
        {L"plain", Format(L"plain")},
    });
    // As a float, 1.005 is slightly less than its written value, about 1.004999995, so two
    // decimals give 1.00.
    EXPECT_EQ(FormatNarrow("%s=%d %.2f", L"caf\u00e9", 3, 1.005f), "caf\xc3\xa9=3 1.00");
    EXPECT_EQ(FormatNarrow("%s|%s", "n\xc3\xa9", std::string("x")), "n\xc3\xa9|x");
}

TEST(Format, WrongKindsAreConverted)
{
    // Text gives its leading number, so "12abc" is 12 and "none" is 0. Reals lose their fraction,
    // and values too large for int64_t stop at its limit. Converting such a real with a plain cast
    // would be undefined in C++, as it would be for NaN, which gives 0 here.
    ExpectRows({
        {L"12 -3 4.5", Format(L"%s %s %s", 12, -3, 4.5)},
        {L"12 -7 0", Format(L"%d %d %d", L"12abc", " -7", L"none")},
        {L"3", Format(L"%d", 3.99)},
        {L"9223372036854775807", Format(L"%d", 1e300)},
        {L"0", Format(L"%d", std::numeric_limits<double>::quiet_NaN())},
        {L"2.50", Format(L"%.2f", L"2.5")},
        {L"5.000000", Format(L"%f", 5)},
        {L"a", Format(L"%c", L"abc")},
        {L"9223372036854775807", Format(L"%d", L"99999999999999999999999")},
    });
}

TEST(Format, PointersAsSixteenHexDigits)
{
    // The address is made up and must be printed without being read.
    const void* pointer = reinterpret_cast<const void*>(uintptr_t{0xABC});
    EXPECT_EQ(Format(L"%p", pointer), L"0000000000000ABC");
    EXPECT_EQ(Format(L"%s", pointer), L"0000000000000ABC");
}

TEST(Format, NoFormatTextCanCrashOrRunAway)
{
    const char* nullNarrow = nullptr;
    const wchar_t* nullWide = nullptr;
    // Unfinished or unknown conversions are copied as they stand, and "%n" writes to no argument.
    // Missing arguments and null texts give nothing, surplus arguments are ignored, and "%c" adds
    // nothing for 0 and U+FFFD for a number that is no character.
    ExpectRows({
        {L"a%", Format(L"a%")},
        {L"a%-0", Format(L"a%-0")},
        {L"a%.5l", Format(L"a%.5l")},
        {L"%y %n %k", Format(L"%y %n %k", 1, 2)},
        {L"1  ", Format(L"%d %s %d", 1)},
        {L"1", Format(L"%d", 1, 2, L"extra")},
        {L"[][]", Format(L"[%s][%s]", nullNarrow, nullWide)},
        {L"", Format(L"%*d")},
        {L"", Format(L"%.*s", L"x")},
        {L"ab", Format(L"a%cb", 0)},
        {L"\ufffd", Format(L"%c", -5)},
    });
    // Widths and precisions are bounded, whatever the digits say.
    EXPECT_EQ(Format(L"%99999999999999999999d", 1).size(), 65536u);
    // The smallest int64_t has no positive counterpart in its type, so the width must be bounded
    // without simply negating it.
    EXPECT_EQ(Format(L"%*d", std::numeric_limits<int64_t>::min(), 1).size(), 65536u);
    // The two characters "1." come on top of at most 65536 decimals.
    EXPECT_LE(Format(L"%.99999999999f", 1.0).size(), 65538u);
    EXPECT_EQ(Format(L"%.99999999999999s", L"short"), L"short");
}

TEST(Format, RandomFormatTextsNeverCrash)
{
    // The percent sign is repeated to make conversions frequent among the random characters.
    const std::wstring alphabet = L"%%%%-+ #0*.19lhI64zLdisSuxXocCfeEgGapn\u00e9";
    // The fixed seed repeats the same formats in each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    const std::wstring wide = L"w";
    for (int round = 0; round < 20000; ++round) {
        std::wstring format;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i) {
            format += alphabet[random() % alphabet.size()];
        }
        std::wstring out;
        switch (random() % 4) {
        case 0:
            out = Format(format.c_str());
            break;
        case 1:
            out = Format(format.c_str(), -3, 2.5);
            break;
        case 2:
            // Wide, narrow and null texts meet conversions meant for numbers; the default case
            // does the same with extreme values.
            out = Format(format.c_str(), wide, "n", static_cast<const char*>(nullptr));
            break;
        default:
            out = Format(format.c_str(), uint64_t{1} << 63, 'x', -1e300, static_cast<const void*>(&wide));
            break;
        }
        // Widths and precisions are bounded, so is the result.
        ASSERT_LT(out.size(), 4u * 70000) << testing::PrintToString(format);
    }
}

TEST(Format, NulEndsTheFormatAndTheArgument)
{
    const std::wstring withNul(L"ab\0cd", 5);
    const std::string narrowWithNul("xy\0z", 4);
    EXPECT_EQ(Format(L"[%s][%s]", withNul, narrowWithNul), L"[ab][xy]");
    // The "%d" lies behind the NUL, so the null argument list must not be touched.
    EXPECT_EQ(platform::FormatArgs(std::wstring_view(L"a\0%d", 4), nullptr, 0), L"a");
    // Neither byte is valid UTF-8, and each becomes its own U+FFFD, written as EF BF BD.
    EXPECT_EQ(FormatNarrow("%s", std::string("\xff\xfe")), "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Format, ConcurrentCallsStayExact)
{
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the counts are read after
    // the join.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                // Both sides build the same text in two ways, for t = 1 and i = 7 "2.25|7|x". The
                // fraction .25 is exact in binary, so rounding plays no part.
                if (Format(L"%.2f|%d|%s", 1.25 + t, i, L"x") != Format(L"%d.%02d|%d|x", 1 + t, 25, i)) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
