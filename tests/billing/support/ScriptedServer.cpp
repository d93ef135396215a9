/*
 * Runs a TCP server and a UDP responder on the same loopback port number, with replies supplied by
 * the test. One thread accepts connections and starts a thread for each, which reads a first line
 * and hands it to the handler; another thread records datagrams and sends the answers chosen by
 * the probe script. mutex_ guards the handler, the script, the recorded probes and the connection
 * count. Setting stopping_ ends the loops, which is how the destructor gets its threads to finish.
 */
#include "billing/support/ScriptedServer.h"

#include <arpa/inet.h>

#include <stdexcept>

#include "platform/Format.h"

namespace {

using namespace std::chrono_literals;

// The longest single wait before a loop looks at stopping_ again; a larger value slows the
// destructor.
constexpr auto kStep = 20ms;

sockaddr_in Loopback(const char* dotted, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

} // namespace

ScriptedConnection::ScriptedConnection(platform::Socket socket, const std::atomic<bool>& stopping)
    : socket_(std::move(socket)), stopping_(stopping)
{
}

// A set stopping_ ends the wait early and is reported as TimedOut, so callers treat shutdown like
// an expired limit.
ScriptedConnection::Fill ScriptedConnection::Receive(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
        if (platform::WaitReadable(socket_.get(), kStep) != 1) {
            continue;
        }
        char buffer[8192];
        const ptrdiff_t size = platform::ReceiveBytes(socket_.get(), buffer, sizeof(buffer), 0);
        // An orderly close and a receive error both count as Closed.
        if (size <= 0) {
            return Fill::Closed;
        }
        pending_.append(buffer, static_cast<size_t>(size));
        return Fill::Data;
    }
    return Fill::TimedOut;
}

// Fractions are dropped, so 0.9 ms left gives 0, and the result turns negative once end has
// passed; callers test it against 0ms before waiting.
std::chrono::milliseconds ScriptedConnection::Left(std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
}

std::optional<std::string> ScriptedConnection::ReadLine(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t lineEnd = pending_.find('\n');
        if (lineEnd != std::string::npos) {
            std::string line = pending_.substr(0, lineEnd + 1);
            pending_.erase(0, lineEnd + 1);
            return line;
        }
        // Each pass waits only for the remainder: with a 1000 ms limit and a piece arriving after
        // 300 ms, the next Receive gets about 700 ms.
        if (Left(end) <= 0ms || Receive(Left(end)) != Fill::Data) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> ScriptedConnection::ReadBytes(size_t count, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pending_.size() < count) {
        if (Left(end) <= 0ms || Receive(Left(end)) != Fill::Data) {
            return std::nullopt;
        }
    }
    std::string bytes = pending_.substr(0, count);
    pending_.erase(0, count);
    return bytes;
}

bool ScriptedConnection::WaitForClose(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    Fill fill = Fill::Data;
    // Data met on the way stays in pending_ and can still be read afterwards. A timeout of zero
    // skips the loop and gives false.
    while (fill == Fill::Data && Left(end) > 0ms) {
        fill = Receive(Left(end));
    }
    return fill == Fill::Closed;
}

bool ScriptedConnection::Write(std::string_view bytes)
{
    return platform::SendBytes(socket_.get(), bytes.data(), bytes.size()) ==
           static_cast<ptrdiff_t>(bytes.size());
}

void ScriptedConnection::Close()
{
    // The shutdown needs the descriptor, so it must come before reset gives it up.
    platform::ShutdownSocket(socket_.get());
    socket_.reset();
}

ScriptedServer::ScriptedServer()
{
    // The port of the TCP listener must also be free for UDP; a few tries find one.
    for (int attempt = 0; attempt < 20 && !udp_; ++attempt) {
        // Port 0 lets the system choose a TCP port, which is then tried for UDP. If the UDP bind
        // fails, the next round replaces the listener too, so both sockets share port_ once udp_
        // is set.
        listener_ = platform::ListenTcp(Loopback("127.0.0.1", 0), false, 16);
        const auto bound = listener_ ? platform::LocalAddress(listener_.get()) : std::nullopt;
        if (!bound) {
            continue;
        }
        port_ = platform::AddressPort(*bound);
        platform::Socket udp = platform::CreateUdpSocket();
        if (udp && platform::BindSocket(udp.get(), Loopback("127.0.0.1", static_cast<uint16_t>(port_)))) {
            udp_ = std::move(udp);
        }
    }
    // These two send answers from a sender other than the one probed: the first differs in
    // address, the second only in port.
    otherUdp_ = platform::CreateUdpSocket();
    otherPortUdp_ = platform::CreateUdpSocket();
    if (!udp_ || !otherUdp_ || !platform::BindSocket(otherUdp_.get(), Loopback("127.0.0.3", 0)) ||
        !otherPortUdp_ || !platform::BindSocket(otherPortUdp_.get(), Loopback("127.0.0.1", 0))) {
        throw std::runtime_error("the scripted server found no free port");
    }
    // The threads start last, when the sockets they use are in place and nothing further can throw
    // with only unstarted threads behind it.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    probeThread_ = std::thread([this] { ProbeLoop(); });
}

ScriptedServer::~ScriptedServer()
{
    stopping_ = true;
    // The accept thread is joined before the loop below because it is the one that adds to
    // connectionThreads_.
    acceptThread_.join();
    probeThread_.join();
    for (std::thread& thread : connectionThreads_) {
        thread.join();
    }
}

std::string ScriptedServer::Answer() const
{
    return platform::FormatNarrow("vantrel server 127.0.0.1:%d\r\n", port_);
}

void ScriptedServer::SetHandler(Handler handler)
{
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void ScriptedServer::SetProbeScript(ProbeScript script)
{
    const std::lock_guard lock(mutex_);
    probeScript_ = std::move(script);
}

bool ScriptedServer::WaitForConnections(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The count covers connections accepted so far, including closed ones, so a number already
    // reached returns at once.
    return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

int ScriptedServer::ConnectionCount() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<ScriptedServer::Probe> ScriptedServer::Probes() const
{
    const std::lock_guard lock(mutex_);
    return probes_;
}

void ScriptedServer::AcceptLoop()
{
    while (!stopping_) {
        if (platform::WaitReadable(listener_.get(), kStep) != 1) {
            continue;
        }
        platform::Accepted accepted = platform::AcceptConnection(listener_.get());
        if (accepted.result != platform::AcceptResult::Accepted) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        ++connections_;
        changed_.notify_all();
        connectionThreads_.emplace_back([this, socket = std::move(accepted.socket)]() mutable {
            ScriptedConnection connection(std::move(socket), stopping_);
            const auto request = connection.ReadLine();
            // The handler is copied so that it runs without mutex_ and may call the locking
            // methods here. It is looked up after the request line, so one set between connect and
            // request still applies.
            Handler handler;
            {
                const std::lock_guard handlerLock(mutex_);
                handler = handler_;
            }
            if (request && handler) {
                handler(*request, connection);
            }
        });
    }
}

void ScriptedServer::ProbeLoop()
{
    while (!stopping_) {
        if (platform::WaitReadable(udp_.get(), kStep) != 1) {
            continue;
        }
        char buffer[4096];
        sockaddr_in from{};
        const ptrdiff_t size = platform::ReceiveDatagram(udp_.get(), buffer, sizeof(buffer), from);
        // An empty datagram passes this test and is recorded as an empty probe.
        if (size < 0) {
            continue;
        }
        std::vector<ProbeAnswer> answers;
        {
            const std::lock_guard lock(mutex_);
            const int index = static_cast<int>(probes_.size());
            probes_.push_back(Probe{std::string(buffer, static_cast<size_t>(size)), from});
            // The script runs with mutex_ held, so it must not call Probes, SetHandler or other
            // methods that lock it. Its index is 0 for the first probe, and an empty result sends
            // no answer.
            answers = probeScript_ ? probeScript_(index) : std::vector<ProbeAnswer>{{Answer(), false}};
            changed_.notify_all();
        }
        for (const ProbeAnswer& answer : answers) {
            // With both flags set, the other address takes precedence over the other port.
            const platform::Socket& socket =
                answer.fromOtherAddress ? otherUdp_ : (answer.fromOtherPort ? otherPortUdp_ : udp_);
            (void)platform::SendDatagram(socket.get(), answer.text.data(), answer.text.size(), from);
        }
    }
}
