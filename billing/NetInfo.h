#pragma once
// The network identity of this PC: host name, interfaces with their addresses, routes and link
// speed, and the DNS servers. Behind an interface so that tests inject the values.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NetInterfaceInfo {
    std::string name;       // kernel name, "eth0"
    int index = 0;          // ifindex
    bool ethernet = false;  // link type ARPHRD_ETHER
    std::wstring mac;       // "00:1A:2B:3C:4D:5E", upper case; empty when unknown
    std::wstring address;   // dotted IPv4 address; empty when the interface has none
    std::wstring netmask;   // dotted; empty when the interface has no IPv4 address
    std::wstring gateway;   // dotted default gateway through this interface; empty when none
    int64_t speedMbps = -1; // link speed in Mb/s; -1 when unknown
};

class NetInfo {
public:
    virtual ~NetInfo() = default;
    virtual std::wstring HostName() = 0;
    // Every interface that is up, in ifindex order.
    virtual std::vector<NetInterfaceInfo> Interfaces() = 0;
    // The configured DNS servers; nothing when they cannot be read.
    virtual std::optional<std::vector<std::wstring>> NameServers() = 0;
};

// The values as Linux shows them: gethostname, /sys/class/net, getifaddrs, /proc/net/route and
// /etc/resolv.conf.
class LinuxNetInfo : public NetInfo {
public:
    std::wstring HostName() override;
    std::vector<NetInterfaceInfo> Interfaces() override;
    std::optional<std::vector<std::wstring>> NameServers() override;
};

// Interface name -> dotted default gateway, from the text of /proc/net/route.
std::map<std::string, std::wstring> ParseDefaultGateways(std::string_view routeTable);
// The addresses of the "nameserver" lines of a resolv.conf text, in order.
std::vector<std::wstring> ParseNameServers(std::string_view resolvConf);
