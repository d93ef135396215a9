#pragma once
// This machine's own addresses, Wake-on-LAN, and which process holds a local port.
#include <cstdint>
#include <string>

#include <netinet/in.h>

// True when the dotted text is one of this machine's IPv4 addresses or "127.0.0.1".
bool IsLocalHostAddress(const std::wstring& address);
// True when the address (network byte order) is one of this machine's addresses.
bool IsLocalIp(uint32_t address);
// The first own address in 192.0.0.0 to 223.255.255.255, else the first own address, else "".
std::wstring GetLocalIpAddress();

// Where Wake-on-LAN packets go: the limited broadcast, port 4000 (tests send to loopback).
struct WakeOnLanTarget {
    in_addr_t address = INADDR_BROADCAST; // network byte order
    uint16_t port = 4000;
};
// Reads the 17-character text as "%x:%x:%x:%x:%x:%x" (the low byte of each number; the read
// stops at the first mismatch and the remaining bytes stay 0) and sends the 108-byte packet
// from each own address in turn, 10 ms apart. False only for a text of another length.
bool SendWakeOnLan(const std::wstring& macAddress, const WakeOnLanTarget& target = {});

// The process that holds the local port: a TCP listener when tcp is set, else a UDP socket;
// 0 when none.
uint32_t GetPortOwnerPid(uint16_t port, bool tcp);
// The executable (at most 259 characters) of the process listening on the TCP port; empty
// when none or not readable.
std::wstring GetPortOwnerPath(uint16_t port);
// The listener's process id (0 when none) and, when given and there is one, its executable
// (at most 1024 characters). Always true.
bool GetPortOwner(uint16_t port, std::wstring* path, uint32_t* processId);
