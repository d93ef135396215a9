/*
 * Checks the text protocol in both directions: how a request line is recognised and taken apart,
 * and which bytes the replies and discovery datagrams are made of. A line goes first to
 * MatchCommandWord, then with the word found to ExtractArgumentText, whose result is the kind of
 * text the field, pair and key-value readers take. The functions are called directly, without a
 * server or a socket, and the expected replies are written out as literals. A failure here
 * therefore usually means that peers would see a different protocol.
 */
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/Protocol.h"

using namespace std::string_view_literals;

namespace {

// The words in the order the protocol matches them; peers depend on this order.
const std::vector<std::string_view> kExpectedOrder = {
    "getservercmd", "getlog", "login", "updatesysteminfo", "loginadmin", "checkout", "updateinfo",
    "changepassword", "giveorder", "notifywarning", "admincheckout", "startsession", "opentime",
    "cmdshutdown", "cmdvnc", "cmdvncmonitor", "cmdvncstop", "exitclient", "cmdupdateclient", "cmdprocessinfo",
    "endprocess", "addbonus", "moveclient", "updateposition", "pcdelete", "pcgetlistall", "pcget",
    "pcgetlistbyname", "pcgetlistbyip", "pcgetlistbysearchandtype", "pcupdategroup", "pcgetclientonline",
    "pcgetcost", "pcgroupaddnew", "pcgroupdelete", "pcgroupupdate", "pcgroupgetlistall", "pcgroupget",
    "pcgroupgetlistbyname", "memberimport", "memberaddnew", "memberdelete", "memberupdate",
    "membergetlistall", "memberget", "membergetlistbyname", "membergetlistbysearch",
    "membergetlistbysearchandtype", "memberchangepassword", "membergetphoto", "memberupdatephoto",
    "membergetstatus", "membertopup", "membertopupfix", "membergroupaddnew", "membergroupdelete",
    "membergroupupdate", "membergroupgetlistall", "membergroupget", "membergroupgetlistbyname", "priceaddnew",
    "pricedelete", "priceupdate", "pricegetlistall", "priceget", "pricegetlistbyname",
    "pricegetlistbypcgroup", "pricegetlistbymembergroup", "pricegetlistbygroup", "reportgetlistall",
    "reportgetlistbytype", "reportdelete", "productgroupaddnew", "productgroupdelete", "productgroupupdate",
    "productgroupgetlistall", "productgroupget", "productgroupgetlistbyname", "productaddnew",
    "productdelete", "productupdate", "productgetlistall", "productget", "productgetlistbyname",
    "productgetlistbygroup", "productgetlistbysearch", "productdelivery", "productsell", "configupdate",
    "configgetbykey", "orderdelete", "orderdeletebypc", "orderupdate", "ordergetlistall", "orderget",
    "ordergetlistbypc", "converttimetomoney", "checkconnect",
};

// Changes ASCII letters only and does not depend on the locale, in keeping with command words that
// are plain ASCII.
std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

} // namespace

// A word's enum value is also its index in the catalogue: getservercmd is 0 and checkconnect, the
// last of the 98, is 97. Adding a word in the middle therefore means changing the enum, the
// catalogue and the expected list at the same place.
TEST(CommandCatalogue, HoldsTheWordsInMatchingOrder)
{
    // Both sizes are fatal checks because the loop uses one index for both lists.
    ASSERT_EQ(kCommandCatalogue.size(), 98u);
    ASSERT_EQ(kExpectedOrder.size(), 98u);
    for (size_t i = 0; i < kCommandCatalogue.size(); ++i) {
        EXPECT_EQ(kCommandCatalogue[i].text, kExpectedOrder[i]) << i;
        EXPECT_EQ(static_cast<size_t>(kCommandCatalogue[i].word), i);
        EXPECT_EQ(CommandWordText(kCommandCatalogue[i].word), kExpectedOrder[i]);
    }
}

// The blank belongs to the match. "login \r\n" is a login with no arguments, but "login\r\n" and
// "login\t\r\n" are no command at all, so a peer must send the blank even when nothing follows it.
TEST(CommandCatalogue, EveryWordNeedsItsBlankAndIgnoresCase)
{
    for (const CommandEntry& entry : kCommandCatalogue) {
        const std::string word(entry.text);
        EXPECT_EQ(MatchCommandWord(word + " \r\n"), entry.word) << word;
        EXPECT_EQ(MatchCommandWord(Upper(word) + " x\r\n"), entry.word) << word;
        EXPECT_EQ(MatchCommandWord(word + "\r\n"), std::nullopt) << word;
        EXPECT_EQ(MatchCommandWord(word), std::nullopt) << word;
        EXPECT_EQ(MatchCommandWord(word + "\t\r\n"), std::nullopt) << word;
    }
}

// The blank after the word keeps the prefixes apart: "pcgetlistbyname PC01" does not begin with
// "pcget ", although it does begin with "pcget". The match also starts at the very first byte, so
// a leading blank or NUL gives no word.
TEST(CommandCatalogue, LongerWordsAreNotTakenByTheirPrefixes)
{
    struct Case {
        std::string_view line;
        std::optional<CommandWord> word;
    };
    // The sv suffix keeps the NUL inside the line; as a plain literal that row would be an empty
    // text. The literal with the two UTF-8 bytes is split because the "c" after it would otherwise
    // be read as another hex digit of the escape.
    const Case cases[] = {
        {"pcget 5\r\n", CommandWord::PcGet},
        {"pcgetlistbyname PC01\r\n", CommandWord::PcGetListByName},
        {"pcgetlistbyip 10.0.0.1\r\n", CommandWord::PcGetListByIp},
        {"PcGetListBySearchAndType a\tb\r\n", CommandWord::PcGetListBySearchAndType},
        {"login a|b\r\n", CommandWord::Login},
        {"LOGIN a|b\r\n", CommandWord::Login},
        {"loginadmin a|b\r\n", CommandWord::LoginAdmin},
        {"checkout a|b\r\n", CommandWord::CheckOut},
        {"cmdvnc 1\t10.0.0.1\r\n", CommandWord::CmdVnc},
        {"cmdvncmonitor 1\t10.0.0.1\r\n", CommandWord::CmdVncMonitor},
        {"cmdvncstop 1\t10.0.0.1\r\n", CommandWord::CmdVncStop},
        {"memberget 3\r\n", CommandWord::MemberGet},
        {"membergetlistbysearchandtype a\tb\r\n", CommandWord::MemberGetListBySearchAndType},
        {"membertopup 1\t2\top\r\n", CommandWord::MemberTopUp},
        {"membertopupfix 1\t2\t3\top\r\n", CommandWord::MemberTopUpFix},
        {"pcgroupget 1\r\n", CommandWord::PcGroupGet},
        {"orderdelete 1\top\r\n", CommandWord::OrderDelete},
        {"orderdeletebypc PC01\top\r\n", CommandWord::OrderDeleteByPc},
        {"getlog \r\n", CommandWord::GetLog},
        {"getservercmd \r\n", CommandWord::GetServerCmd},
        {"checkconnect \r\n", CommandWord::CheckConnect},
        {"checkconnect\r\n", std::nullopt},
        {" checkconnect \r\n", std::nullopt},
        {"pcge 5\r\n", std::nullopt},
        {"pcgetx 5\r\n", std::nullopt},
        {"\0checkconnect \r\n"sv, std::nullopt},
        {"ch\xc3\xa9" "ckconnect \r\n", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\r\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchCommandWord(c.line), c.word) << c.line;
}

TEST(RequestArguments, ArgumentTextIsTheRestOfTheLine)
{
    struct Case {
        std::string_view line;
        CommandWord word;
        std::wstring text;
    };
    const Case cases[] = {
        {"login a|b\r\n", CommandWord::Login, L"a|b"},
        {"getlog \r\n", CommandWord::GetLog, L""},
        {"getlog ", CommandWord::GetLog, L""},
        {"pcget \n5\r\r\n", CommandWord::PcGet, L"5"},
        {"memberget a\rb\r\n", CommandWord::MemberGet, L"a\rb"},
        {"pcgetlistbyname  PC\xc3\xa9 \r\n", CommandWord::PcGetListByName, L" PC\u00e9 "},
        {"pcgetlistbyname \xff\xfe\r\n", CommandWord::PcGetListByName, L"\ufffd\ufffd"},
        {"memberget a\0b\r\n"sv, CommandWord::MemberGet, std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractArgumentText(c.line, c.word), c.text) << c.line;
}

// Tabs separate, and nothing is skipped: "a\t" has two fields and "\t" has two empty ones. The
// empty text is the exception, with no fields rather than one empty field.
TEST(RequestArguments, FieldsKeepEmptyAndTrailingFields)
{
    struct Case {
        std::wstring text;
        std::vector<std::wstring> fields;
    };
    // The last row gives its length of 8 because the text holds a NUL. Control characters other
    // than the tab become blanks after the split, so "c\0d\x1f" turns into "c d " and keeps its
    // length.
    const Case cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a\t\tb", {L"a", L"", L"b"}},
        {L"a\t", {L"a", L""}},
        {L"\t", {L"", L""}},
        {L"\ta\t", {L"", L"a", L""}},
        {L"1\tTea\t2\t1.50", {L"1", L"Tea", L"2", L"1.50"}},
        // Control characters from the network never reach a stored text.
        {std::wstring(L"a\rb\tc\0d\x1f", 8), {L"a b", L"c d "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitArgumentFields(c.text), c.fields);

    const RequestFields fields(L"a\t");
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], L"a");
    EXPECT_EQ(fields[1], L"");
    // An index past the end gives an empty text instead of an error, so a missing field and an
    // empty one can be told apart only by size().
    EXPECT_EQ(fields[7], L"");
}

// Empty tokens are skipped, so position does not decide which part is which: "|pw" gives the
// account "pw" and no password. A third token is ignored, as in "a|b|c". A tab does not separate
// here but becomes a blank, like the line feed.
TEST(RequestArguments, PairSkipsEmptyTokens)
{
    struct Case {
        std::wstring text;
        std::wstring account;
        std::wstring password;
    };
    const Case cases[] = {
        {L"a|b", L"a", L"b"},     {L"|pw", L"pw", L""},    {L"a||b", L"a", L"b"},
        {L"a|b|c", L"a", L"b"},   {L"a", L"a", L""},       {L"a|", L"a", L""},
        {L"", L"", L""},          {L"|", L"", L""},        {L"||a||b||", L"a", L"b"},
        {L"a\n|\tb", L"a ", L" b"}, {L"\u00e9|\u00fc", L"\u00e9", L"\u00fc"},
    };
    for (const Case& c : cases) {
        const AccountPair pair = SplitAccountPair(c.text);
        EXPECT_EQ(pair.account, c.account) << c.text;
        EXPECT_EQ(pair.password, c.password) << c.text;
    }
    // A value argument is one text to the end of the line, so its tab is turned into a blank and
    // does not split it.
    EXPECT_EQ(ReadValueArgument(L"a\tb\rc"), L"a b c");
}

// The cleaning has to come after the percent-decoding, since %0D%0A holds no control character
// until it is decoded. Both characters become blanks, in keys as well as in values. Otherwise
// "servercmd lockui" would stand on a line of its own once the host name was written into a reply.
TEST(RequestArguments, KeyValueListsCannotCarryLineBreaks)
{
    const QueryMap values = ReadKeyValueArgument(L"hostname=PC01%0D%0Aservercmd+lockui&mac=00%3A1A&dns=%09&a%0Ab=1");
    const QueryMap expected = {
        {L"hostname", L"PC01  servercmd lockui"}, {L"mac", L"00:1A"}, {L"dns", L" "}, {L"a b", L"1"}};
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(ReadKeyValueArgument(L"").empty());
}

// The number after "+OK" counts the record lines that follow: 0 for no record, 1 for a single
// record, an amount or a count. BuildResultReplyWithoutBlank leaves out the blank for a success
// but keeps it after "-ERR". In a bytes reply the number is the length in bytes, and no line end
// follows the data.
TEST(ReplyForms, AreWrittenByteForByte)
{
    struct Case {
        std::string built;
        std::string_view expected;
    };
    // The same letter is sent in two encodings: U+00E9 is the single byte E9 in a first line and
    // C3 A9 in a record line. A character the code page lacks, such as U+0416, becomes "?". Line
    // breaks turn into blanks one for one, so "a\r\nb" has two. This keeps the number of lines
    // equal to the announced count.
    const Case cases[] = {
        {BuildAckReply(), "+OK \r\n"},
        {BuildBareAckReply(), "+OK\r\n"},
        {BuildResultReply(true, L"Done."), "+OK Done.\r\n"},
        {BuildResultReply(true, L""), "+OK \r\n"},
        {BuildResultReply(false, L"No such PC."), "-ERR No such PC.\r\n"},
        {BuildResultReplyWithoutBlank(true, L"Bonus added."), "+OKBonus added.\r\n"},
        {BuildResultReplyWithoutBlank(false, L"No such PC."), "-ERR No such PC.\r\n"},
        {BuildErrorReply(L"Invalid parameter."), "-ERR Invalid parameter.\r\n"},
        {BuildRecordReply(std::nullopt), "+OK 0\r\n"},
        {BuildRecordReply(L"7\tTea\t2"), "+OK 1\r\n7\tTea\t2\r\n"},
        {BuildListReply({}), "+OK 0\r\n"},
        {BuildListReply({L"1\ta", L"2\t"}), "+OK 2\r\n1\ta\r\n2\t\r\n"},
        {BuildMoneyReply(1.5f), "+OK 1\r\n1.50\r\n"},
        {BuildMoneyReply(1234.0f), "+OK 1\r\n1234.00\r\n"},
        {BuildCountReply(3), "+OK 1\r\n3\r\n"},
        {BuildSessionReply(L"username=bob&status=2"), "+OK username=bob&status=2\r\n"},
        {BuildBytesReply("\0\x01\xff"sv), "+OK 3\r\n\0\x01\xff"sv},
        {BuildBytesReply(""), "+OK 0\r\n"},
        // The first line is in the ANSI code page, record lines in UTF-8.
        {BuildResultReply(false, L"Caf\u00e9"), "-ERR Caf\xe9\r\n"},
        {BuildResultReply(false, L"\u0416"), "-ERR ?\r\n"},
        {BuildRecordReply(L"Caf\u00e9"), "+OK 1\r\nCaf\xc3\xa9\r\n"},
        // A line break inside a text cannot split a reply line.
        {BuildResultReply(true, L"a\r\nb"), "+OK a  b\r\n"},
        {BuildListReply({L"1\ta\rb", L"2\nservercmd lockui"}), "+OK 2\r\n1\ta b\r\n2 servercmd lockui\r\n"},
        {std::string(kVersionErrorReply), "-ERR VERSION_ERROR\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

// The first byte decides: "+" alone already counts as success, and an empty line, as left by a
// closed connection, counts as failure. The text is decoded with the code page, matching how first
// lines are written.
TEST(ReplyForms, HeadsAreReadAsPeersReadThem)
{
    struct Case {
        std::string_view line;
        bool success;
        std::wstring text;
    };
    const Case cases[] = {
        {"+OK \r\n", true, L""},
        {"+OK\r\n", true, L""},
        {"+OK 3\r\n", true, L"3"},
        {"+OK username=bob\r\n", true, L"username=bob"},
        {"-ERR VERSION_ERROR\r\n", false, L"VERSION_ERROR"},
        {"-ERR Caf\xe9\r\n", false, L"Caf\u00e9"},
        {"-ERR\r\n", false, L""},
        {"", false, L""},
        {"+", true, L""},
    };
    for (const Case& c : cases) {
        const ReplyHead head = ReadReplyHead(c.line);
        EXPECT_EQ(head.success, c.success) << c.line;
        EXPECT_EQ(head.text, c.text) << c.line;
    }

    EXPECT_EQ(ReadReplyCount(L"0"), 0);
    EXPECT_EQ(ReadReplyCount(L"42"), 42);
    EXPECT_EQ(ReadReplyCount(L"2147483647"), 2147483647);
    // Anything but a whole number from 0 to 2147483647 is refused, including a trailing blank.
    // Without the overflow check a peer's oversized count could turn into a small or negative one.
    for (const wchar_t* bad : {L"", L"x", L"-1", L"1 ", L"2147483648", L"99999999999999999999999"})
        EXPECT_EQ(ReadReplyCount(bad), std::nullopt) << bad;
}

// The datagram has to begin with the probe including its carriage return and line feed; whatever
// follows is ignored. The probe is 21 characters plus these two, which gives the 23 checked at the
// end.
TEST(DiscoveryDatagram, ProbeMatchesItsFirstBytesIgnoringCase)
{
    struct Case {
        std::string_view datagram;
        bool probe;
    };
    const Case cases[] = {
        {"who is vantrel server\r\n", true},
        {"WHO IS VANTREL SERVER\r\n", true},
        {"who is vantrel server\r\nmore", true},
        {"who is vantrel server\r\n\0"sv, true},
        {"who is vantrel server", false},
        {"who is vantrel server\n", false},
        {"who is vantrel", false},
        {"", false},
        {"vantrel server 10.0.0.1:2000\r\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDiscoveryProbe(c.datagram), c.probe) << c.datagram;
    EXPECT_EQ(kDiscoveryProbe.size(), 23u);
}

TEST(DiscoveryDatagram, AnswerNamesTheReceivingSocket)
{
    // Port and address are set in network byte order, as a socket would report them, so the answer
    // must convert the port back to print 2000.
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(2000);
    own.sin_addr.s_addr = inet_addr("192.168.1.20");
    const std::string answer = BuildDiscoveryAnswer(own);
    EXPECT_EQ(answer, "vantrel server 192.168.1.20:2000\r\n");
    // The terminating NUL of a C string must not become part of the datagram.
    EXPECT_EQ(answer.find('\0'), std::string::npos);

    const auto parsed = ParseDiscoveryAnswer(answer);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, L"192.168.1.20");
    EXPECT_EQ(parsed->port, 2000);

    const auto capitals = ParseDiscoveryAnswer("VANTREL SERVER 10.0.0.1:2001\r\n");
    // Fatal because the optional is dereferenced on the next lines.
    ASSERT_TRUE(capitals);
    EXPECT_EQ(capitals->address, L"10.0.0.1");
    EXPECT_EQ(capitals->port, 2001);

    // The port must be present and lie between 1 and 65535. 65536 is refused rather than cut to 16
    // bits, which would make it 0.
    for (std::string_view bad : {"vantrel server 10.0.0.1\r\n", "vantrel server 10.0.0.1:\r\n",
                                 "vantrel server 10.0.0.1:0\r\n", "vantrel server 10.0.0.1:65536\r\n",
                                 "vantrel server 10.0.0.1:99999999999999999999\r\n", "vantrel serve",
                                 "who is vantrel server\r\n"})
        EXPECT_EQ(ParseDiscoveryAnswer(bad), std::nullopt) << bad;
    // Recognising an answer is looser than parsing it: this line has no port and is refused by
    // ParseDiscoveryAnswer above. A true result here does not promise a usable address.
    EXPECT_TRUE(IsDiscoveryAnswer("vantrel server 10.0.0.1\r\n"));
}
