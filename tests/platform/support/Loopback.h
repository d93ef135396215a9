#pragma once
// Loopback helpers for the socket tests: free ports, connected TCP pairs, and a listener whose
// accept queue is full, so that a further connect hangs in its handshake.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/Socket.h"

namespace loopback {

inline sockaddr_in Address(const char* dotted, uint16_t port = 0)
{
    return platform::ParseIpv4(dotted, port).value();
}

inline uint16_t PortOf(platform::SocketHandle socket)
{
    return platform::AddressPort(platform::LocalAddress(socket).value());
}

// A port nobody listens on right now (the system's choice for port 0, released again).
inline uint16_t FreePort()
{
    platform::Socket probe = platform::ListenTcp(Address("127.0.0.1"), false, 1);
    return PortOf(probe.get());
}

// Starts the service's listener on 127.0.0.1 at a free port, trying another one when a process
// took the port before the service bound it; the port, or 0.
template <typename Service> int StartOnFreePort(Service& service)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint16_t port = FreePort();
        if (port != 0 && service.Start(L"127.0.0.1", port, false))
            return port;
    }
    return 0;
}

struct Pair {
    platform::Socket listener;
    platform::Socket client;
    platform::Socket server;
};

// A connected client and server end; the client is bound to the given source address.
inline Pair Connect(const char* source = "127.0.0.1")
{
    Pair pair;
    pair.listener = platform::ListenTcp(Address("127.0.0.1"), false, 4);
    pair.client = platform::CreateTcpSocket();
    EXPECT_TRUE(platform::BindSocket(pair.client.get(), Address(source)));
    EXPECT_TRUE(platform::ConnectWithTimeout(
        pair.client.get(), Address("127.0.0.1", PortOf(pair.listener.get())), std::chrono::seconds(5)));
    EXPECT_EQ(platform::WaitReadable(pair.listener.get(), std::chrono::seconds(5)), 1);
    pair.server = std::move(platform::AcceptConnection(pair.listener.get()).socket);
    EXPECT_TRUE(pair.server.valid());
    return pair;
}

inline void Send(platform::SocketHandle socket, const std::string& bytes)
{
    ASSERT_EQ(platform::SendBytes(socket, bytes.data(), bytes.size()), static_cast<ptrdiff_t>(bytes.size()));
}

// A listener with a backlog of 0 that never accepts: once its queue holds a connection and
// the system drops further handshakes, a new connect to it waits.
struct FullListener {
    platform::Socket listener = platform::ListenTcp(Address("127.0.0.1"), false, 0);
    std::vector<platform::Socket> queued;

    FullListener()
    {
        // Connects complete into the queue until the first one hangs.
        for (int i = 0; i < 8; ++i) {
            platform::Socket socket = platform::CreateTcpSocket();
            const bool connected =
                platform::ConnectWithTimeout(socket.get(), address(), std::chrono::milliseconds(200));
            queued.push_back(std::move(socket));
            if (!connected)
                break;
        }
    }
    sockaddr_in address() const { return Address("127.0.0.1", PortOf(listener.get())); }
};

} // namespace loopback
