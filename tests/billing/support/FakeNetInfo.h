/*
 * Answers network identity queries from public fields, each getter returning a copy of what its
 * field holds at that moment. A default object has a host name but no interfaces and no name
 * server list; Complete starts from that and fills in the rest.
 */
#pragma once
// Network identity values given by the test instead of read from this machine.
#include <optional>
#include <string>
#include <vector>

#include "billing/NetInfo.h"

class FakeNetInfo : public NetInfo {
public:
    std::wstring hostName = L"PC01";
    std::vector<NetInterfaceInfo> interfaces;
    // An unset value stays distinct from a list that is present but empty, so a test can give
    // either answer.
    std::optional<std::vector<std::wstring>> nameServers;

    std::wstring HostName() override { return hostName; }
    std::vector<NetInterfaceInfo> Interfaces() override { return interfaces; }
    std::optional<std::vector<std::wstring>> NameServers() override { return nameServers; }

    // One Ethernet interface with every value present.
    static FakeNetInfo Complete()
    {
        FakeNetInfo info;
        NetInterfaceInfo eth;
        eth.name = "eth0";
        eth.index = 2;
        eth.ethernet = true;
        eth.mac = L"00:1A:2B:3C:4D:5E";
        eth.address = L"192.168.1.20";
        eth.netmask = L"255.255.255.0";
        eth.gateway = L"192.168.1.1";
        eth.speedMbps = 1000;
        info.interfaces.push_back(eth);
        info.nameServers = std::vector<std::wstring>{L"192.168.1.1", L"8.8.8.8"};
        return info;
    }
};
