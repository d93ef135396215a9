#pragma once
// The system information text that every PC and console sends to the billing service: the
// network identity of the interface that carries the PC's address, as a key=value list.
#include <cstdint>
#include <string>

class NetInfo;

// The key=value list of the keys hostname, mac, gateway, netmask, dns and speed, ended by
// CRLF. A key whose value is missing is left out, and the chain stops at the first missing
// one: no mac means nothing after the host name, no gateway no netmask, dns or speed.
[[nodiscard]] std::wstring BuildSystemInfoText(NetInfo& source);

// "1000M", "100M", "%dM" or "-" for a link speed in bits per second.
[[nodiscard]] std::wstring GetAdapterSpeedText(uint64_t bitsPerSecond);
