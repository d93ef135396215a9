#pragma once
// The UDP side of the billing service: one socket on the service's port for each own IPv4
// address and one on 127.0.0.1, each answering the discovery probes it receives with its own
// address and port.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Socket.h"

// The receive buffer of each socket.
inline constexpr int kDiscoveryBufferBytes = 32768;
// The longest datagram read; longer ones are cut (a probe is far shorter).
inline constexpr size_t kDiscoveryDatagramBytes = 4096;

class DiscoveryResponder {
public:
    explicit DiscoveryResponder(uint16_t port) : port_(port) {}

    // Makes the sockets match the addresses (network order) plus 127.0.0.1: sockets of
    // addresses still listed are kept, the others closed; an address no longer on the machine
    // is passed over. 1 when they are ready; -1 when a bind failed otherwise (the port taken),
    // every socket closed and the error in the last error.
    [[nodiscard]] int Bind(const std::vector<in_addr_t>& ownAddresses);
    // Waits up to the time-out until a socket or the wake descriptor (-1 for none) is readable,
    // then answers one datagram on each readable socket. A socket whose receive fails or that
    // reports an error is logged and closed. False when the wait itself failed.
    [[nodiscard]] bool Serve(int wakeFd, std::chrono::milliseconds timeout);
    void Close() { endpoints_.clear(); }
    [[nodiscard]] size_t SocketCount() const { return endpoints_.size(); }

private:
    struct Endpoint {
        platform::Socket socket;
        in_addr_t address = 0;
        std::string answer; // the answer this socket sends, built once
    };
    [[nodiscard]] bool OpenEndpoint(in_addr_t address);
    // false when the socket failed and is to be closed.
    [[nodiscard]] bool ReceiveOne(const Endpoint& endpoint);
    // The datagram came from one of this service's own sockets.
    [[nodiscard]] bool IsOwnTraffic(const sockaddr_in& sender) const;
    void AnswerDiscovery(const Endpoint& endpoint, const sockaddr_in& sender,
                         std::string_view datagram) const;

    uint16_t port_;
    std::vector<Endpoint> endpoints_;
    std::vector<in_addr_t> ownAddresses_; // as last bound, 127.0.0.1 not among them
};
