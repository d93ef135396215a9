/*
 * Finds the billing service's port by probing one address over UDP from a set of local sockets and
 * reading what comes back. DiscoverServer runs rounds of open, probe, poll and read until
 * ReadAnswer accepts a datagram, a poll brings nothing, the service stops or the call's time is
 * used up. The sockets live across rounds in one vector; those that report an error are dropped
 * from it before the next round.
 */
#include "billing/ServerDiscovery.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "billing/DiscoveryDatagram.h"
#include "billing/DiscoverySockets.h"
#include "framework/Log.h"
#include "framework/ServiceBasic.h"
#include "platform/LocalAddresses.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kProbeSpacing = 10ms;
constexpr auto kRetryPause = 100ms;
constexpr int kAnswerWaitMs = 1000;
// Datagrams that are no usable answer make a call probe again; this bounds how long.
constexpr auto kCallTimeLimit = 10s;
constexpr size_t kDatagramBytes = 4096;

// Ignored lets the round go on to the next socket, AnswerWithoutPort makes the caller pause and
// probe again, and Answer ends the search.
enum class Datagram { Ignored, AnswerWithoutPort, Answer };

// Reads one datagram and sorts it. The port is written for Answer alone, so a rejected datagram
// leaves the caller's value as it was.
Datagram ReadAnswer(platform::SocketHandle socket, const sockaddr_in& target, int& port)
{
    char buffer[kDatagramBytes];
    sockaddr_in from{};
    const ptrdiff_t size = platform::ReceiveDatagram(socket, buffer, sizeof(buffer), from);
    // Only the billing port of the probed host answers for the service.
    if (size <= 0 || from.sin_addr.s_addr != target.sin_addr.s_addr || from.sin_port != target.sin_port) {
        return Datagram::Ignored;
    }
    const std::string_view datagram(buffer, static_cast<size_t>(size));
    if (!IsDiscoveryAnswer(datagram)) {
        return Datagram::Ignored;
    }
    const auto answer = ParseDiscoveryAnswer(datagram);
    if (!answer) {
        return Datagram::AnswerWithoutPort;
    }
    // Only the address is compared here, so the port given to ParseIpv4 is a plain 0.
    const auto named = platform::ParseIpv4(platform::ToUtf8(answer->address), 0);
    if (!named || named->sin_addr.s_addr != target.sin_addr.s_addr) {
        return Datagram::Ignored;
    }
    port = answer->port;
    return Datagram::Answer;
}

// Reading SO_ERROR also clears the socket's pending error, so a second call for the same failure
// would give 0.
int SocketError(platform::SocketHandle socket)
{
    int error = 0;
    socklen_t length = sizeof(error);
    getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

} // namespace

int DiscoverServer(const std::wstring& address, int& port, const CServiceBasic& service,
                   platform::AddressSource& localAddresses, int probePort)
{
    // The range is checked before the cast to uint16_t below, which would turn 65536 into 0.
    if (!service.IsRunning() || probePort < 1 || probePort > 65535) {
        return 0;
    }
    const auto target = platform::ParseIpv4(platform::ToUtf8(address), static_cast<uint16_t>(probePort));
    if (!target) {
        return 0;
    }
    std::vector<platform::Socket> sockets;
    // The limit is tested between rounds only: a round begun after 9.9 s still waits out its full
    // poll.
    const auto giveUp = std::chrono::steady_clock::now() + kCallTimeLimit;
    while (service.IsRunning() && std::chrono::steady_clock::now() < giveUp) {
        if (OpenDiscoverySockets(sockets, localAddresses.Ipv4Addresses()) != 1) {
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        for (const platform::Socket& socket : sockets) {
            // A socket that cannot reach the target (127.0.0.1 towards a LAN address) is harmless.
            (void)platform::SendDatagram(socket.get(), kDiscoveryProbe.data(), kDiscoveryProbe.size(),
                                         *target);
            std::this_thread::sleep_for(kProbeSpacing);
        }
        std::vector<pollfd> waits;
        for (const platform::Socket& socket : sockets) {
            waits.push_back(pollfd{socket.get(), POLLIN, 0});
        }
        // One second of silence ends the whole call. Another round follows only a failed opening,
        // a datagram that was no usable answer, or a socket error.
        if (poll(waits.data(), waits.size(), kAnswerWaitMs) <= 0 || !service.IsRunning()) {
            return 0;
        }
        bool probeAgain = false;
        std::vector<platform::SocketHandle> failed;
        for (const pollfd& wait : waits) {
            if ((wait.revents & POLLIN) != 0) {
                switch (ReadAnswer(wait.fd, *target, port)) {
                case Datagram::Answer:
                    return 1;
                case Datagram::AnswerWithoutPort:
                    probeAgain = true;
                    break;
                case Datagram::Ignored:
                    break;
                }
            } else if ((wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                WriteLog(L"*** ERROR *** Udp %d socket error in erfdset: %d", service.GetPort(),
                         SocketError(wait.fd));
                failed.push_back(wait.fd);
            }
            // The service has answered but named no port, so the remaining sockets are left unread
            // and a new probe goes out.
            if (probeAgain) {
                break;
            }
        }
        // The removal waits until the loop is over, and the handles copied into waits are rebuilt
        // in the next round.
        std::erase_if(sockets, [&](const platform::Socket& socket) {
            return std::find(failed.begin(), failed.end(), socket.get()) != failed.end();
        });
        if (probeAgain) {
            std::this_thread::sleep_for(kRetryPause);
        }
    }
    return 0;
}

bool IsServerAddress(const std::wstring& address)
{
    return address != L"255.255.255.255" && platform::ParseIpv4(platform::ToUtf8(address), kBillingPort).has_value();
}
