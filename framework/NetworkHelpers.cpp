/*
 * Answers questions about this machine's IPv4 addresses and port owners, and sends Wake-on-LAN
 * packets. The addresses are fetched afresh on each call and stay in network byte order until they
 * are turned into text or compared by their first octet. SendWakeOnLan reads the whole hardware
 * address before it opens a socket, then sends one packet from each own address. The port
 * functions find a process id first and derive the executable's path from it.
 */
#include "framework/NetworkHelpers.h"

#include "framework/SystemHelpers.h"
#include "platform/LocalAddresses.h"
#include "platform/PortOwner.h"
#include "platform/ProcessList.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <optional>
#include <chrono>
#include <thread>
#include <cwctype>

#include <arpa/inet.h>

namespace {

// Six pairs of digits and five separators: 6 * 2 + 5 = 17.
constexpr size_t kMacTextLength = 17;
constexpr size_t kMaxPortOwnerPath = 259;
constexpr size_t kMaxPortOwnerBuffer = 1024;
constexpr auto kWakeOnLanGap = std::chrono::milliseconds(10);

std::vector<in_addr_t> OwnAddresses() { return platform::LocalAddressSource().get()->Ipv4Addresses(); }

std::wstring AddressText(in_addr_t address) { return platform::FromUtf8(platform::AddressText(in_addr{address})); }

// One "%x" conversion as the C library reads it: blanks, a sign, an optional 0x, hex digits.
bool ReadHexNumber(std::wstring_view text, size_t& pos, uint32_t& value)
{
    while (pos < text.size() && std::iswspace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-'))
        negative = text[pos++] == L'-';
    // The prefix is skipped only when a hex digit follows it. In "0xg" the 0 is read as the number
    // and pos stops at the "x".
    if (pos + 2 < text.size() && text[pos] == L'0' && (text[pos + 1] | 0x20) == L'x' && std::iswxdigit(text[pos + 2]))
        pos += 2;
    size_t digits = 0;
    uint32_t number = 0;
    for (; pos < text.size() && std::iswxdigit(text[pos]); ++pos, ++digits) {
        const wchar_t c = text[pos];
        // Setting bit 0x20 turns an upper-case letter into lower case, so "F" and "f" both give
        // 15. The loop condition lets only hex digits through.
        const uint32_t digit = c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
        number = number * 16 + digit; // wraps: only the low byte is used
    }
    // Unsigned negation wraps: "-1" becomes 0xFFFFFFFF, whose low byte is 0xFF.
    value = negative ? 0u - number : number;
    return digits > 0;
}

// Six hexadecimal numbers joined by ":" or "-" (one separator throughout); the low byte of each
// is used. Nothing when a number is missing, so no packet for a wrong address goes out.
std::optional<std::array<uint8_t, 6>> ReadMacAddress(std::wstring_view text)
{
    std::array<uint8_t, 6> mac{};
    size_t pos = 0;
    wchar_t separator = 0;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size())
                return std::nullopt;
            // The first separator found fixes the one for the rest, so "01-02:03-04-05-06" fails
            // at the colon.
            if (separator == 0 && (text[pos] == L':' || text[pos] == L'-'))
                separator = text[pos];
            if (text[pos] != separator)
                return std::nullopt;
            ++pos;
        }
        uint32_t value = 0;
        if (!ReadHexNumber(text, pos, value))
            return std::nullopt;
        mac[i] = static_cast<uint8_t>(value & 0xFF);
    }
    // Text left over after the sixth number makes the whole address invalid.
    if (pos != text.size())
        return std::nullopt;
    return mac;
}

} // namespace

bool IsLocalHostAddress(const std::wstring& address)
{
    if (address == L"127.0.0.1")
        return true;
    const std::vector<in_addr_t> own = OwnAddresses();
    // Compared as text, so another spelling of the same address does not match.
    return std::any_of(own.begin(), own.end(), [&](in_addr_t item) { return AddressText(item) == address; });
}

bool IsLocalIp(uint32_t address)
{
    const std::vector<in_addr_t> own = OwnAddresses();
    return std::find(own.begin(), own.end(), address) != own.end();
}

std::wstring GetLocalIpAddress()
{
    const std::vector<in_addr_t> own = OwnAddresses();
    const auto classC = std::find_if(own.begin(), own.end(), [](in_addr_t item) {
        const uint32_t first = ntohl(item) >> 24;
        return first >= 192 && first <= 223;
    });
    if (classC != own.end())
        return AddressText(*classC);
    return own.empty() ? std::wstring() : AddressText(own.front());
}

bool SendWakeOnLan(const std::wstring& macAddress, const WakeOnLanTarget& target)
{
    if (macAddress.size() != kMacTextLength)
        return false;
    const std::optional<std::array<uint8_t, 6>> mac = ReadMacAddress(macAddress);
    if (!mac)
        return false;
    // Six bytes of 0xFF and 16 copies of the address fill 6 + 16 * 6 = 102 bytes; the last 6 stay
    // zero.
    std::array<uint8_t, 108> packet{};
    std::fill_n(packet.begin(), 6, 0xFF);
    for (size_t copy = 0; copy < 16; ++copy)
        std::copy(mac->begin(), mac->end(), packet.begin() + 6 + 6 * copy);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address is already in network byte order and is copied as it is; the port is in host
    // order and needs htons.
    to.sin_addr.s_addr = target.address;
    to.sin_port = htons(target.port);
    for (const in_addr_t address : OwnAddresses()) {
        const platform::Socket socket = platform::CreateUdpSocket();
        if (!socket)
            continue;
        // Without the broadcast option the system refuses a send to a broadcast address.
        platform::SetBroadcast(socket.get());
        platform::SetReuseAddress(socket.get());
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // Binding to the own address makes it the packet's source; the port stays 0, so the system
        // picks a free one.
        from.sin_addr.s_addr = address;
        // A failed bind or send on one interface does not keep the others from sending.
        static_cast<void>(platform::BindSocket(socket.get(), from) &&
                          platform::SendDatagram(socket.get(), packet.data(), packet.size(), to));
        std::this_thread::sleep_for(kWakeOnLanGap);
    }
    // True says that the text was a valid address, not that a packet went out: failed sockets,
    // binds and sends are passed over.
    return true;
}

uint32_t GetPortOwnerPid(uint16_t port, bool tcp)
{
    return static_cast<uint32_t>(platform::FindPortOwner(port, tcp ? platform::PortProtocol::Tcp : platform::PortProtocol::Udp));
}

std::wstring GetPortOwnerPath(uint16_t port)
{
    EnableDebugPrivilege();
    const uint32_t pid = GetPortOwnerPid(port, true);
    if (pid == 0)
        return {};
    return platform::ProcessExePath(static_cast<pid_t>(pid)).substr(0, kMaxPortOwnerPath);
}

bool GetPortOwner(uint16_t port, std::wstring* path, uint32_t* processId)
{
    const uint32_t pid = GetPortOwnerPid(port, true);
    if (processId)
        *processId = pid;
    // Without a listener the path keeps its old content, so callers tell the cases apart by the
    // process id being 0.
    if (pid != 0 && path)
        *path = platform::ProcessExePath(static_cast<pid_t>(pid)).substr(0, kMaxPortOwnerBuffer);
    return true;
}
