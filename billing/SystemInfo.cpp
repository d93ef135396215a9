#include "billing/SystemInfo.h"

#include <cstdlib>

#include "billing/NetInfo.h"
#include "billing/RequestArguments.h"
#include "framework/QueryString.h"
#include "platform/Format.h"

namespace {

// Prefers the Ethernet interface of the default route (the one that carries the PC's
// address on the café's network), then one with an address, then any Ethernet interface.
const NetInterfaceInfo* ChooseInterface(const std::vector<NetInterfaceInfo>& interfaces)
{
    const NetInterfaceInfo* withAddress = nullptr;
    const NetInterfaceInfo* first = nullptr;
    for (const NetInterfaceInfo& info : interfaces) {
        if (!info.ethernet || info.name == "lo") {
            continue;
        }
        if (!info.gateway.empty() && !info.address.empty()) {
            return &info;
        }
        if (!withAddress && !info.address.empty()) {
            withAddress = &info;
        }
        if (!first) {
            first = &info;
        }
    }
    return withAddress ? withAddress : first;
}

std::wstring JoinedByBlanks(const std::vector<std::wstring>& words)
{
    std::wstring text;
    for (const std::wstring& word : words) {
        if (!text.empty()) {
            text += L' ';
        }
        text += word;
    }
    return text;
}

// Each value needs the one before it; the first that is missing ends the list. Every value
// comes from outside the program, so none may break the line it travels in.
void AddInterfaceValues(NetInfo& source, const NetInterfaceInfo& chosen, QueryMap& values)
{
    if (chosen.mac.empty()) {
        return;
    }
    values[L"mac"] = ReplaceControlCharacters(chosen.mac);
    if (chosen.gateway.empty()) {
        return;
    }
    values[L"gateway"] = ReplaceControlCharacters(chosen.gateway);
    if (chosen.netmask.empty()) {
        return;
    }
    values[L"netmask"] = ReplaceControlCharacters(chosen.netmask);
    const auto servers = source.NameServers();
    if (!servers) {
        return;
    }
    values[L"dns"] = ReplaceControlCharacters(JoinedByBlanks(*servers));
    const uint64_t bitsPerSecond =
        chosen.speedMbps > 0 ? static_cast<uint64_t>(chosen.speedMbps) * 1000000u : 0;
    values[L"speed"] = GetAdapterSpeedText(bitsPerSecond);
}

} // namespace

std::wstring BuildSystemInfoText(NetInfo& source)
{
    QueryMap values;
    if (const std::wstring hostName = ReplaceControlCharacters(source.HostName()); !hostName.empty()) {
        values[L"hostname"] = hostName;
    }
    const auto interfaces = source.Interfaces();
    if (const NetInterfaceInfo* chosen = ChooseInterface(interfaces)) {
        AddInterfaceValues(source, *chosen, values);
    }
    return BuildQueryString(values) + L"\r\n";
}

std::wstring GetAdapterSpeedText(uint64_t bitsPerSecond)
{
    const int64_t speed = static_cast<int64_t>(bitsPerSecond >> 20);
    if (std::llabs(speed - 1000) < 100) {
        return L"1000M";
    }
    if (std::llabs(speed - 100) <= 9) {
        return L"100M";
    }
    if (speed != 0) {
        return platform::Format(L"%dM", speed);
    }
    return L"-";
}
