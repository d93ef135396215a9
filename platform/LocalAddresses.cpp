/*
 * Walks the system's interface list once per call and copies out the IPv4 addresses that pass the
 * filters; nothing is cached, so a changed network shows at the next call.
 */
#include "platform/LocalAddresses.h"

#include "platform/LastError.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace platform {

// A failed query also gives an empty list, but sets the last error.
std::vector<in_addr_t> InterfaceAddresses::Ipv4Addresses()
{
    std::vector<in_addr_t> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        SetLastErrorFromErrno();
        return addresses;
    }
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, ::freeifaddrs);
    for (const ifaddrs* item = list; item; item = item->ifa_next) {
        // An interface can have no address at all, so the pointer is tested before the family.
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(item->ifa_flags & IFF_UP) || (item->ifa_flags & IFF_LOOPBACK))
            continue;
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
    }
    return addresses;
}

CurrentInstance<AddressSource>& LocalAddressSource()
{
    static CurrentInstance<AddressSource> instance(std::make_shared<InterfaceAddresses>());
    return instance;
}

} // namespace platform
