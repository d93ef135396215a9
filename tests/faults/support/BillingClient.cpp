/*
 * Puts one request on each TCP connection and gathers the answer until the peer ends it. Ask goes
 * through AskServer, which connects with ConnectFrom, sends the line and passes the socket to
 * ReadToClose; RecordFields and LogInOperator then interpret the resulting text. No state is kept
 * between calls, so a failure shows only in the returned value.
 */
#include "faults/support/BillingClient.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 2s;
constexpr auto kReadStep = 50ms;

// Empty parts are kept, so field positions hold: "a\t\tb" gives three parts, and an empty text
// gives one empty part.
std::vector<std::string> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

std::string LoopbackAddress(int host)
{
    return "127.0.0." + std::to_string(host);
}

platform::Socket ConnectFrom(const std::string& source, int port, const std::string& server)
{
    platform::Socket socket = platform::CreateTcpSocket();
    const auto from = platform::ParseIpv4(source, 0);
    const auto to = platform::ParseIpv4(server, static_cast<uint16_t>(port));
    // Port 0 leaves the local port to the system; only the source address is fixed. Binding has to
    // come before connecting.
    if (!socket || !from || !to || !platform::BindSocket(socket.get(), *from) ||
        !platform::ConnectWithTimeout(socket.get(), *to, kConnectTimeout))
        return {};
    return socket;
}

Reply ReadToClose(platform::SocketHandle socket, std::chrono::milliseconds patience)
{
    Reply reply;
    const auto end = std::chrono::steady_clock::now() + patience;
    char buffer[8192];
    while (std::chrono::steady_clock::now() < end) {
        // Short waits let the loop recheck its deadline. Any result but 0 goes on to the receive,
        // where a count of 0 or less ends the reading as closed.
        if (platform::WaitReadable(socket, kReadStep) == 0)
            continue;
        const ptrdiff_t count = platform::ReceiveBytes(socket, buffer, sizeof buffer, 0);
        if (count <= 0) {
            reply.closed = true;
            break;
        }
        reply.text.append(buffer, static_cast<size_t>(count));
    }
    return reply;
}

Reply Ask(const std::string& source, std::string_view line, int port, std::chrono::milliseconds patience)
{
    return AskServer(source, "127.0.0.1", line, port, patience);
}

Reply AskServer(const std::string& source, const std::string& server, std::string_view line, int port,
                std::chrono::milliseconds patience)
{
    const platform::Socket socket = ConnectFrom(source, port, server);
    if (!socket)
        return {};
    const std::string request = std::string(line) + "\r\n";
    if (platform::SendBytes(socket.get(), request.data(), request.size()) !=
        static_cast<ptrdiff_t>(request.size()))
        return {};
    Reply reply = ReadToClose(socket.get(), patience);
    reply.sent = true;
    return reply;
}

std::vector<std::string> RecordFields(const Reply& reply)
{
    const std::vector<std::string> lines = SplitAt(reply.text, '\n');
    // In "+OK 1\r\n7\tname\r\n" the record is the second piece, "7\tname\r", so its CR is removed
    // before the split at tabs.
    if (lines.size() < 2 || !lines[0].starts_with("+OK 1"))
        return {};
    std::string record = lines[1];
    if (record.ends_with('\r'))
        record.pop_back();
    return SplitAt(record, '\t');
}

bool LogInOperator(const std::string& source, const std::string& pair)
{
    return Acknowledged(Ask(source, "updatesysteminfo hostname=PC-" + source)) &&
           Acknowledged(Ask(source, "loginadmin " + pair));
}
