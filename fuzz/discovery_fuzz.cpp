// Discovery datagrams from anyone on the network: the service's probe test and the peer's
// answer reader. An answer that names an address and port must be built back to the same.
// The dotted-address reader, which also reads pushed "vnc ready" targets, on the same bytes.
#include <arpa/inet.h>

#include <cstdint>

#include "billing/DiscoveryDatagram.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view datagram = fuzz::Bytes(data, size);
    if (const auto dotted = platform::ParseIpv4(datagram, 0)) {
        const auto again = platform::ParseIpv4(platform::AddressText(dotted->sin_addr), 0);
        FUZZ_EXPECT(again && again->sin_addr.s_addr == dotted->sin_addr.s_addr);
    }
    (void)IsDiscoveryProbe(datagram);
    const std::optional<DiscoveryAnswer> answer = ParseDiscoveryAnswer(datagram);
    if (!answer) {
        return 0;
    }
    FUZZ_EXPECT(IsDiscoveryAnswer(datagram));
    FUZZ_EXPECT(answer->port >= 1 && answer->port <= 65535);
    const auto address = platform::ParseIpv4(platform::ToUtf8(answer->address), static_cast<uint16_t>(answer->port));
    if (address) {
        const std::optional<DiscoveryAnswer> again = ParseDiscoveryAnswer(BuildDiscoveryAnswer(*address));
        FUZZ_EXPECT(again && again->port == answer->port);
        FUZZ_EXPECT(platform::ParseIpv4(platform::ToUtf8(again->address), 0)->sin_addr.s_addr ==
                    address->sin_addr.s_addr);
    }
    return 0;
}
