/*
 * Listens on a loopback port and lets one background thread accept a connection, read its request
 * head, note the target and send the answer a test has set for that path. Tests set routes and
 * read the noted targets from their own threads, so one mutex guards both collections. The port is
 * known before the thread starts, so an address can be built as soon as the object exists.
 * Destruction raises a stop flag and joins the thread, which has to finish the connection in hand
 * first.
 */
#include "framework/support/LoopbackHttpServer.h"

#include <chrono>
#include <cstdlib>

namespace {

// Checked before each read of up to 4096 bytes, so a head can grow to 16383 + 4096 = 20479 bytes
// at most.
constexpr size_t kMaxRequestHead = 16 * 1024;
// Also bounds how long an idle server takes to notice the stop flag.
constexpr std::chrono::milliseconds kPoll{20};
constexpr std::chrono::seconds kRequestWait{5};

const char* Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// The request head up to its blank line; empty when none arrives in time.
std::string ReadHead(platform::SocketHandle socket)
{
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
    // The blank line can be split between two reads, so the search covers everything gathered so
    // far and not just the newest bytes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead &&
           std::chrono::steady_clock::now() < deadline) {
        if (platform::WaitReadable(socket, kPoll) != 1)
            continue;
        char buffer[4096];
        const ptrdiff_t got = platform::ReceiveBytes(socket, buffer, sizeof buffer, 0);
        // Zero means the client closed, a negative value an error. Either way the partial head is
        // dropped, and Answer closes the connection without noting a request.
        if (got <= 0)
            return {};
        head.append(buffer, static_cast<size_t>(got));
    }
    return head;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
    : listener_(platform::ListenTcp(platform::ParseIpv4("127.0.0.1", 0).value(), false, 16))
{
    // A proxy of the machine's environment is never asked for loopback.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    // Port 0 let the system pick a free port, so the real number has to be read back from the
    // bound socket.
    port_ = platform::AddressPort(platform::LocalAddress(listener_.get()).value());
    // Started last, because Serve uses the listener at once.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop_ = true;
    thread_.join();
}

std::wstring LoopbackHttpServer::Url(const std::string& path) const
{
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    return std::wstring(url.begin(), url.end());
}

void LoopbackHttpServer::Route(const std::string& path, HttpRoute route)
{
    const std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackHttpServer::CountOf(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    int count = 0;
    // Without a '?' find gives npos and substr keeps the whole target, so "/a" and "/a?x=1" both
    // count for "/a".
    for (const std::string& target : requests_)
        count += target.substr(0, target.find('?')) == path ? 1 : 0;
    return count;
}

void LoopbackHttpServer::Serve()
{
    while (!stop_) {
        if (platform::WaitReadable(listener_.get(), kPoll) != 1)
            continue;
        platform::Accepted accepted = platform::AcceptConnection(listener_.get());
        if (accepted.result == platform::AcceptResult::Accepted)
            Answer(std::move(accepted.socket));
    }
}

void LoopbackHttpServer::Answer(platform::Socket connection)
{
    const std::string head = ReadHead(connection.get());
    const size_t targetStart = head.find(' ');
    // When there is no first space, npos + 1 wraps to 0 and this search fails too, so the test
    // below covers both cases.
    const size_t targetEnd = head.find(' ', targetStart + 1);
    if (!head.starts_with("GET ") || targetEnd == std::string::npos)
        return;
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives the 6 characters from 4:
    // "/a?x=1".
    const std::string target = head.substr(targetStart + 1, targetEnd - targetStart - 1);
    HttpRoute route;
    {
        const std::lock_guard lock(mutex_);
        // Noted before the answer is sent, so a client that has its answer is already in the list.
        requests_.push_back(target);
        const auto found = routes_.find(target.substr(0, target.find('?')));
        // A copy, so that sending needs no lock and a later Route call cannot change an answer
        // under way.
        route = found != routes_.end() ? found->second : HttpRoute{404, "missing"};
        if (route.neverAnswer) {
            // Kept open for the server's life; letting the socket go here would close it, and the
            // client would see an end instead of silence.
            held_.push_back(std::move(connection));
            return;
        }
    }
    std::string answer =
        "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\nConnection: close\r\n";
    if (!route.noLength)
        answer += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    if (!route.location.empty())
        answer += "Location: " + route.location + "\r\n";
    // The length above is that of the whole body: with 10 bytes and sendOnly 4, the client is
    // promised 10 and gets 4 before the close.
    answer += "\r\n" + route.body.substr(0, route.sendOnly);
    (void)platform::SendBytes(connection.get(), answer.data(), answer.size());
}
