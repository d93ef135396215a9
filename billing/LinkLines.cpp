/*
 * Assembles protocol lines from the pieces that ReadLine delivers and gives small helpers to take
 * them apart. ReadLineToEnd does the reading; ReadWholeLine turns both an overlong line and a
 * failure into false. The helpers that return views copy nothing, so their results last only as
 * long as the text passed in.
 */
#include "billing/LinkLines.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstring>


namespace {

constexpr int kLineBufferBytes = 4096;

bool EndsWithLineEnd(const std::string& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

} // namespace

LineRead ReadLineToEnd(const CServiceBasic* service, platform::SocketHandle socket, std::string& line,
                       size_t maxBytes, Deadline deadline)
{
    line.clear();
    char buffer[kLineBufferBytes];
    bool overlong = false;
    for (;;) {
        // One deadline covers all pieces, so a peer that sends slowly cannot stretch the wait.
        if (!CServiceBasic::ReadLine(service, socket, buffer, sizeof(buffer), deadline)) {
            return LineRead::Failed;
        }
        const size_t length = strnlen(buffer, sizeof(buffer));
        if (overlong) {
            // Only the end of the dropped line matters now.
            line.assign(buffer, length);
        } else {
            line.append(buffer, length);
            // The 2 is for CR LF: with maxBytes 10, a line of 10 characters makes 12 bytes and
            // passes, while 13 bytes are too many.
            overlong = line.size() > maxBytes + 2;
        }
        if (EndsWithLineEnd(line)) {
            if (overlong) {
                line.clear();
                return LineRead::Overlong;
            }
            return LineRead::Line;
        }
    }
}

bool ReadWholeLine(const CServiceBasic* service, platform::SocketHandle socket, std::string& line,
                   size_t maxBytes, Deadline deadline)
{
    return ReadLineToEnd(service, socket, line, maxBytes, deadline) == LineRead::Line;
}

std::string_view TrimLineEnds(std::string_view text)
{
    const auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
    while (!text.empty() && isEnd(text.back())) {
        text.remove_suffix(1);
    }
    while (!text.empty() && isEnd(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::optional<std::string_view> AfterPrefix(std::string_view text, std::string_view lowerPrefix)
{
    if (!platform::StartsWithAsciiNoCase(text, lowerPrefix)) {
        return std::nullopt;
    }
    return text.substr(lowerPrefix.size());
}

int64_t LeadingNumber(std::string_view text, int64_t cap)
{
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Capping at each digit keeps the value small: with cap 100, "1234" goes 1, 12, 100, 100.
        // The cap must leave room for cap * 10 + 9 in an int64_t.
        value = std::min<int64_t>(value * 10 + (c - '0'), cap);
    }
    return value;
}
