/*
 * Builds the service's answer to a probe and, on the peer's side, recognises that answer and takes
 * it apart again.
 */
#include "billing/DiscoveryDatagram.h"

#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"

bool IsDiscoveryProbe(std::string_view datagram)
{
    return platform::StartsWithAsciiNoCase(datagram, kDiscoveryProbe);
}

std::string BuildDiscoveryAnswer(const sockaddr_in& ownAddress)
{
    return platform::FormatNarrow("vantrel server %s:%d\r\n", platform::AddressText(ownAddress.sin_addr),
                                  platform::AddressPort(ownAddress));
}

bool IsDiscoveryAnswer(std::string_view datagram)
{
    return platform::StartsWithAsciiNoCase(datagram, kDiscoveryAnswerStart);
}

std::optional<DiscoveryAnswer> ParseDiscoveryAnswer(std::string_view datagram)
{
    if (!IsDiscoveryAnswer(datagram))
        return std::nullopt;
    // For "vantrel server pc:80\r\n" the rest is "pc:80\r\n", which gives the address "pc" and
    // port 80. The address text is not checked here, and what follows the digits is ignored.
    const std::string_view rest = datagram.substr(kDiscoveryAnswerStart.size());
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    int port = 0;
    size_t i = colon + 1;
    // Stopping once the value passes 65535 keeps it at 655359 or less, so a long run of digits
    // cannot overflow the int.
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && port <= 65535; ++i)
        port = port * 10 + (rest[i] - '0');
    if (i == colon + 1 || port < 1 || port > 65535)
        return std::nullopt;
    return DiscoveryAnswer{platform::FromAnsi(rest.substr(0, colon)), port};
}
