/*
 * Plays the PC's side of the TCP exchange: connect from its own loopback address, write a request,
 * then read lines, byte counts or the close. All reading goes through Receive, which appends at
 * most one chunk to pending_; ReadLine and ReadBytes cut their result from its front and leave the
 * rest for the next call. Each timed wait fixes its end once, so a slow trickle of data cannot
 * extend it.
 */
#include "billing/support/EmulatedPc.h"

#include <algorithm>

using namespace std::chrono_literals;

platform::Socket EmulatedPc::Connect() const
{
    platform::Socket socket = platform::CreateTcpSocket();
    // Port 0 leaves the source port to the system. Binding before connecting is what makes the
    // service see address_ as its peer.
    const auto source = platform::ParseIpv4(address_, 0);
    const auto server = platform::ParseIpv4("127.0.0.1", static_cast<uint16_t>(port_));
    if (!socket || !source || !server || !platform::BindSocket(socket.get(), *source) ||
        !platform::ConnectWithTimeout(socket.get(), *server, 2000ms))
        return {};
    return socket;
}

std::string EmulatedPc::Request(std::string_view line) const
{
    PcChannel channel(Connect());
    if (!channel.Valid() || !channel.Write(line))
        return {};
    std::string reply;
    // The default time limit starts afresh for each line, so it does not bound the whole reply.
    while (std::optional<std::string> piece = channel.ReadLine())
        reply += *piece;
    return reply;
}

PcChannel::Fill PcChannel::Receive(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Data can also mean that nothing has arrived yet: one wait lasts at most 100 ms, and with 250
    // ms left an idle socket sends the caller round its loop again.
    if (left <= 0ms || platform::WaitReadable(socket_.get(), std::min<std::chrono::milliseconds>(left, 100ms)) == 0)
        return std::chrono::steady_clock::now() >= end ? Fill::TimedOut : Fill::Data;
    char buffer[16384];
    const ptrdiff_t count = platform::ReceiveBytes(socket_.get(), buffer, sizeof buffer, 0);
    if (count <= 0)
        return Fill::Closed;
    pending_.append(buffer, static_cast<size_t>(count));
    return Fill::Data;
}

std::optional<std::string> PcChannel::ReadLine(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const size_t lf = pending_.find('\n'); lf != std::string::npos) {
            std::string line = pending_.substr(0, lf + 1);
            pending_.erase(0, lf + 1);
            return line;
        }
        if (Receive(end) != Fill::Data)
            return std::nullopt;
    }
}

std::optional<std::string> PcChannel::ReadBytes(size_t count, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Bytes already buffered count first, so the socket may not be read at all. On failure the
    // partial bytes stay in pending_.
    while (pending_.size() < count) {
        if (Receive(end) != Fill::Data)
            return std::nullopt;
    }
    std::string bytes = pending_.substr(0, count);
    pending_.erase(0, count);
    return bytes;
}

bool PcChannel::Write(std::string_view bytes)
{
    return platform::SendBytes(socket_.get(), bytes.data(), bytes.size()) == static_cast<ptrdiff_t>(bytes.size());
}

bool PcChannel::WaitForClose(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        switch (Receive(end)) {
        case Fill::Closed:
            return true;
        case Fill::TimedOut:
            return false;
        case Fill::Data:
            pending_.clear();
            break;
        }
    }
}

PcChannel OpenChannel(const EmulatedPc& pc, std::string_view request)
{
    PcChannel channel(pc.Connect());
    if (channel.Valid())
        (void)channel.Write(request);
    return channel;
}
