/*
 * Builds and reads protocol replies as plain strings, with no state and no sending. Texts pass
 * through OneLine before they are encoded, then HeadLine writes them in the ANSI code page or
 * AppendRecordLine in UTF-8; the two must not be swapped, since the reader decodes the head as
 * ANSI. On the reading side ReadReplyHead yields the head's text, and ReadReplyCount turns that
 * text into a count.
 */
#include "billing/ReplyForms.h"

#include <climits>

#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

// Replaces character by character, so the length stays the same and a CR LF pair becomes two
// blanks.
std::wstring OneLine(std::wstring_view text)
{
    std::wstring line(text);
    for (wchar_t& c : line) {
        if (c == L'\r' || c == L'\n')
            c = L' ';
    }
    return line;
}

std::string HeadLine(std::wstring_view text)
{
    return platform::ToAnsi(OneLine(text)) + "\r\n";
}

void AppendRecordLine(std::string& reply, std::wstring_view recordLine)
{
    reply += platform::ToUtf8(OneLine(recordLine));
    reply += "\r\n";
}

std::wstring_view TrimLineEnds(std::wstring_view text)
{
    while (!text.empty() && (text.front() == L'\r' || text.front() == L'\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string BuildAckReply()
{
    return BuildResultReply(true, {});
}

std::string BuildBareAckReply()
{
    return "+OK\r\n";
}

std::string BuildResultReply(bool success, std::wstring_view message)
{
    return HeadLine(std::wstring(success ? L"+OK " : L"-ERR ") + std::wstring(message));
}

std::string BuildResultReplyWithoutBlank(bool success, std::wstring_view message)
{
    // Only the success form drops the blank; a failure keeps it, because the reader skips five
    // characters there.
    return HeadLine(std::wstring(success ? L"+OK" : L"-ERR ") + std::wstring(message));
}

std::string BuildErrorReply(std::wstring_view message)
{
    return BuildResultReply(false, message);
}

std::string BuildRecordReply(const std::optional<std::wstring>& recordLine)
{
    if (!recordLine)
        return "+OK 0\r\n";
    std::string reply = "+OK 1\r\n";
    AppendRecordLine(reply, *recordLine);
    return reply;
}

std::string BuildListReply(const std::vector<std::wstring>& recordLines)
{
    std::string reply = platform::FormatNarrow("+OK %d\r\n", recordLines.size());
    for (const std::wstring& line : recordLines)
        AppendRecordLine(reply, line);
    return reply;
}

std::string BuildMoneyReply(float amount)
{
    return platform::FormatNarrow("+OK 1\r\n%.2f\r\n", amount);
}

std::string BuildCountReply(int count)
{
    return platform::FormatNarrow("+OK 1\r\n%d\r\n", count);
}

std::string BuildSessionReply(std::wstring_view keyValueList)
{
    return BuildResultReply(true, keyValueList);
}

std::string BuildBytesReply(std::string_view bytes)
{
    // The bytes follow unchanged and with no CR LF after them, so the announced length is the only
    // mark of where they end.
    std::string reply = platform::FormatNarrow("+OK %d\r\n", bytes.size());
    reply += bytes;
    return reply;
}

ReplyHead ReadReplyHead(std::string_view line)
{
    const bool success = !line.empty() && line.front() == '+';
    const size_t skip = success ? 4 : 5;
    // The length check keeps substr in range for short lines. A bare "+OK\r\n" has five
    // characters: skipping four leaves the LF, which the trimming removes, so its text is empty.
    const std::string_view rest = line.size() > skip ? line.substr(skip) : std::string_view{};
    return ReplyHead{success, std::wstring(TrimLineEnds(platform::FromAnsi(rest)))};
}

std::optional<int> ReadReplyCount(std::wstring_view text)
{
    if (text.empty())
        return std::nullopt;
    long long count = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        count = count * 10 + (c - L'0');
        // Checked after each digit, so the sum cannot overflow however long the text is.
        // 2147483647 passes, while 2147483648 is refused at its last digit. A sign or a blank is
        // refused too, and leading zeros are accepted.
        if (count > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(count);
}
