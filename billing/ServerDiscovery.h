#pragma once
// Finding the billing service: a probe from every own address to the configured server
// address, answered by the service with the address and port of the socket that got it.
#include <string>

class CServiceBasic;
namespace platform {
class AddressSource;
}

// The port the billing service listens on for requests and probes.
inline constexpr int kBillingPort = 2000;

// Probes from every own address (and 127.0.0.1) to the address and probePort. 1 when the
// billing service there answered: port = the port it named. An answer counts only when it
// comes from the probed address and port and names that address, so neither a forged datagram
// nor another program of the server PC can send the caller elsewhere. 0 when the address is no
// dotted IPv4 address, nothing answered within a second, the service object stopped, or no
// answer came in the time limit of one call.
[[nodiscard]] int DiscoverServer(const std::wstring& address, int& port, const CServiceBasic& service,
                                 platform::AddressSource& localAddresses, int probePort = kBillingPort);

// An address the settings may name as the server: dotted IPv4 of four parts, and not the
// broadcast address.
[[nodiscard]] bool IsServerAddress(const std::wstring& address);
