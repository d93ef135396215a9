/*
 * Turns control messages and texts into channel bytes and back. FormatControlLine and
 * ParseControlLine handle the four-number line, EncodeControlText and ReadControlText the
 * dot-ended text that may follow it. The reader works piece by piece up to a byte limit and undoes
 * exactly what the encoder added.
 */
#include "framework/ControlMessage.h"

#include <chrono>
#include <cstring>

#include <algorithm>

#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

// One "%u": blanks, an optional sign, decimal digits; unsigned wrap-around for a minus sign as
// strtoul gives it. False when no digit follows.
bool ParseUnsigned(std::string_view text, size_t& pos, uint32_t& value)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    const size_t first = pos;
    uint64_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Capping after each digit keeps the 64-bit number from overflowing however many digits
        // arrive: 4294967296 ends as 4294967295.
        number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(text[pos] - '0'), UINT32_MAX);
        ++pos;
    }
    if (pos == first)
        return false;
    const auto magnitude = static_cast<uint32_t>(number);
    // "-1" gives 4294967295, the same value FormatControlLine writes for item -1; the cast in
    // ParseControlLine makes both -1 again.
    value = negative ? 0u - magnitude : magnitude;
    return true;
}

} // namespace

std::string FormatControlLine(const ControlMessageInfo& info)
{
    return platform::ToUtf8(platform::Format(L"%u,%u,%u,%u\r\n", static_cast<uint32_t>(info.item), info.message,
                                             info.wParam, info.lParam));
}

ControlMessageInfo ParseControlLine(std::string_view line)
{
    uint32_t values[4] = {};
    size_t pos = 0;
    // Leaving the loop early keeps the zeros set above: "5,7,x" gives 5, 7, 0, 0.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= line.size() || line[pos] != ',')
                break;
            ++pos;
        }
        if (!ParseUnsigned(line, pos, values[i]))
            break;
    }
    return {static_cast<int32_t>(values[0]), values[1], values[2], values[3]};
}

bool EventCarriesText(int32_t item, uint32_t message)
{
    return message == 0 || message == 12 || message == 323 || item == kItemTextArgument;
}

std::string EncodeControlText(std::string_view utf8)
{
    std::string wire;
    wire.reserve(utf8.size() + 8);
    bool lineStart = true;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            // The LF of a CR LF pair is skipped here, or the pair would travel as two line ends.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            wire += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            wire += '.';
        wire += c;
        lineStart = false;
    }
    wire += "\r\n.\r\n";
    return wire;
}

std::optional<std::string> ReadControlText(const CServiceBasic* service, platform::SocketHandle socket,
                                           size_t maxBytes, Deadline deadline)
{
    std::string text;
    bool lineStart = true;
    char buffer[kControlLineBuffer];
    // Every round takes at least one byte off a text that may not pass maxBytes.
    for (size_t round = 0; round <= maxBytes + 1; ++round) {
        if (!CServiceBasic::ReadLine(service, socket, buffer, sizeof buffer, deadline))
            return std::nullopt;
        std::string_view chunk(buffer, std::strlen(buffer));
        // A line longer than the buffer comes in several chunks. Only the first may hold a stuffed
        // dot or be the end mark, so lineStart stays false until a chunk ends in CR LF.
        const bool lineEnds = chunk.ends_with("\r\n");
        if (lineStart && chunk == ".\r\n") {
            // The encoder puts a CR LF before the end mark: "ab" travels as "ab\r\n.\r\n" and must
            // come back as "ab".
            if (text.ends_with("\r\n"))
                text.resize(text.size() - 2);
            return text;
        }
        if (lineStart && chunk.starts_with('.'))
            chunk.remove_prefix(1);
        if (text.size() + chunk.size() > maxBytes + 2) // the final line end is not counted
            return std::nullopt;
        text += chunk;
        lineStart = lineEnds;
    }
    return std::nullopt;
}

bool SendControlBytes(platform::SocketHandle socket, std::string_view bytes)
{
    return SendData(socket, static_cast<int>(bytes.size()), bytes.data());
}

uint32_t GetTickCount()
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const auto tick = static_cast<uint32_t>(now.count());
    // The 32-bit count passes 0 about every 49.7 days; that one millisecond reads as 1.
    return tick == 0 ? 1 : tick;
}
