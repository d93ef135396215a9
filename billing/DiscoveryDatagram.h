#pragma once
// The discovery datagrams: a peer's probe for the billing service and the service's answer
// naming the address and port of the socket that received the probe. Neither carries a
// terminating zero.
#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kDiscoveryProbe = "who is vantrel server\r\n";
inline constexpr std::string_view kDiscoveryAnswerStart = "vantrel server ";

// The datagram starts with the probe, compared without regard to case over the probe's length.
[[nodiscard]] bool IsDiscoveryProbe(std::string_view datagram);

// "vantrel server <dotted address>:<port>\r\n" for the receiving socket's own address.
[[nodiscard]] std::string BuildDiscoveryAnswer(const sockaddr_in& ownAddress);

// The datagram starts with the answer text, compared without regard to case.
[[nodiscard]] bool IsDiscoveryAnswer(std::string_view datagram);

struct DiscoveryAnswer {
    std::wstring address; // as the answer names it
    int port = 0;
};
// The address and port of an answer; none when the datagram is no answer, holds no ":" or
// names no port from 1 to 65535.
[[nodiscard]] std::optional<DiscoveryAnswer> ParseDiscoveryAnswer(std::string_view datagram);
