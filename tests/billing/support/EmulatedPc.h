#pragma once
// A café PC as the billing service sees it: connections from its own 127.0.0.x address, one
// request each, or one long-lived push channel.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Socket.h"

class EmulatedPc {
public:
    EmulatedPc(std::string address, int serverPort) : address_(std::move(address)), port_(serverPort) {}

    [[nodiscard]] const std::string& Address() const { return address_; }
    // A connection from the PC's address to the service; invalid when it failed.
    [[nodiscard]] platform::Socket Connect() const;
    // Sends the line and gives everything the service wrote until it closed.
    [[nodiscard]] std::string Request(std::string_view line) const;

private:
    std::string address_;
    int port_;
};

// The PC's side of a push channel.
class PcChannel {
public:
    explicit PcChannel(platform::Socket socket) : socket_(std::move(socket)) {}

    [[nodiscard]] bool Valid() const { return static_cast<bool>(socket_); }
    // One line with its line end; none when the service closed or the time ran out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Exactly count bytes, or none.
    std::optional<std::string> ReadBytes(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool Write(std::string_view bytes);
    // True when the service closed the channel within the time.
    bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    enum class Fill { Data, Closed, TimedOut };
    Fill Receive(std::chrono::steady_clock::time_point end);

    platform::Socket socket_;
    std::string pending_;
};

// Opens "getservercmd" (or another channel word) from the PC.
[[nodiscard]] PcChannel OpenChannel(const EmulatedPc& pc, std::string_view request = "getservercmd \r\n");
