// What a refused try at the control port costs while many idle loopback connections are open
// (a café's PCs on the billing port): the time until the service closes the connection and the
// process's CPU time per try, for another program of a control user (this process, while the
// service takes itself for another executable) and, as root, for a user who may not control the
// service (a child running as nobody). The reference is the same tries against a bare
// accept-and-close loop, from the same prober.
// Usage: bench_control_peer_check [tries per measurement]
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchOutput.h"
#include "ReferenceLoop.h"
#include "framework/ServiceControl.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"
#include "platform/ProgramPath.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kIoTimeout = 5s;
constexpr uid_t kNobody = 65534;
constexpr int kIdleCounts[] = {10, 2000};

sockaddr_in Loopback(uint16_t port)
{
    return *platform::ParseIpv4("127.0.0.1", port);
}

// One try: connect and wait until the server closes. Its time in ms, or a negative number when
// it failed.
double TimedTry(uint16_t port)
{
    const auto start = Clock::now();
    const platform::Socket socket = platform::CreateTcpSocket();
    if (!socket || !platform::ConnectWithTimeout(socket.get(), Loopback(port), kIoTimeout))
        return -1;
    char buffer[256];
    while (Clock::now() - start < kIoTimeout) {
        if (platform::WaitReadable(socket.get(), 100ms) != 1)
            continue;
        if (platform::ReceiveBytes(socket.get(), buffer, sizeof buffer, 0) <= 0)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return -1;
}

// The median time of the tries; negative when one failed.
double MedianOfTries(uint16_t port, int tries)
{
    std::vector<double> times;
    for (int i = 0; i < tries; ++i) {
        const double time = TimedTry(port);
        if (time < 0)
            return -1;
        times.push_back(time);
    }
    return Median(times);
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Makes the tries, in this process or in a child running as nobody. The child is forked before
// any thread starts and takes its orders through a pipe.
class Prober {
public:
    static std::unique_ptr<Prober> InProcess() { return std::unique_ptr<Prober>(new Prober(0)); }
    static std::unique_ptr<Prober> AsNobody()
    {
        int orders[2], answers[2];
        if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            return nullptr;
        const pid_t child = ::fork();
        if (child < 0)
            return nullptr;
        if (child == 0) {
            ::close(orders[1]);
            ::close(answers[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(1);
            Order order{};
            while (::read(orders[0], &order, sizeof order) == sizeof order) {
                const double median = MedianOfTries(order.port, order.tries);
                if (::write(answers[1], &median, sizeof median) != sizeof median)
                    break;
            }
            ::_exit(0);
        }
        ::close(orders[0]);
        ::close(answers[1]);
        auto prober = std::unique_ptr<Prober>(new Prober(child));
        prober->orders_ = orders[1];
        prober->answers_ = answers[0];
        return prober;
    }
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;
    ~Prober()
    {
        if (child_ == 0)
            return;
        ::close(orders_);
        ::close(answers_);
        (void)::waitpid(child_, nullptr, 0);
    }

    double MedianTry(uint16_t port, int tries) const
    {
        if (child_ == 0)
            return MedianOfTries(port, tries);
        const Order order{port, tries};
        double median = -1;
        if (::write(orders_, &order, sizeof order) != sizeof order ||
            ::read(answers_, &median, sizeof median) != sizeof median)
            return -1;
        return median;
    }

private:
    struct Order {
        uint16_t port;
        int tries;
    };
    explicit Prober(pid_t child) : child_(child) {}

    pid_t child_ = 0;
    int orders_ = -1;
    int answers_ = -1;
};

// The median time and the CPU time per try of this process (the client's part too when the
// prober is this process).
struct Cost {
    double medianMs = -1;
    double cpuUs = 0;
};

Cost Measure(const Prober& prober, uint16_t port, int tries)
{
    const double before = CpuSeconds();
    Cost cost;
    cost.medianMs = prober.MedianTry(port, tries);
    cost.cpuUs = (CpuSeconds() - before) * 1e6 / tries;
    return cost;
}

// Idle loopback connections, both ends held by this process.
class IdleConnections {
public:
    explicit IdleConnections(int count) : listener_(platform::ListenTcp(Loopback(0), false, SOMAXCONN))
    {
        const uint16_t port = platform::AddressPort(platform::LocalAddress(listener_.get()).value_or(Loopback(0)));
        for (int i = 0; i < count; ++i) {
            platform::Socket client = platform::CreateTcpSocket();
            if (!client || !platform::ConnectWithTimeout(client.get(), Loopback(port), kIoTimeout) ||
                platform::WaitReadable(listener_.get(), kIoTimeout) != 1)
                break;
            platform::Accepted accepted = platform::AcceptConnection(listener_.get());
            if (accepted.result != platform::AcceptResult::Accepted)
                break;
            ends_.push_back(std::move(client));
            ends_.push_back(std::move(accepted.socket));
        }
    }
    [[nodiscard]] int Count() const { return static_cast<int>(ends_.size() / 2); }

private:
    platform::Socket listener_;
    std::vector<platform::Socket> ends_;
};

std::string Row(const char* name, const Cost& cost)
{
    return platform::FormatNarrow("  %-40s median %8.3f ms, CPU %9.1f us per try\n", name, cost.medianMs, cost.cpuUs);
}

} // namespace

int main(int argc, char** argv)
{
    const int tries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // Forked before any thread runs.
    const std::unique_ptr<Prober> nobody = ::geteuid() == 0 ? Prober::AsNobody() : nullptr;
    const std::unique_ptr<Prober> self = Prober::InProcess();

    platform::RaiseDescriptorLimit();
    std::string folder = (std::filesystem::temp_directory_path() / "control_peer_check.XXXXXX").string();
    if (!StartWorkerPool() || ::mkdtemp(folder.data()) == nullptr)
        return 1;
    // The service's log goes there, and it takes itself for another executable than this one.
    platform::OverrideExecutablePath(platform::FromUtf8(folder + "/Vantrel"));
    CServiceControl server(ServiceControlOptions{kControlFirstPort, kControlLastPort, 100ms});
    if (!server.StartServiceControl()) {
        Print("cannot start the control channel on loopback\n");
        return 1;
    }
    const auto port = static_cast<uint16_t>(server.GetPort());
    const ReferenceLoop bare(platform::ListenTcp(Loopback(0), false, SOMAXCONN), [](int listener) {
        (void)platform::AcceptConnection(listener);
    });

    Print(platform::FormatNarrow("Refused tries at the control port, %d per measurement%s\n", tries,
                                 nobody ? "" : " (not root: no try as a user outside the control users)"));
    bool failed = false;
    for (const int count : kIdleCounts) {
        const IdleConnections idle(count);
        Print(platform::FormatNarrow("%d idle loopback connections\n", idle.Count()));
        const struct {
            const char* reference;
            const char* refused;
            const Prober* prober;
        } kinds[] = {
            {"reference (bare loop), this process", "another program of a control user", self.get()},
            {"reference (bare loop), as nobody", "a user who may not control", nobody.get()},
        };
        for (const auto& kind : kinds) {
            if (!kind.prober)
                continue;
            const Cost reference = Measure(*kind.prober, bare.Port(), tries);
            const Cost refused = Measure(*kind.prober, port, tries);
            Print(Row(kind.reference, reference));
            Print(Row(kind.refused, refused));
            failed = failed || reference.medianMs < 0 || refused.medianMs < 0;
        }
    }
    server.StopServiceControl();
    StopWorkerPool();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (failed)
        Print("some tries failed\n");
    return failed ? 2 : 0;
}
