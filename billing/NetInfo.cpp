/*
 * Gathers the network facts of a Linux PC from system calls and from text files under /proc, /sys
 * and /etc. The file helpers return nothing when a read or conversion fails, and the callers turn
 * that into an empty string, -1 or an absent list, so one unreadable source does not cost the
 * other values. Interfaces first merges address entries by interface name, then adds gateway, link
 * type, hardware address and speed under that name.
 */
#include "billing/NetInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/TextCodec.h"

namespace {

constexpr unsigned kRouteFlagUp = 0x1;      // RTF_UP
constexpr unsigned kRouteFlagGateway = 0x2; // RTF_GATEWAY
// Files of /proc and /sys are small; a cap keeps a strange file from filling memory.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

// Reads up to the cap in one go, then cuts the buffer to what arrived. A longer file is truncated
// without an error, and an empty one gives an empty string, not nullopt.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(kMaxFileBytes), '\0');
    in.read(text.data(), kMaxFileBytes);
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case here, so testing fail() would reject ordinary files.
    if (in.bad()) {
        return std::nullopt;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string Trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::optional<int64_t> ReadNumberFile(const std::filesystem::path& path)
{
    const auto text = ReadSmallFile(path);
    if (!text) {
        return std::nullopt;
    }
    const std::string value = Trimmed(*text);
    int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number has to fill the whole trimmed text: "1000\n" gives 1000, while "10x", an empty
    // file or a value beyond int64_t gives nullopt.
    if (error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

std::wstring DottedAddress(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof(text))) {
        return {};
    }
    return platform::FromUtf8(text);
}

std::wstring UpperCase(std::string_view text)
{
    std::wstring result = platform::FromUtf8(text);
    std::transform(result.begin(), result.end(), result.begin(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    });
    return result;
}

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

} // namespace

std::map<std::string, std::wstring> ParseDefaultGateways(std::string_view routeTable)
{
    std::map<std::string, std::wstring> gateways;
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        if (!(fields >> iface >> destination >> gateway >> flags)) {
            continue;
        }
        unsigned long destinationValue = 0, gatewayValue = 0, flagValue = 0;
        // stoul throws on text without digits or out of range, but stops quietly at the first
        // foreign character, so the used length is compared as well. Either way just this line is
        // skipped.
        try {
            size_t used = 0;
            destinationValue = std::stoul(destination, &used, 16);
            if (used != destination.size())
                continue;
            gatewayValue = std::stoul(gateway, &used, 16);
            if (used != gateway.size())
                continue;
            flagValue = std::stoul(flags, &used, 16);
            if (used != flags.size())
                continue;
        } catch (const std::exception&) {
            continue;
        }
        // Destination 0 marks the default route. unsigned long can be wider than 32 bits, so a
        // larger gateway is dropped before the cast below would cut it. If an interface has
        // several default routes, the first line wins.
        if (destinationValue != 0 || gatewayValue > UINT32_MAX || (flagValue & kRouteFlagUp) == 0 ||
            (flagValue & kRouteFlagGateway) == 0 || gateways.count(iface) != 0) {
            continue;
        }
        // The kernel prints the network-order address as a host integer.
        in_addr address{};
        address.s_addr = static_cast<uint32_t>(gatewayValue);
        gateways[iface] = DottedAddress(address);
    }
    return gateways;
}

std::vector<std::wstring> ParseNameServers(std::string_view resolvConf)
{
    std::vector<std::wstring> servers;
    std::istringstream lines{std::string(resolvConf)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyword, address;
        if ((fields >> keyword >> address) && keyword == "nameserver") {
            in_addr parsed{};
            in6_addr parsed6{};
            // The parsed values serve as a validity test; the list keeps the address text as
            // written. A malformed address is dropped, a repeated one stays.
            if (inet_pton(AF_INET, address.c_str(), &parsed) == 1 ||
                inet_pton(AF_INET6, address.c_str(), &parsed6) == 1) {
                servers.push_back(platform::FromUtf8(address));
            }
        }
    }
    return servers;
}

std::wstring LinuxNetInfo::HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is kept out of the call and stays zero, so even a cut name is terminated.
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return platform::FromUtf8(name);
}

std::vector<NetInterfaceInfo> LinuxNetInfo::Interfaces()
{
    std::map<std::string, NetInterfaceInfo> byName;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        // getifaddrs can list an interface several times, once per address, so entries with the
        // same name fold into one record. An interface without an IPv4 address still gets one.
        NetInterfaceInfo& info = byName[entry->ifa_name];
        info.name = entry->ifa_name;
        // ifa_addr may be null. The first IPv4 address is kept, and the empty() test also keeps
        // the netmask paired with it.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && info.address.empty()) {
            info.address = DottedAddress(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
            if (entry->ifa_netmask) {
                info.netmask =
                    DottedAddress(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr);
            }
        }
    }
    const auto routes = ReadSmallFile("/proc/net/route");
    const auto gateways = routes ? ParseDefaultGateways(*routes) : std::map<std::string, std::wstring>{};
    std::vector<NetInterfaceInfo> interfaces;
    for (auto& [name, info] : byName) {
        const std::filesystem::path folder = std::filesystem::path("/sys/class/net") / name;
        info.index = static_cast<int>(if_nametoindex(name.c_str()));
        info.ethernet = ReadNumberFile(folder / "type").value_or(-1) == ARPHRD_ETHER;
        if (const auto mac = ReadSmallFile(folder / "address")) {
            info.mac = UpperCase(Trimmed(*mac));
        }
        info.speedMbps = ReadNumberFile(folder / "speed").value_or(-1);
        if (const auto gateway = gateways.find(name); gateway != gateways.end()) {
            info.gateway = gateway->second;
        }
        interfaces.push_back(std::move(info));
    }
    // The map yields the records by name, so "eth0" comes before "lo" whatever their indexes. An
    // interface that vanished in the meantime has index 0 and sorts first.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const NetInterfaceInfo& a, const NetInterfaceInfo& b) { return a.index < b.index; });
    return interfaces;
}

std::optional<std::vector<std::wstring>> LinuxNetInfo::NameServers()
{
    const auto text = ReadSmallFile("/etc/resolv.conf");
    // nullopt means the file could not be read; an empty list means it was read but holds no valid
    // server.
    if (!text) {
        return std::nullopt;
    }
    return ParseNameServers(*text);
}
