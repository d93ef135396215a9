#pragma once
// The two servers the checkconnect benchmarks measure: the billing service's listener on a free
// loopback port, and the reference, a bare accept-reply-close loop on another.
#include <sys/socket.h>

#include <cstdint>
#include <string_view>

#include "ReferenceLoop.h"
#include "billing/ServiceServer.h"
#include "platform/Socket.h"

inline constexpr std::string_view kCheckConnectRequest = "checkconnect \r\n";
inline constexpr std::string_view kCheckConnectReply = "+OK \r\n";

// The reference: one thread that accepts, reads the request, writes the reply and closes.
[[nodiscard]] inline ReferenceLoop StartBareLoop()
{
    return ReferenceLoop(platform::ListenTcp(*platform::ParseIpv4("127.0.0.1", 0), false, SOMAXCONN), [](int listener) {
        char buffer[4096];
        platform::Accepted accepted = platform::AcceptConnection(listener);
        if (accepted.result != platform::AcceptResult::Accepted)
            return;
        if (platform::ReceiveBytes(accepted.socket.get(), buffer, sizeof(buffer), 0) > 0)
            (void)platform::SendBytes(accepted.socket.get(), kCheckConnectReply.data(), kCheckConnectReply.size());
    });
}

// The billing service's listener on a free loopback port; false when none could be bound.
[[nodiscard]] inline bool StartServer(CServiceServer& server, uint16_t& port)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        platform::Socket probe = platform::CreateTcpSocket();
        if (!probe || !platform::BindSocket(probe.get(), *platform::ParseIpv4("127.0.0.1", 0)))
            continue;
        const auto bound = platform::LocalAddress(probe.get());
        probe.reset();
        if (bound && server.Start(L"127.0.0.1", platform::AddressPort(*bound), false)) {
            port = platform::AddressPort(*bound);
            return true;
        }
    }
    return false;
}
