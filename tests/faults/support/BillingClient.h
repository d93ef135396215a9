#pragma once
// A billing client on loopback: one request on its own connection from a chosen source address
// of 127.0.0.0/8, as each café PC and console sends it.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "billing/ServerDiscovery.h" // kBillingPort
#include "platform/Socket.h"

// 127.0.0.<host>.
[[nodiscard]] std::string LoopbackAddress(int host);

// A connection from the source address to the server address (127.0.0.1 unless named) at the
// port; invalid when it was not made within two seconds.
[[nodiscard]] platform::Socket ConnectFrom(const std::string& source, int port = kBillingPort,
                                           const std::string& server = "127.0.0.1");

struct Reply {
    bool sent = false;   // connected, and the whole request went out
    bool closed = false; // the service ended the connection within the patience
    std::string text;    // every byte the service sent
};

// What the service sends on the socket until it closes or resets the connection, or until the
// patience ends.
[[nodiscard]] Reply ReadToClose(platform::SocketHandle socket, std::chrono::milliseconds patience);
// The line and CR LF on a new connection from the source, and the service's whole answer.
[[nodiscard]] Reply Ask(const std::string& source, std::string_view line, int port = kBillingPort,
                        std::chrono::milliseconds patience = std::chrono::seconds(10));
// The same, to the service at the server address.
[[nodiscard]] Reply AskServer(const std::string& source, const std::string& server, std::string_view line,
                              int port = kBillingPort,
                              std::chrono::milliseconds patience = std::chrono::seconds(10));

[[nodiscard]] inline bool Acknowledged(const Reply& reply)
{
    return reply.text.starts_with("+OK");
}
[[nodiscard]] inline bool Refused(const Reply& reply)
{
    return reply.text.starts_with("-ERR ");
}
// The administrator's account|password pair in a new records store.
inline constexpr const char* kAdminPair = "ADMIN|qovet";
// Registers the source's PC ("PC-<source>") and opens an operator session on it for the
// account|password pair.
[[nodiscard]] bool LogInOperator(const std::string& source, const std::string& pair);

// The TAB fields of the record line of a "+OK 1" answer; none when no record came.
[[nodiscard]] std::vector<std::string> RecordFields(const Reply& reply);
