// The time a legitimate "checkconnect" takes while strangers on the LAN try to exhaust the
// billing service's workers and connections, and after they stop: idle connections, half
// request lines, half lines reopened as soon as they close, fake command channels, and "getlog"
// channels opened and dropped by the thousand. Every attacker sends from loopback addresses of
// its own; the reference is the same request against a bare accept-reply-close loop.
// Usage: bench_slot_attacks [connections per attack [requests per measurement]]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchOutput.h"
#include "CheckConnectServers.h"
#include "billing/ServiceServer.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"
#include "platform/ProgramPath.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kHalfLine = "memberget 1";
constexpr auto kIoTimeout = 3000ms;
constexpr auto kTarget = 1000ms;
// Attackers spread over this many addresses (a stranger can give his PC many).
constexpr int kAttackAddresses = 250;
constexpr int kReopeners = 32;
constexpr std::string_view kLegitimateSource = "127.0.0.2";

std::string AttackAddress(int index)
{
    return platform::FormatNarrow("127.30.%d.%d", 1 + index / 250 % 250, 1 + index % 250);
}

platform::Socket ConnectFrom(const std::string& source, uint16_t port)
{
    platform::Socket socket = platform::CreateTcpSocket();
    const int noPort = 1;
    const auto from = platform::ParseIpv4(source, 0);
    if (!socket || !from ||
        setsockopt(socket.get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof(noPort)) != 0 ||
        !platform::BindSocket(socket.get(), *from) ||
        !platform::ConnectWithTimeout(socket.get(), *platform::ParseIpv4("127.0.0.1", port), kIoTimeout))
        return {};
    return socket;
}

// One request from the legitimate PC: its time to the service's close, or none when it failed.
std::optional<Clock::duration> TimedRequest(uint16_t port)
{
    const auto start = Clock::now();
    const platform::Socket socket = ConnectFrom(std::string(kLegitimateSource), port);
    if (!socket || platform::SendBytes(socket.get(), kCheckConnectRequest.data(), kCheckConnectRequest.size()) != ptrdiff_t(kCheckConnectRequest.size()))
        return std::nullopt;
    std::string reply;
    char buffer[256];
    while (Clock::now() - start < kIoTimeout) {
        if (platform::WaitReadable(socket.get(), 100ms) != 1)
            continue;
        const ptrdiff_t count = platform::ReceiveBytes(socket.get(), buffer, sizeof buffer, 0);
        if (count <= 0)
            return reply == kCheckConnectReply ? std::optional(Clock::now() - start) : std::nullopt;
        reply.append(buffer, static_cast<size_t>(count));
    }
    return std::nullopt;
}

struct Latency {
    double medianMs = 0;
    double longestMs = 0;
    int failed = 0;
};

Latency Measure(uint16_t port, int requests)
{
    Latency latency;
    std::vector<double> times;
    for (int i = 0; i < requests; ++i) {
        const std::optional<Clock::duration> time = TimedRequest(port);
        if (!time) {
            ++latency.failed;
            continue;
        }
        times.push_back(std::chrono::duration<double, std::milli>(*time).count());
    }
    latency.medianMs = Median(times);
    latency.longestMs = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    return latency;
}

// The attack's connections and threads, held until it is destroyed.
class Attack {
public:
    Attack() = default;
    Attack(const Attack&) = delete;
    Attack& operator=(const Attack&) = delete;
    ~Attack()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }

    // Connections that send the bytes and then keep silent.
    void Hold(uint16_t port, int count, std::string_view bytes, int addresses)
    {
        for (int i = 0; i < count; ++i) {
            platform::Socket socket = ConnectFrom(AttackAddress(i % addresses), port);
            if (!socket)
                continue;
            if (!bytes.empty())
                (void)platform::SendBytes(socket.get(), bytes.data(), bytes.size());
            held_.push_back(std::move(socket));
        }
    }
    // Threads that open half-line connections and open the next as soon as one closes.
    void Reopen(uint16_t port)
    {
        for (int t = 0; t < kReopeners; ++t) {
            threads_.emplace_back([this, port, t] {
                for (int n = 0; !stop_; ++n) {
                    platform::Socket socket = ConnectFrom(AttackAddress(t * 7 + n % 7), port);
                    if (!socket)
                        continue;
                    (void)platform::SendBytes(socket.get(), kHalfLine.data(), kHalfLine.size());
                    char byte = 0;
                    while (!stop_ && platform::WaitReadable(socket.get(), 100ms) == 0) {
                    }
                    (void)platform::ReceiveBytes(socket.get(), &byte, 1, MSG_DONTWAIT);
                }
            });
        }
    }
    // "getlog" channels opened and dropped at once, again and again.
    void DropLogChannels(uint16_t port, int count)
    {
        for (int i = 0; i < count; ++i) {
            platform::Socket socket = ConnectFrom(AttackAddress(i % kAttackAddresses), port);
            if (socket)
                (void)platform::SendBytes(socket.get(), "getlog \r\n", 9);
        }
    }

private:
    std::vector<platform::Socket> held_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

std::string Row(const char* name, const Latency& latency)
{
    return platform::FormatNarrow("  %-34s median %7.2f ms  longest %7.2f ms  failed %d%s\n", name, latency.medianMs,
                                  latency.longestMs, latency.failed,
                                  latency.failed == 0 && latency.longestMs < kTarget.count() ? "" : "  (over 1 s)");
}

} // namespace

int main(int argc, char** argv)
{
    const int connections = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 10000) : 2200;
    const int requests = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000) : 50;
    // The service's records store in a program folder of its own, gone at the end.
    std::string folder = "/tmp/vantrel_slot_attacks.XXXXXX";
    if (!StartWorkerPool() || ::mkdtemp(folder.data()) == nullptr)
        return 1;
    platform::OverrideExecutablePath(platform::FromUtf8(folder + "/Vantrel"));
    if (g_localDB.InitDatabase(true) != 1) {
        Print("cannot open the records store in " + folder + "\n");
        return 1;
    }
    CServiceServer server;
    uint16_t port = 0;
    if (!StartServer(server, port)) {
        Print("cannot start the billing service on loopback\n");
        return 1;
    }
    const ReferenceLoop bare = StartBareLoop();

    Print(platform::FormatNarrow("Legitimate checkconnect under slot attacks, %d connections each, %d requests per "
                                 "measurement (target: every answer within 1 s)\n",
                                 connections, requests));
    const Latency reference = Measure(bare.Port(), requests);
    Print(Row("reference (bare loop)", reference));
    const Latency quiet = Measure(port, requests);
    Print(Row("service, no attack", quiet));

    const struct {
        const char* name;
        std::function<void(Attack&)> start;
    } attacks[] = {
        {"idle, one address", [&](Attack& a) { a.Hold(port, connections, "", 1); }},
        {"idle, many addresses", [&](Attack& a) { a.Hold(port, connections, "", kAttackAddresses); }},
        {"half-line, many addresses", [&](Attack& a) { a.Hold(port, connections, kHalfLine, kAttackAddresses); }},
        {"half-line, reopened", [&](Attack& a) { a.Reopen(port); }},
        {"fake command channels", [&](Attack& a) { a.Hold(port, connections, "getservercmd \r\n", connections); }},
        {"getlog opened and dropped", [&](Attack& a) { a.DropLogChannels(port, connections * 2); }},
    };
    int failures = reference.failed + quiet.failed;
    bool withinTarget = true;
    for (const auto& attack : attacks) {
        Latency during;
        {
            Attack running;
            attack.start(running);
            during = Measure(port, requests);
        }
        // The attackers are gone: their connections closed, their channels noticed.
        std::this_thread::sleep_for(2s);
        const Latency after = Measure(port, requests);
        Print(Row((std::string(attack.name) + ", during").c_str(), during));
        Print(Row((std::string(attack.name) + ", after").c_str(), after));
        failures += during.failed + after.failed;
        withinTarget = withinTarget && during.longestMs < kTarget.count() && after.longestMs < kTarget.count();
    }
    server.Stop();
    (void)g_localDB.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    Print(platform::FormatNarrow("verdict: %s, %d requests unanswered\n",
                                 withinTarget ? "every answer within 1 s" : "some answers over 1 s", failures));
    return failures == 0 ? 0 : 2;
}
