/*
 * Checks the text form of the records: one line per record with tab-separated fields, written by
 * the Format functions and read by the Parse functions. RoundTripCases pairs a filled sample of
 * each type with the exact line expected for it, and MakeCase hides the type behind two closures,
 * so the same loops run over all of them. Other tests give the splitter and the number readers
 * edge cases, broken bytes and random text. Locale and TZ belong to the whole process, so the
 * tests that change them reset them before they check results.
 */
#include "records/GroupInfo.h"
#include "records/MemberInfo.h"
#include "records/OrderInfo.h"
#include "records/PcInfo.h"
#include "records/PriceInfo.h"
#include "records/ProductInfo.h"
#include "records/RecordLine.h"
#include "records/ReportInfo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/TextCodec.h"

namespace {

using namespace std::string_literals;

// One record type seen through its line: write a sample, parse the line into a default record,
// write that again.
struct LineCase {
    // Goes into SCOPED_TRACE, because a failure inside the shared loops would not tell which type
    // it belongs to.
    const char* label;
    std::wstring expectedLine;
    std::function<std::wstring()> write;
    // Returns the parser's result and puts the line of the parsed record into the second argument.
    std::function<int(std::wstring_view, std::wstring&)> parseAndWrite;
};

template <typename Record>
LineCase MakeCase(const char* label, Record sample, std::wstring expected,
                  std::wstring (*format)(const Record&), int (*parse)(std::wstring_view, Record&))
{
    // The closures capture by value, because sample, format and parse are parameters that are gone
    // by the time the returned case is used.
    return LineCase{label, std::move(expected), [=] { return format(sample); },
                    [=](std::wstring_view line, std::wstring& rewritten) {
                        // A fresh record for each line, so a field that the parser skips shows up
                        // with its default in the rewritten line.
                        Record back;
                        const int result = parse(line, back);
                        rewritten = format(back);
                        return result;
                    }};
}

std::vector<LineCase> RoundTripCases()
{
    PcInfo pc;
    pc.id = 12;
    pc.ip = L"192.168.0.10";
    pc.name = L"PC01";
    pc.status = PC_STATUS_MEMBER_SESSION;
    pc.netmask = L"255.255.255.0";
    pc.gateway = L"192.168.0.1";
    pc.dns = L"8.8.8.8";
    pc.mac = L"00-11-22-33-44-55";
    pc.netSpeed = L"1000 Mbps";
    pc.usedTime = L"01:02:05";
    pc.loginAccount = L"bob";
    pc.balance = 4.5f;
    pc.connTime = 1700000000;
    // The value is above 2147483647, so reading this field through ReadIntField would clamp it and
    // the round trip would fail.
    pc.disconnTime = 4102444800; // beyond 32 bits of seconds
    pc.comment = L"";            // empty in the middle
    pc.bonus = 15;
    pc.position = L"3,4";
    pc.group = L"VIP";

    MemberInfo member;
    member.id = 5;
    member.account = L"bob";
    member.balance = 12.25f;
    member.group = L"Member";
    member.lastName = L"M\u00fcller"; // non-ASCII text
    member.firstName = L"Bob";
    member.expireTime = L"3001/01/01";
    member.email = L"";
    member.phone = L"555";
    member.idCard = L""; // empty before the last field
    member.active = 0;

    GroupInfo group;
    group.id = 3;
    group.name = L"VIP";
    group.desc = L""; // empty last field

    PriceInfo price;
    price.id = 2;
    price.name = L"Night";
    price.price1 = 0.75f;
    // Builds |0|1| and so on up to |167|, 563 characters in all, so a long field has to survive
    // the trip whole.
    price.price1Position = L"|";
    for (int slot = 0; slot < 168; ++slot) {
        price.price1Position += std::to_wstring(slot) + L"|";
    }
    price.price2 = 1.5f;
    // The position text travels even though price3 stays at 0.00.
    price.price3Position = L"|3|";
    price.dynamicEnable = 1;
    price.dynamicPrice = L"60,1|120,1.5";
    price.round = 0.5f;
    price.pcGroup = L"VIP";
    price.memberGroup = L"Member";

    ReportInfo report;
    report.date = L"2026-12-21 10:40:00";
    report.account = L"bob";
    report.pcName = L"PC01";
    report.event = L"CHECKOUT";
    report.description = L"Cost 1.10 Change 0.00";
    report.money = -1.1f;
    report.balance = 3.9f;

    ProductInfo product;
    product.id = 9;
    product.name = L"Tea";
    product.group = L"Drink";
    product.inventory = -2;
    product.wholesale = 0.8f;
    product.price = 1.5f;

    OrderInfo order;
    order.id = 7;
    order.name = L"Tea";
    order.member = L"bob";
    order.pc = L"PC01";
    order.count = 2;
    order.price = 1.5f;
    order.cost = 3.0f;

    // The lines are spelled out by hand because they fix the field order, which is not the order
    // of the assignments above: OrderInfo has count and price before member and pc, and MemberInfo
    // has an empty third field between account and balance.
    return {
        MakeCase(
            "PcInfo", pc,
            L"12\t192.168.0.10\tPC01\t2\t255.255.255.0\t192.168.0.1\t8.8.8.8\t00-11-22-33-44-55\t1000 Mbps\t"
            L"01:02:05\tbob\t4.50\t1700000000\t4102444800\t\t15\t3,4\tVIP",
            FormatPcInfo, ParsePcInfo),
        MakeCase("MemberInfo", member, L"5\tbob\t\t12.25\tMember\tM\u00fcller\tBob\t3001/01/01\t\t555\t\t0",
                 FormatMemberInfo, ParseMemberInfo),
        MakeCase("GroupInfo", group, L"3\tVIP\t", FormatGroupInfo, ParseGroupInfo),
        MakeCase("PriceInfo", price,
                 L"2\tNight\t0.75\t" + price.price1Position +
                     L"\t1.50\t\t0.00\t|3|\t0.00\t\t1\t60,1|120,1.5\t0.50\tVIP\tMember",
                 FormatPriceInfo, ParsePriceInfo),
        MakeCase("ReportInfo", report,
                 L"2026-12-21 10:40:00\tbob\tPC01\tCHECKOUT\tCost 1.10 Change 0.00\t-1.10\t3.90",
                 FormatReportInfo, ParseReportInfo),
        MakeCase("ProductInfo", product, L"9\tTea\tDrink\t-2\t0.80\t1.50", FormatProductInfo,
                 ParseProductInfo),
        MakeCase("OrderInfo", order, L"7\tTea\t2\t1.50\tbob\tPC01\t3.00", FormatOrderInfo, ParseOrderInfo),
    };
}

TEST(RecordLine, EveryTypeWritesItsFieldOrderAndParsesItsLineBack)
{
    for (const LineCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.write(), c.expectedLine);
        std::wstring rewritten;
        // Parsing starts from the expected line, not from the written one, so a mistake in Format
        // cannot be hidden by the same mistake in Parse.
        ASSERT_EQ(c.parseAndWrite(c.expectedLine, rewritten), 1);
        EXPECT_EQ(rewritten, c.expectedLine);
    }
}

TEST(RecordLine, OneFieldShortIsRefusedAndExtraFieldsAreIgnored)
{
    for (const LineCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.label);
        const std::wstring& line = c.expectedLine;
        std::wstring rewritten;
        // Cutting at the last tab drops one field even if that field is empty: the GroupInfo line
        // becomes 3 and VIP, and two fields are too few.
        EXPECT_EQ(c.parseAndWrite(line.substr(0, line.rfind(L'\t')), rewritten), 0);
        // Surplus fields at the end are accepted and dropped, so a parser can still read a line
        // that has grown at its end.
        EXPECT_EQ(c.parseAndWrite(line + L"\textra\t99", rewritten), 1);
        EXPECT_EQ(rewritten, line);
    }
}

TEST(RecordLine, DefaultsOfEveryType)
{
    // PcInfo starts with id 0, while the other types with an id start at -1. The group fields
    // start as Default, Guest or Other, and round starts at 0.10 instead of 0.
    EXPECT_EQ(FormatPcInfo(PcInfo{}), L"0\t\t\t0\t\t\t\t\t\t\t\t0.00\t0\t0\t\t0\t\tDefault");
    EXPECT_EQ(FormatMemberInfo(MemberInfo{}), L"-1\t\t\t0.00\tGuest\t\t\t\t\t\t\t1");
    EXPECT_EQ(FormatGroupInfo(GroupInfo{}), L"-1\t\t");
    EXPECT_EQ(FormatPriceInfo(PriceInfo{}),
              L"-1\t\t0.00\t\t0.00\t\t0.00\t\t0.00\t\t0\t\t0.10\tDefault\tDefault");
    EXPECT_EQ(FormatReportInfo(ReportInfo{}), L"\t\t\t\t\t0.00\t0.00");
    EXPECT_EQ(FormatProductInfo(ProductInfo{}), L"-1\t\tOther\t0\t0.00\t0.00");
    EXPECT_EQ(FormatOrderInfo(OrderInfo{}), L"-1\t\t0\t0.00\t\t\t0.00");
}

TEST(RecordLine, ParsedOrderTakesItsFieldsFromTheirLinePositions)
{
    OrderInfo order;
    // Looks at the fields directly, without FormatOrderInfo. The values differ from each other, so
    // two swapped positions would show.
    ASSERT_EQ(ParseOrderInfo(L"7\tTea\t2\t1.50\tbob\tPC01\t3.00", order), 1);
    EXPECT_EQ(order.id, 7);
    EXPECT_EQ(order.name, L"Tea");
    EXPECT_EQ(order.count, 2);
    EXPECT_FLOAT_EQ(order.price, 1.5f);
    EXPECT_EQ(order.member, L"bob");
    EXPECT_EQ(order.pc, L"PC01");
    EXPECT_FLOAT_EQ(order.cost, 3.0f);
}

TEST(RecordLine, RefusedLineLeavesTheRecordAsItWas)
{
    GroupInfo group;
    group.id = 4;
    group.name = L"kept";
    // Two fields where three are needed. The 9 in front is readable but must not reach the record,
    // so the field count has to be settled before anything is assigned.
    EXPECT_EQ(ParseGroupInfo(L"9\tother", group), 0);
    EXPECT_EQ(group.id, 4);
    EXPECT_EQ(group.name, L"kept");
    // An empty line has no fields at all, not one empty field, and is refused in the same way.
    EXPECT_EQ(ParseGroupInfo(L"", group), 0);
    EXPECT_EQ(group.id, 4);
}

TEST(RecordLine, MemberLineNeverCarriesThePasswordDigest)
{
    MemberInfo member;
    member.account = L"bob";
    member.password = L"d47674ac2c7e54972b55dccb0338e717";
    const std::wstring line = FormatMemberInfo(member);
    EXPECT_EQ(line.find(member.password), std::wstring::npos);
    // The third field stays in the line as an empty place, which keeps balance and the fields
    // after it at their positions. Without it 11 fields would be left and ParseMemberInfo would
    // refuse the line.
    EXPECT_EQ(SplitTabFields(line).size(), 12u);
    EXPECT_EQ(SplitTabFields(line)[2], L"");
}

TEST(RecordLine, SplitTabFieldsKeepsEmptyFieldsAtBothEnds)
{
    struct Case {
        std::wstring text;
        std::vector<std::wstring> fields;
    };
    // A text with n tabs gives n + 1 fields, except that an empty text gives none. The last case
    // has a NUL inside, so its length of 5 is passed; without it the string would end after the
    // first letter.
    const std::vector<Case> cases = {
        {L"", {}},
        {L"abc", {L"abc"}},
        {L"a\t\tb", {L"a", L"", L"b"}},
        {L"a\t", {L"a", L""}},
        {L"\t", {L"", L""}},
        {L"\ta", {L"", L"a"}},
        {L"\t\t", {L"", L"", L""}},
        {std::wstring(L"a\0b\tc", 5), {std::wstring(L"a\0b", 3), L"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        EXPECT_EQ(SplitTabFields(c.text), c.fields);
    }
}

// Reading skips leading blanks, takes a sign and digits, and stops at the first other character,
// so 1.9 gives 1 and a text that does not start with a number gives 0. Values out of range go to
// the nearest limit: 99999999999 read as an int gives INT_MAX, not the 1215752191 that dropping
// the upper bits would leave.
TEST(RecordLine, IntegerFieldsReadTheLeadingNumberClamped)
{
    struct Case {
        std::wstring field;
        int64_t asInt64;
        int asInt;
    };
    // A replacement character in front is not a blank, so the digits behind it do not count. The
    // literal with 34 is split because \034 would be read as one octal escape.
    const std::vector<Case> cases = {
        {L"42", 42, 42},
        {L"  -17xyz", -17, -17},
        {L"+5", 5, 5},
        {L"", 0, 0},
        {L"abc", 0, 0},
        {L"-", 0, 0},
        {L"1.9", 1, 1},
        {L"\uFFFD12", 0, 0},
        {std::wstring(L"12\0"
                      L"34",
                      5),
         12, 12},
        {L"99999999999", 99999999999, INT_MAX},
        {L"-99999999999", -99999999999, INT_MIN},
        {L"9223372036854775807", INT64_MAX, INT_MAX},
        {L"9223372036854775808", INT64_MAX, INT_MAX},
        {L"-9223372036854775808", INT64_MIN, INT_MIN},
        {L"-99999999999999999999999999", INT64_MIN, INT_MIN},
        {std::wstring(5000, L'9'), INT64_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.field));
        EXPECT_EQ(ReadInt64Field(c.field), c.asInt64);
        EXPECT_EQ(ReadIntField(c.field), c.asInt);
    }
}

// A NaN or an infinity in a money field would spread through later sums, so neither the words inf
// and nan nor an overflow may produce one.
TEST(RecordLine, FractionFieldsReadDecimalNotationOnlyAndStayFinite)
{
    struct Case {
        std::wstring field;
        float value;
    };
    // 0x1p3 gives the 0 before the x, where strtod would give 8, and 1,5 stops at the comma. An
    // exponent without digits is dropped, so 2e is 2. 1e39 still fits a double but not a float,
    // 1e99999 fits neither, and both give FLT_MAX.
    const std::vector<Case> cases = {
        {L"1.50", 1.5f},
        {L" -0.25", -0.25f},
        {L"+2", 2.0f},
        {L".5", 0.5f},
        {L"3.", 3.0f},
        {L"1.5e2", 150.0f},
        {L"2e", 2.0f},
        {L"1,5", 1.0f},
        {L"", 0.0f},
        {L".", 0.0f},
        {L"abc", 0.0f},
        {L"inf", 0.0f},
        {L"nan", 0.0f},
        {L"-infinity", 0.0f},
        {L"0x1p3", 0.0f},
        {L"\uFFFD1.5", 0.0f},
        {L"1e39", FLT_MAX},
        {L"1e99999", FLT_MAX},
        {L"-1e99999", -FLT_MAX},
        {L"1e-99999", 0.0f},
        {std::wstring(5000, L'9'), FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.field));
        // Exact comparison works because a float holds the values of this table, such as 1.5 and
        // -0.25, without rounding.
        EXPECT_EQ(ReadFloatField(c.field), c.value);
    }
}

TEST(RecordLine, BadBytesInALineFromTheWireNeitherCrashNorShiftFields)
{
    // Each line has seven fields. The s suffix keeps the NULs, which would otherwise end the
    // string, and the first literal is split because \xfea would be read as one escape. In the
    // third line \xc3 announces a second byte that a tab cannot be; if the tab were swallowed,
    // fewer than seven fields would be left.
    const std::vector<std::string> lines = {
        "7\tT\xff\xfe"
        "a\t2\t1.50\tbob\tPC01\t3.00"s,
        "7\0\tTea\t2\0\t1.50\tbob\t\0\t3.00"s,
        "\xc3\t\xc3\t\xc3\t\xc3\t\xc3\t\xc3\t\xc3",
        "1e999999\t\t-99999999999999999999\t-1e999999\t\t\t" + std::string(100000, 'x'),
    };
    for (const std::string& bytes : lines) {
        OrderInfo order;
        EXPECT_EQ(ParseOrderInfo(platform::FromUtf8(bytes), order), 1);
        EXPECT_EQ(SplitTabFields(FormatOrderInfo(order)).size(), 7u);
        // Both comparisons are false for a NaN, so this rules it out along with the infinities.
        EXPECT_TRUE(order.price <= FLT_MAX && order.price >= -FLT_MAX);
    }
    OrderInfo order;
    ASSERT_EQ(ParseOrderInfo(platform::FromUtf8(lines[0]), order), 1);
    // The two bad bytes became one replacement character each inside the name, and the count
    // behind them is still the third field.
    EXPECT_EQ(order.name, L"T\uFFFD\uFFFDa");
    EXPECT_EQ(order.count, 2);
    ASSERT_EQ(ParseOrderInfo(platform::FromUtf8(lines[3]), order), 1);
    EXPECT_EQ(order.count, INT_MIN);
    EXPECT_EQ(order.price, -FLT_MAX);
}

// Lines of random characters that lines are made of: every type either refuses the line or
// reads a record whose own line has exactly its field count and no line end.
TEST(RecordLine, RandomLinesNeverBreakAParser)
{
    // The tab is listed three times, so about one character in ten is a tab and the lines fall on
    // both sides of the field counts, which run from 3 for GroupInfo to 18 for PcInfo. The NUL is
    // added as a character because it would end the literal.
    const std::wstring alphabet =
        std::wstring(L"\t\t\t\r\n") + L'\0' + L"0123456789-+.eE,|abc \u00e9\uFFFD\U0001F600";
    // The fixed seed repeats the same lines from run to run, so a failure can be reproduced.
    std::mt19937 random(2000);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 120);
    const std::vector<LineCase> cases = RoundTripCases();
    for (int round = 0; round < 2000; ++round) {
        std::wstring line(length(random), L' ');
        for (wchar_t& c : line) {
            c = alphabet[pick(random)];
        }
        for (const LineCase& c : cases) {
            SCOPED_TRACE(c.label);
            const size_t fieldCount = SplitTabFields(c.expectedLine).size();
            std::wstring rewritten;
            const int result = c.parseAndWrite(line, rewritten);
            // The number of fields alone decides whether a line is accepted; odd content, such as
            // letters in a number field, is no reason to refuse.
            EXPECT_EQ(result, SplitTabFields(line).size() >= fieldCount ? 1 : 0);
            if (result == 1) {
                EXPECT_EQ(SplitTabFields(rewritten).size(), fieldCount);
                // CR and LF are in the alphabet and reach text fields through the parser, so the
                // writing has to remove them.
                EXPECT_EQ(rewritten.find_first_of(L"\r\n"), std::wstring::npos);
            }
        }
    }
}

TEST(RecordLine, ReportDateIsTheLocalTimeAsSortableText)
{
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer from getenv. Later, saved is only
    // tested for null, which tells an unset TZ from an empty one.
    const std::string savedTz = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const std::wstring utc = FormatReportDate(1704105609); // 2024-01-01 10:40:09 UTC
    // In POSIX notation EST5 lies five hours behind UTC and has no summer time, so 10:40:09
    // becomes 05:40:09.
    setenv("TZ", "EST5", 1);
    tzset();
    const std::wstring est = FormatReportDate(1704105609);
    if (saved) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(utc, L"2024-01-01 10:40:09");
    EXPECT_EQ(est, L"2024-01-01 05:40:09");
}

TEST(RecordLine, TabCrAndLfInTextsBecomeBlanksSoNoLineCanBeForged)
{
    // Each character gives one blank, so CR and LF together give two and the length of the text
    // stays the same.
    EXPECT_EQ(CleanRecordText(L"a\tb\r\nc"), L"a b  c");
    EXPECT_EQ(CleanRecordText(L"plain \u00e9"), L"plain \u00e9");

    MemberInfo member;
    member.id = 1;
    member.account = L"eve";
    // The text behind the line end is laid out like the first five fields of a member line: id 99,
    // account, the empty third field, balance and group. Written as it is, it would begin a line
    // of its own.
    member.email = L"x\r\n99\tadmin\t\t1000.00\tAdmin";
    member.lastName = L"a\tb";
    const std::wstring line = FormatMemberInfo(member);
    EXPECT_EQ(line.find_first_of(L"\r\n"), std::wstring::npos);
    ASSERT_EQ(SplitTabFields(line).size(), 12u);

    MemberInfo back;
    ASSERT_EQ(ParseMemberInfo(line, back), 1);
    EXPECT_EQ(back.lastName, L"a b");
    EXPECT_EQ(back.email, L"x  99 admin  1000.00 Admin");
    // Group and balance still hold their defaults, so nothing from the email moved into other
    // fields.
    EXPECT_EQ(back.group, L"Guest");
    EXPECT_FLOAT_EQ(back.balance, 0.0f);
}

TEST(RecordLine, MoneyTravelsWithTwoDecimals)
{
    PriceInfo price;
    // 0.006 is written as 0.01 and 1.0625 as 1.06, so a trip over the line rounds to hundredths
    // and does not give the original value back.
    price.round = 0.006f;
    price.price1 = 1.0625f;
    PriceInfo back;
    ASSERT_EQ(ParsePriceInfo(FormatPriceInfo(price), back), 1);
    EXPECT_FLOAT_EQ(back.round, 0.01f);
    EXPECT_FLOAT_EQ(back.price1, 1.06f);
}

// The console's window library switches to the user's locale; lines must not follow it.
TEST(RecordLine, CommaLocaleChangesNeitherWritingNorReading)
{
    const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : locales) {
        // setlocale returns null and changes nothing if the locale is not installed. The first one
        // that works stays in force for the calls below.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    OrderInfo order;
    order.price = 1.5f;
    // Under such a locale printf would write 1,50, and strtod would stop at the point of 1.50 and
    // give 1.
    const std::wstring line = FormatOrderInfo(order);
    OrderInfo back;
    const int parsed = ParseOrderInfo(L"1\tTea\t2\t1.50\tbob\tPC01\t3.00", back);
    // Reset before the first assertion, since a failing ASSERT_EQ leaves the function and the
    // comma would stay in force for later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(line, L"-1\t\t0\t1.50\t\t\t0.00");
    ASSERT_EQ(parsed, 1);
    EXPECT_FLOAT_EQ(back.price, 1.5f);
}

} // namespace
