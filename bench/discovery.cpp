// Discovery probes answered per second by the billing service's responder over loopback,
// against a bare UDP echo loop (one thread, one socket) measured in the same run. Each client
// sends one probe and waits for its answer before the next.
// Usage: bench_discovery [clients [seconds]]
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchOutput.h"
#include "ReferenceLoop.h"
#include "billing/ServiceServer.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"
#include "platform/LocalAddresses.h"
#include "platform/Socket.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kProbe = "who is vantrel server\r\n";
constexpr auto kAnswerWait = 200ms;
constexpr auto kStartWait = 3s;
constexpr int kRounds = 3;
// Bounds each client's loop even if its end time were never reached.
constexpr long kMaxProbesPerClient = 5000000;

sockaddr_in Loopback(uint16_t port)
{
    return *platform::ParseIpv4("127.0.0.1", port);
}

// One probe and its answer; false when no answer came in time.
bool OneProbe(platform::SocketHandle socket, const sockaddr_in& target)
{
    if (!platform::SendDatagram(socket, kProbe.data(), kProbe.size(), target))
        return false;
    if (platform::WaitReadable(socket, kAnswerWait) != 1)
        return false;
    char answer[128];
    sockaddr_in from{};
    // One byte is enough to count as an answer; neither the text nor the sender is compared.
    return platform::ReceiveDatagram(socket, answer, sizeof answer, from) > 0;
}

// Lost probes are reported but stay out of the rate, which they lower only through the time spent
// waiting for them.
struct LoadResult {
    long answered = 0;
    long lost = 0;
    double seconds = 0;
    [[nodiscard]] double Rate() const { return seconds > 0 ? answered / seconds : 0; }
};

// Runs the clients in parallel, each on its own socket and thread with one probe under way at a
// time, so the client count is also the highest number of probes in flight.
LoadResult RunLoad(uint16_t port, int clients, std::chrono::milliseconds duration)
{
    const sockaddr_in target = Loopback(port);
    std::atomic<long> answered{0};
    std::atomic<long> lost{0};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + duration;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            platform::Socket socket = platform::CreateUdpSocket();
            // A client without a bound socket leaves without adding to either count.
            if (!socket || !platform::BindSocket(socket.get(), Loopback(0)))
                return;
            // Counted locally and added once at the end, so that the clients don't contend for the
            // shared atomics while being timed.
            long mine = 0;
            long missed = 0;
            for (long n = 0; n < kMaxProbesPerClient && Clock::now() < end; ++n)
                ++(OneProbe(socket.get(), target) ? mine : missed);
            answered += mine;
            lost += missed;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The time is taken after the joins, because a probe begun just before the end may still wait
    // 200 ms: 1000 answers in 2.05 s give about 488 per second, not 500.
    return LoadResult{answered.load(), lost.load(),
                      std::chrono::duration<double>(Clock::now() - start).count()};
}

// The reference: one thread that sends every datagram back to its sender.
platform::Socket EchoSocket()
{
    platform::Socket socket = platform::CreateUdpSocket();
    if (socket && !platform::BindSocket(socket.get(), Loopback(0)))
        socket = {};
    // An empty socket tells the caller that the bind failed.
    return socket;
}

// Echoes empty datagrams too; only a failed receive, with its negative size, sends nothing back.
void EchoOne(int socket)
{
    char buffer[4096];
    sockaddr_in from{};
    const ptrdiff_t size = platform::ReceiveDatagram(socket, buffer, sizeof buffer, from);
    if (size >= 0)
        (void)platform::SendDatagram(socket, buffer, static_cast<size_t>(size), from);
}

// The billing service on a free loopback port, answering on 127.0.0.1 only.
std::unique_ptr<CServiceServer> StartServer(uint16_t& port)
{
    // Binding to port 0 lets the system pick a free port, whose number is then handed to the
    // service. Another process can take it in between, so a failed start tries again with a new
    // port, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        platform::Socket free = platform::CreateUdpSocket();
        if (!free || !platform::BindSocket(free.get(), Loopback(0)))
            continue;
        const auto bound = platform::LocalAddress(free.get());
        // Released before the service starts, which has to bind the same port itself.
        free.reset();
        if (!bound)
            continue;
        port = platform::AddressPort(*bound);
        auto server = std::make_unique<CServiceServer>(ServerOptions{
            .port = port, .addresses = std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{})});
        if (server->Start(L"127.0.0.1") != 1)
            continue;
        // The responder binds after the start has returned.
        platform::Socket client = platform::CreateUdpSocket();
        if (!client || !platform::BindSocket(client.get(), Loopback(0)))
            return nullptr;
        // Probes until the first answer, so that the measurement doesn't count start-up time as
        // losses. A silent probe takes 200 ms, which leaves room for about 15 within the 3 s.
        for (const auto until = Clock::now() + kStartWait; Clock::now() < until;)
            if (OneProbe(client.get(), Loopback(port)))
                return server;
        // A service that started but stays silent ends the attempts; the unique_ptr destroys it on
        // return.
        return nullptr;
    }
    return nullptr;
}

void Report(const char* name, const LoadResult& result)
{
    Print(platform::FormatNarrow("  %-30s %9.0f probes/s  (%ld answered, %ld lost, %.2f s)\n", name,
                                 result.Rate(), result.answered, result.lost, result.seconds));
}

} // namespace

int main(int argc, char** argv)
{
    // Text that atoi reads as 0 becomes 1 client; only a missing argument gives the default of 8.
    const int clients = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 256) : 8;
    const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 30) : 2;
    const auto duration = std::chrono::milliseconds(seconds * 1000);

    if (!StartWorkerPool())
        return 1;
    uint16_t serverPort = 0;
    const std::unique_ptr<CServiceServer> server = StartServer(serverPort);
    if (!server) {
        Print("cannot start the billing service on loopback\n");
        return 1;
    }
    // Lives until main returns, so the echo loop also exists, without load from here, while the
    // service is measured.
    const ReferenceLoop echo(EchoSocket(), EchoOne);

    Print(platform::FormatNarrow("Discovery probes, %d clients, %d rounds of %d s each\n", clients, kRounds,
                                 seconds));
    // Rounds alternate so that a load change on the machine hits both sides; each side's
    // median round counts.
    std::vector<double> referenceRates;
    std::vector<double> serverRates;
    for (int round = 0; round < kRounds; ++round) {
        const LoadResult reference = RunLoad(echo.Port(), clients, duration);
        Report("reference (UDP echo loop)", reference);
        const LoadResult served = RunLoad(serverPort, clients, duration);
        Report("CServiceServer responder", served);
        referenceRates.push_back(reference.Rate());
        serverRates.push_back(served.Rate());
    }
    server->Stop();

    // With three rounds the median drops a single disturbed one: rates of 90, 40 and 100 count as
    // 90.
    const double referenceRate = Median(referenceRates);
    const double serverRate = Median(serverRates);
    // Above 1 the responder beats the bare loop; 45000 against 60000 probes per second gives 0.75.
    // A reference without answers gives 0 instead of a division by zero.
    const double ratio = referenceRate > 0 ? serverRate / referenceRate : 0;
    Print(platform::FormatNarrow("median: reference %.0f probes/s, responder %.0f probes/s, ratio %.2f\n",
                                 referenceRate, serverRate, ratio));
    // The ratio doesn't affect the exit code; only a failed start returns 1.
    return 0;
}
