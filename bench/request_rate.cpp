// Requests per second of the billing service answering "checkconnect" over loopback, one
// request per connection as peers send them, against a bare accept-reply-close loop measured
// in the same run. Usage: bench_request_rate [connections [seconds]]
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchOutput.h"
#include "CheckConnectServers.h"
#include "billing/ServiceServer.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"
#include "platform/Socket.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Applies separately to the connect and to each wait for reply bytes, so one slow request can take
// longer than this in total.
constexpr auto kIoTimeout = 2000ms;
constexpr int kRounds = 3;
// A client that reaches this many requests stops before the round ends. The rate stays correct
// because it is worked out from the time measured, not the time asked for.
constexpr int kMaxRequestsPerClient = 200000;

// Each client thread connects from its own loopback address, so that the many short
// connections do not run out of source ports.
sockaddr_in ClientAddress(int client)
{
    // The port stays zero from the value initialisation, which leaves the choice of source port to
    // the kernel.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | static_cast<uint32_t>(client + 1));
    return address;
}

// One request: connect, send the line, read the reply until the server closes.
bool OneRequest(const sockaddr_in& source, const sockaddr_in& server)
{
    platform::Socket socket = platform::CreateTcpSocket();
    const int noPort = 1;
    // Must be set before the bind. It puts off the choice of source port until the connect, when
    // the destination is known and a port only has to be unique for that address pair.
    if (!socket || setsockopt(socket.get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof(noPort)) != 0 ||
        !platform::BindSocket(socket.get(), source) ||
        !platform::ConnectWithTimeout(socket.get(), server, kIoTimeout))
        return false;
    // A short send counts as a failed request; the rest of the line is not sent later.
    if (platform::SendBytes(socket.get(), kCheckConnectRequest.data(), kCheckConnectRequest.size()) != static_cast<ptrdiff_t>(kCheckConnectRequest.size()))
        return false;
    std::string reply;
    char buffer[256];
    // The reply may arrive in pieces, and the read that sees the close counts too, so at most 15
    // reads can carry data. A peer that keeps sending beyond that makes the request fail instead
    // of holding the client.
    for (int reads = 0; reads < 16; ++reads) {
        if (platform::WaitReadable(socket.get(), kIoTimeout) != 1)
            return false;
        const ptrdiff_t count = platform::ReceiveBytes(socket.get(), buffer, sizeof(buffer), 0);
        if (count < 0)
            return false;
        // Only an orderly close ends the reply, and the collected text must then match exactly.
        // The right text without a close runs into the time-out and fails.
        if (count == 0)
            return reply == kCheckConnectReply;
        reply.append(buffer, static_cast<size_t>(count));
    }
    return false;
}

struct LoadResult {
    long done = 0;
    long failed = 0;
    double seconds = 0;
    [[nodiscard]] double Rate() const { return seconds > 0 ? done / seconds : 0; }
};

// Starts one thread per connection, each sending its requests one after another, so the number of
// connections is also the highest number of requests under way at once.
LoadResult RunLoad(uint16_t port, int connections, std::chrono::milliseconds duration)
{
    const sockaddr_in server = *platform::ParseIpv4("127.0.0.1", port);
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + duration;
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i) {
        // The index is copied because the loop changes it while the threads run. The other
        // captures can be references since every thread is joined before this function returns.
        clients.emplace_back([&, i] {
            const sockaddr_in source = ClientAddress(i);
            // The end is checked only between requests, so one begun just before it still runs to
            // its finish and is counted.
            for (int n = 0; n < kMaxRequestsPerClient && Clock::now() < end; ++n)
                (OneRequest(source, server) ? done : failed).fetch_add(1);
        });
    }
    for (std::thread& client : clients)
        client.join();
    // The clock is read after the joins, so the time includes those last requests: 100000 done in
    // 2.5 s gives 40000 requests/s even if 2 s were asked for.
    return LoadResult{done.load(), failed.load(), std::chrono::duration<double>(Clock::now() - start).count()};
}

void Report(const char* name, const LoadResult& result)
{
    Print(platform::FormatNarrow("  %-38s %9.0f requests/s  (%ld done, %ld failed, %.2f s)\n", name, result.Rate(),
                                 result.done, result.failed, result.seconds));
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 in atoi and is then raised to 1; the default applies
    // only when the argument is absent.
    const int connections = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 1000) : 64;
    const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 30) : 2;
    const auto duration = std::chrono::milliseconds(seconds * 1000);

    if (!StartWorkerPool())
        return 1;
    CServiceServer server;
    uint16_t serverPort = 0;
    if (!StartServer(server, serverPort)) {
        Print("cannot start the billing service on loopback\n");
        return 1;
    }
    const ReferenceLoop bare = StartBareLoop();

    Print(platform::FormatNarrow("Request rate, %d concurrent connections, %d rounds of %d s each\n", connections,
                                 kRounds, seconds));
    // Rounds alternate between the two so that a load change on the machine hits both; each
    // side's median round counts.
    std::vector<double> referenceRates;
    std::vector<double> serverRates;
    long failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        const LoadResult reference = RunLoad(bare.Port(), connections, duration);
        Report("reference (accept-reply-close loop)", reference);
        const LoadResult served = RunLoad(serverPort, connections, duration);
        Report("CServiceServer checkconnect", served);
        referenceRates.push_back(reference.Rate());
        serverRates.push_back(served.Rate());
        failures += reference.failed + served.failed;
    }
    server.Stop();

    const double referenceRate = Median(referenceRates);
    const double serverRate = Median(serverRates);

    // With medians of 50000 for the reference and 40000 for the service the ratio is 0.80. A
    // reference rate of zero gives 0 instead of a division by zero.
    const double ratio = referenceRate > 0 ? serverRate / referenceRate : 0;
    Print(platform::FormatNarrow("median: reference %.0f requests/s, CServiceServer %.0f requests/s, ratio %.2f (target >= 0.80)\n",
                                 referenceRate, serverRate, ratio));
    // The exit status depends on failed requests on either side; the ratio is only printed.
    return failures == 0 ? 0 : 2;
}
