/*
 * Brings a peer's list of probe sockets in line with the machine's current addresses. The caller
 * owns the list and passes it in again on the next call; the address of each socket is read back
 * from the socket itself, so no other record is needed. Sockets already open are matched first,
 * then the missing ones are opened. A failure while opening empties the whole list, including the
 * sockets just kept.
 */
#include "billing/DiscoverySockets.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

constexpr int kDiscoveryBufferBytes = 32768;

bool SameAddress(const in_addr& a, const in_addr& b)
{
    return a.s_addr == b.s_addr;
}

void CloseAll(std::vector<platform::Socket>& sockets)
{
    for (platform::Socket& socket : sockets) {
        platform::ShutdownSocket(socket.get());
    }
    sockets.clear();
}

} // namespace

int OpenDiscoverySockets(std::vector<platform::Socket>& sockets, const std::vector<in_addr_t>& addresses)
{
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<in_addr> wanted;
    for (const in_addr_t value : addresses) {
        in_addr address{};
        address.s_addr = value;
        const bool known = std::any_of(wanted.begin(), wanted.end(),
                                       [&](const in_addr& a) { return SameAddress(a, address); });
        if (!SameAddress(address, loopback) && value != htonl(INADDR_ANY) && !known) {
            wanted.push_back(address);
        }
    }
    // Tested before loopback is added, as the list could not be empty afterwards.
    if (wanted.empty()) {
        CloseAll(sockets);
        return 0;
    }
    wanted.push_back(loopback);

    // Sockets of addresses that still exist stay; their addresses need no new socket.
    std::erase_if(sockets, [&](platform::Socket& socket) {
        // A socket whose own address cannot be read matches nothing and is closed.
        const auto bound = platform::LocalAddress(socket.get());
        const auto match =
            bound ? std::find_if(wanted.begin(), wanted.end(),
                                 [&](const in_addr& a) { return SameAddress(a, bound->sin_addr); })
                  : wanted.end();
        if (match == wanted.end()) {
            platform::ShutdownSocket(socket.get());
            return true;
        }
        // Removing the match leaves only addresses that still need a socket; a second socket on
        // the same address would find no match and be closed.
        wanted.erase(match);
        return false;
    });

    for (const in_addr& address : wanted) {
        platform::Socket socket = platform::CreateUdpSocket();
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = address;
        // Port 0 lets the system pick a free port, so the probing sockets need no fixed one.
        local.sin_port = 0;
        if (!socket || !platform::SetReuseAddress(socket.get()) ||
            !platform::SetReceiveBuffer(socket.get(), kDiscoveryBufferBytes) ||
            !platform::BindSocket(socket.get(), local)) {
            CloseAll(sockets);
            return -1;
        }
        platform::SetBroadcast(socket.get());
        sockets.push_back(std::move(socket));
    }
    return 1;
}
