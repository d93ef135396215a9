#pragma once
// The replies of the billing protocol, byte for byte, for the side that writes them and the
// side that reads them. The first line of a reply is in the ANSI code page, record lines are
// UTF-8, every line ends with CR LF. A CR or LF inside a text would break the reply's line
// structure, so the builders write it as a blank.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The answer to a line that starts with no command word.
inline constexpr std::string_view kVersionErrorReply = "-ERR VERSION_ERROR\r\n";

// "+OK \r\n"
[[nodiscard]] std::string BuildAckReply();
// "+OK\r\n"
[[nodiscard]] std::string BuildBareAckReply();
// "+OK <message>\r\n" or "-ERR <message>\r\n".
[[nodiscard]] std::string BuildResultReply(bool success, std::wstring_view message);
// "+OK<message>\r\n" or "-ERR <message>\r\n".
[[nodiscard]] std::string BuildResultReplyWithoutBlank(bool success, std::wstring_view message);
// "-ERR <message>\r\n".
[[nodiscard]] std::string BuildErrorReply(std::wstring_view message);
// "+OK 1\r\n" and the record line, or "+OK 0\r\n" when there is no record.
[[nodiscard]] std::string BuildRecordReply(const std::optional<std::wstring>& recordLine);
// "+OK <n>\r\n" and the n record lines.
[[nodiscard]] std::string BuildListReply(const std::vector<std::wstring>& recordLines);
// "+OK 1\r\n" and the amount "%.2f\r\n".
[[nodiscard]] std::string BuildMoneyReply(float amount);
// "+OK 1\r\n" and the count "%d\r\n".
[[nodiscard]] std::string BuildCountReply(int count);
// "+OK <key=value list>\r\n".
[[nodiscard]] std::string BuildSessionReply(std::wstring_view keyValueList);
// "+OK <n>\r\n" and exactly the n bytes.
[[nodiscard]] std::string BuildBytesReply(std::string_view bytes);

// The first line of a reply as the reader takes it: a line starting with "+" is a success whose
// text follows its first four characters ("+OK "), any other line a failure whose text follows
// its first five ("-ERR "); read in the ANSI code page, CR and LF removed at both ends.
struct ReplyHead {
    bool success = false;
    std::wstring text;
};
[[nodiscard]] ReplyHead ReadReplyHead(std::string_view line);

// The count that a list, record or bytes reply announces in its head's text; none when the
// text is no decimal number from 0 to INT_MAX.
[[nodiscard]] std::optional<int> ReadReplyCount(std::wstring_view text);
