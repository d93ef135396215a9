#pragma once
// The wire form of the local control channel between a program's service side and its windows:
// "%u,%u,%u,%u\r\n" lines of item, message, wParam and lParam, and texts in UTF-8 CR LF lines
// ended by a line holding only ".". A text line that begins with "." is sent with one more "."
// in front, so no text can end itself early or smuggle in lines of the channel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ServiceBasic.h"

// The channel's ports: the first free one of these is the server's.
inline constexpr int kControlFirstPort = 8001;
inline constexpr int kControlLastPort = 8020;

// Request items: a text argument follows, the answer carries a text, or both.
inline constexpr int32_t kItemTextArgument = -1;
inline constexpr int32_t kItemTextAnswer = -2;
inline constexpr int32_t kItemTextBoth = -3;

// The largest answer buffer a request may ask for, in characters; 0 and larger sizes are refused.
inline constexpr uint32_t kMaxAnswerChars = 65536;
// The longest text (UTF-8 bytes) either end reads; a longer one ends the connection.
inline constexpr size_t kMaxControlTextBytes = 1024 * 1024;
// The line buffer of every channel read.
inline constexpr int kControlLineBuffer = 4097;

struct ControlMessageInfo {
    int32_t item = 0;
    uint32_t message = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    bool operator==(const ControlMessageInfo&) const = default;
};

// "%u,%u,%u,%u\r\n"; negative items as their unsigned 32-bit values.
[[nodiscard]] std::string FormatControlLine(const ControlMessageInfo& info);
// Reads the four numbers as sscanf's "%u,%u,%u,%u" does: the numbers missing after the first
// mismatch count 0.
[[nodiscard]] ControlMessageInfo ParseControlLine(std::string_view line);

// Messages that carry a text in an event: the message box (0), WM_SETTEXT and CB_ADDSTRING, or
// any message for item -1.
[[nodiscard]] bool EventCarriesText(int32_t item, uint32_t message);

// The text as it travels: CR LF line ends (CR, LF and CR LF alike), dot-stuffed, then "\r\n.\r\n".
[[nodiscard]] std::string EncodeControlText(std::string_view utf8);
// Reads one text up to its "." line and undoes the stuffing; the final line end is dropped.
// Nothing when a read fails (close, error, stop, deadline) or the text passes maxBytes.
[[nodiscard]] std::optional<std::string> ReadControlText(const CServiceBasic* service, platform::SocketHandle socket,
                                                         size_t maxBytes = kMaxControlTextBytes,
                                                         Deadline deadline = kNoDeadline);

// Sends the whole of the bytes; true only when all went out.
bool SendControlBytes(platform::SocketHandle socket, std::string_view bytes);

// Milliseconds of a monotonic clock, cut to 32 bits and never 0: 0 means "stopped" on the channel.
[[nodiscard]] uint32_t GetTickCount();
