/*
 * Keeps one UDP socket per own address and answers the discovery probes that arrive there. Bind
 * brings the sockets in line with the address list and remembers the list for the own-traffic
 * test. Serve, called again and again, waits on the sockets and hands each readable one to
 * ReceiveOne, which passes other senders' datagrams to AnswerDiscovery. A socket that fails leaves
 * the list and returns only with a later Bind. Nothing here locks, so Bind, Serve and Close must
 * not run at the same time.
 */
#include "billing/DiscoveryResponder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "billing/DiscoveryDatagram.h"
#include "framework/Log.h"
#include "platform/LastError.h"

namespace {

sockaddr_in SocketAddress(in_addr_t address, uint16_t port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    return local;
}

bool Contains(const std::vector<in_addr_t>& addresses, in_addr_t address)
{
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

} // namespace

int DiscoveryResponder::Bind(const std::vector<in_addr_t>& ownAddresses)
{
    const in_addr_t loopback = htonl(INADDR_LOOPBACK);
    ownAddresses_.clear();
    for (const in_addr_t address : ownAddresses) {
        // Loopback is added separately below and stays out of ownAddresses_, so IsOwnTraffic never
        // matches it. A repeated address would open two sockets on the same address and port.
        if (address != loopback && address != htonl(INADDR_ANY) && !Contains(ownAddresses_, address))
            ownAddresses_.push_back(address);
    }
    std::vector<in_addr_t> wanted = ownAddresses_;
    wanted.push_back(loopback);

    // A kept socket loses no probe that arrives while the others are opened.
    std::erase_if(endpoints_, [&](const Endpoint& endpoint) { return !Contains(wanted, endpoint.address); });
    // After this, wanted holds just the addresses without a socket: with A and B open and B and C
    // listed, A was closed, B stays and C is opened.
    for (const Endpoint& endpoint : endpoints_)
        std::erase(wanted, endpoint.address);
    for (const in_addr_t address : wanted) {
        if (!OpenEndpoint(address)) {
            // Taken before Close, because closing the sockets may overwrite the last error that
            // the caller is to see.
            const uint32_t error = platform::GetLastError();
            // The address went between the listing and the bind; its change notice follows.
            if (error == EADDRNOTAVAIL)
                continue;
            Close();
            platform::SetLastError(error);
            return -1;
        }
    }
    return 1;
}

bool DiscoveryResponder::OpenEndpoint(in_addr_t address)
{
    Endpoint endpoint;
    endpoint.socket = platform::CreateUdpSocket();
    endpoint.address = address;
    const sockaddr_in local = SocketAddress(address, port_);
    // The address reuse option counts only when set before the bind, so this order matters. The
    // endpoint joins the list after all steps have succeeded.
    if (!endpoint.socket || !platform::SetReuseAddress(endpoint.socket.get()) ||
        !platform::SetReceiveBuffer(endpoint.socket.get(), kDiscoveryBufferBytes) ||
        !platform::BindSocket(endpoint.socket.get(), local))
        return false;
    (void)platform::SetBroadcast(endpoint.socket.get());
    endpoint.answer = BuildDiscoveryAnswer(local);
    endpoints_.push_back(std::move(endpoint));
    return true;
}

bool DiscoveryResponder::Serve(int wakeFd, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> waits;
    waits.reserve(endpoints_.size() + 1);
    for (const Endpoint& endpoint : endpoints_)
        waits.push_back({endpoint.socket.get(), POLLIN, 0});
    // Added last so that waits[i] stays the entry of endpoints_[i]. Its readiness just ends the
    // wait; nothing is read from it here, so the caller has to drain it.
    if (wakeFd >= 0)
        waits.push_back({wakeFd, POLLIN, 0});
    const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(timeout.count()));
    if (ready < 0) {
        // A signal that interrupts the wait counts as a round in which nothing arrived.
        if (errno == EINTR)
            return true;
        platform::SetLastErrorFromErrno();
        return false;
    }

    // Failed sockets are only marked in the loop and removed after it, since removing one at once
    // would shift the indexes shared with waits.
    std::vector<bool> failed(endpoints_.size(), false);
    for (size_t i = 0; i < endpoints_.size(); ++i) {
        const short events = waits[i].revents;
        // A socket that is readable and in error is read first; when that read succeeds, the
        // second branch still closes it.
        if ((events & POLLIN) != 0 && !ReceiveOne(endpoints_[i])) {
            failed[i] = true;
        } else if ((events & (POLLERR | POLLNVAL)) != 0) {
            int error = 0;
            socklen_t length = sizeof error;
            (void)::getsockopt(endpoints_[i].socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            WriteLog(L"*** ERROR *** Udp %d socket error in erfdset: %d", port_, error);
            failed[i] = true;
        }
    }
    size_t index = 0;
    std::erase_if(endpoints_, [&](const Endpoint&) { return failed[index++]; });
    return true;
}

bool DiscoveryResponder::ReceiveOne(const Endpoint& endpoint)
{
    std::array<char, kDiscoveryDatagramBytes> buffer; // only the received bytes are read
    sockaddr_in sender{};
    const ptrdiff_t size =
        platform::ReceiveDatagram(endpoint.socket.get(), buffer.data(), buffer.size(), sender);
    // Size 0 is an empty UDP datagram, not a closed connection: it matches no probe and the socket
    // stays.
    if (size < 0) {
        WriteLog(L"*** ERROR *** DHCP %d socket error in recvfrom: %d", port_, platform::GetLastError());
        return false;
    }
    if (!IsOwnTraffic(sender))
        AnswerDiscovery(endpoint, sender, std::string_view(buffer.data(), static_cast<size_t>(size)));
    return true;
}

bool DiscoveryResponder::IsOwnTraffic(const sockaddr_in& sender) const
{
    // Both address and port must match, so a program on this machine that probes from another port
    // still gets its answer.
    return platform::AddressPort(sender) == port_ && Contains(ownAddresses_, sender.sin_addr.s_addr);
}

void DiscoveryResponder::AnswerDiscovery(const Endpoint& endpoint, const sockaddr_in& sender,
                                         std::string_view datagram) const
{
    if (!IsDiscoveryProbe(datagram))
        return;
    // An answer that does not go out (an unreachable sender) is not retried: the peer probes again.
    (void)platform::SendDatagram(endpoint.socket.get(), endpoint.answer.data(), endpoint.answer.size(),
                                 sender);
}
