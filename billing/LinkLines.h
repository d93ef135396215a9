#pragma once
// Reading the lines of the billing protocol on the peers' side (the console link and the
// client's connection): replies of any length, pushed commands and their prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ServiceBasic.h"

// Every line the service pushes on a channel starts so.
inline constexpr std::string_view kPushPrefix = "servercmd ";

enum class LineRead {
    Line,     // a whole line, its CR LF kept
    Overlong, // a line over the limit, read to its end and dropped
    Failed,   // close, error, stop or time-out
};

// One whole line however long, up to maxBytes. A longer line is read on to its end and
// dropped, so the next read starts with the next line.
[[nodiscard]] LineRead ReadLineToEnd(const CServiceBasic* service, platform::SocketHandle socket,
                                     std::string& line, size_t maxBytes, Deadline deadline);
// The same, true only for a whole line within the limit.
[[nodiscard]] bool ReadWholeLine(const CServiceBasic* service, platform::SocketHandle socket,
                                 std::string& line, size_t maxBytes, Deadline deadline);

// The text without CR and LF at both ends.
[[nodiscard]] std::string_view TrimLineEnds(std::string_view text);

// The text after a prefix (lower case) compared without regard to case; none when it does not
// start so.
[[nodiscard]] std::optional<std::string_view> AfterPrefix(std::string_view text,
                                                          std::string_view lowerPrefix);

// Leading decimal digits as a number, 0 when there are none; capped so that no text overflows.
[[nodiscard]] int64_t LeadingNumber(std::string_view text, int64_t cap);
