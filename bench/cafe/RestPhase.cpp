/*
 * Holds many PC channels open under light, regular traffic and measures what this costs the
 * service. RunRestPhase opens the channels, logs in at the console and starts a timer that sends
 * the PCs' refreshes while the measurements run one after another: the window at rest, a bare loop
 * with the same refreshes, command delivery, the PC list and the console passes. Most requests go
 * into one shared latency book; measurements that need samples of their own keep a separate one.
 * Missed targets are printed, while lost channels, unanswered requests and a dead service go to
 * the verdict.
 */
#include "cafe/RestPhase.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "BenchOutput.h"
#include "CheckConnectServers.h"
#include "ReferenceLoop.h"
#include "billing/PushChannels.h"
#include "cafe/ChannelHub.h"
#include "cafe/CommandDelivery.h"
#include "cafe/ConsolePass.h"
#include "cafe/LoadRequest.h"
#include "cafe/PcChannels.h"
#include "cafe/PeerAddresses.h"
#include "cafe/ProcessGauge.h"
#include "cafe/UpdateInfoTimer.h"
#include "cafe/WaitUntil.h"
#include "platform/Format.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kHubThreads = 4;
constexpr int kRefreshThreads = 8;
constexpr auto kRefreshPeriod = 30s;
// The PC-control word whose pushed line ("vnc stop") a PC only answers.
constexpr const char* kCommandWord = "cmdvncstop";
// The delivery tracker is given this line to know the pushes by. It belongs to kCommandWord, so
// the two change together.
constexpr const char* kPushedCommand = "vnc stop";
// Used twice: as the longest wait for a PC to be free for its next command, and as the wait for
// the last commands to arrive.
constexpr auto kDeliveryPatience = 10s;
constexpr double kCpuTargetPercent = 3;
constexpr long kResidentTargetMiB = 256;
constexpr double kDeliveryTargetMs = 150;
constexpr double kListTargetMs = 20;
// The reference's refreshes run this long at most.
constexpr int kReferenceSeconds = 20;
// Also the key under which the book's refresh samples are counted.
constexpr const char* kRefreshWord = "updateinfo";

// The control connections the service refused so far: on a shared machine, other programs
// looking for their own service try its control port too.
size_t RefusedControlConnections(const LoadService& service)
{
    constexpr std::string_view kRefused = "Control connection refused";
    // The whole log is searched on every call, so the result is a total, and a caller that wants
    // the refusals of a span subtracts two calls.
    const std::string log = service.Folder().Log();
    size_t count = 0;
    for (size_t at = log.find(kRefused); at != std::string::npos; at = log.find(kRefused, at + kRefused.size()))
        ++count;
    return count;
}

double MicrosecondsEach(double seconds, size_t count)
{
    // 1.2 seconds over 4000 refreshes give 300 microseconds each; no refreshes give 0.
    return count > 0 ? 1e6 * seconds / static_cast<double>(count) : 0.0;
}

// Takes the counters before and after a sleep and reports the differences. The load comes from the
// channels and the refresh timer, which the caller must already have running; this thread adds
// none.
void MeasureWindow(LoadService& service, const ChannelHub& hub, const LatencyBook& book, const LoadOptions& options,
                   Verdict& verdict)
{
    const int seconds = options.windowSeconds;
    const long keepAlivesBefore = hub.KeepAlives();
    const size_t refreshesBefore = book.Samples(kRefreshWord).size();
    // The log is searched before the first process sample, so the time this takes stays out of the
    // measured span.
    const size_t refusedBefore = RefusedControlConnections(service);
    const std::optional<ProcessSample> before = SampleProcess(service.Pid());
    const std::optional<MachineSample> machineBefore = SampleMachine();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<ProcessSample> after = SampleProcess(service.Pid());
    const std::optional<MachineSample> machineAfter = SampleMachine();
    // The sleep may last longer than asked, so the CPU share is taken over the time that really
    // passed.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // A process that ended in the window leaves the second sample empty, and then no difference
    // can be formed.
    if (!verdict.Check(before && after, "the service process is gone"))
        return;
    // This is a share of one core, so work on several cores can pass 100. CPU time of 1.5 s over
    // 60 s gives 2.5 %, within the target of 3 %.
    const double cpuPercent = 100 * (after->cpuSeconds - before->cpuSeconds) / wall;
    // The division rounds down: 262143 KiB count as 255 MiB and meet the target, 262144 KiB are
    // 256 MiB and miss it.
    const long residentMiB = after->residentKiB / 1024;
    // Others' work on the machine slows every step of the service too: it is named beside the figure.
    Print(platform::FormatNarrow(
        "  at rest over %.1f s: CPU %.2f %% of one core (target < %.0f %%) %s; the machine was %.0f %% busy "
        "over its "
        "%u cores\n",
        wall, cpuPercent, kCpuTargetPercent, cpuPercent < kCpuTargetPercent ? "met" : "MISSED",
        machineBefore && machineAfter ? BusyPercent(*machineBefore, *machineAfter) : 0.0,
        std::thread::hardware_concurrency()));
    // Each PC channel gets a keep-alive every kKeepAliveSeconds: a window of whole periods holds
    // a fair share of them.
    const long keepAlives = hub.KeepAlives() - keepAlivesBefore;
    // The book already holds refreshes from the opening of the channels, where each PC sent one,
    // so the count from before the window is taken off.
    const size_t refreshes = book.Samples(kRefreshWord).size() - refreshesBefore;
    Print(platform::FormatNarrow("  the window held %zu refreshes and %ld keep-alives of the PC channels (%.1f per PC): "
                                 "%.0f us of the service's CPU a refresh, its keep-alives included\n",
                                 refreshes, keepAlives, static_cast<double>(keepAlives) / options.restPcs,
                                 MicrosecondsEach(after->cpuSeconds - before->cpuSeconds, refreshes)));
    // Each refusal costs the service a look through every process's descriptors.
    if (const size_t refused = RefusedControlConnections(service) - refusedBefore; refused > 0)
        Print(platform::FormatNarrow("  the control port was tried %zu times by other programs meanwhile: the CPU "
                                     "figure holds their cost\n",
                                     refused));
    Print(platform::FormatNarrow("  resident %ld MiB (target < %ld MiB) %s; %d threads, %d descriptors\n",
                                 residentMiB, kResidentTargetMiB,
                                 residentMiB < kResidentTargetMiB ? "met" : "MISSED", after->threads,
                                 after->descriptors));
}

// The reference of the refreshes: one thread that accepts, reads the request, sends the
// service's own answer, ends its side and closes once the peer has; the kernel's work for one
// connection a refresh, measured on the same machine in the same run.
ReferenceLoop StartRefreshLoop(std::string answer)
{
    // Port 0 lets the kernel choose a free port, which the caller reads back with Port(). The
    // handler keeps its own copy of the answer, so it does not depend on the caller's reply.
    return ReferenceLoop(platform::ListenTcp(*platform::ParseIpv4("127.0.0.1", 0), false, SOMAXCONN),
                         [answer = std::move(answer)](int listener) {
                             platform::Accepted accepted = platform::AcceptConnection(listener);
                             if (accepted.result != platform::AcceptResult::Accepted)
                                 return;
                             const int socket = accepted.socket.get();
                             char buffer[4096];
                             // One read is enough, because the request's content is not looked at.
                             // A peer that closed or failed without sending gets no answer.
                             if (platform::ReceiveBytes(socket, buffer, sizeof(buffer), 0) <= 0)
                                 return;
                             (void)platform::SendBytes(socket, answer.data(), answer.size());
                             // The send side ends first, so that the peer sees the end of the
                             // answer and closes. The wait for that close is limited to a second,
                             // as the next connection is served after this one.
                             platform::ShutdownSend(socket);
                             if (platform::WaitReadable(socket, 1s) == 1)
                                 (void)platform::ReceiveBytes(socket, buffer, sizeof(buffer), 0);
                         });
}

void MeasureRefreshReference(const LoadOptions& options, const std::vector<std::string>& addresses,
                             std::chrono::milliseconds period, Verdict& verdict)
{
    // A local book, because the caller's timer goes on refreshing against the service meanwhile
    // and those samples must not mix with the loop's.
    LatencyBook book;
    // The service's real answer is fetched first, so that the loop sends the same bytes. This
    // needs at least one address, and it puts one sample into the book that is not the loop's.
    const Reply sample = TimedRequest(book, addresses.front(), kRefreshWord, "");
    if (!verdict.Check(Answered(sample), "the service left a refresh unanswered"))
        return;
    ReferenceLoop loop = StartRefreshLoop(sample.text);
    // A window of 60 s is cut to 20 s here, while one of 10 s stays as it is.
    const int seconds = std::min(options.windowSeconds, kReferenceSeconds);
    const double before = loop.CpuSeconds();
    const auto start = Clock::now();
    {
        // The inner block ends the timer before the clock and the loop's CPU time are read, so
        // that its requests fall inside the measured span.
        UpdateInfoTimer refresh(addresses, period, book, kRefreshThreads, loop.Port());
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = loop.CpuSeconds() - before;
    // The one sample taken from the service is subtracted: 4001 samples are 4000 refreshes of the
    // loop.
    Print(platform::FormatNarrow("  the same refreshes against a bare loop (accept, answer, close), over %.1f s after "
                                 "the window: CPU %.2f %% of one core, %.0f us a refresh\n",
                                 wall, 100 * cpu / wall, MicrosecondsEach(cpu, book.Samples(kRefreshWord).size() - 1)));
}

// Queues the command for the PCs in turn, one waiting per PC, at the rate; then waits for the
// stragglers.
void MeasureDelivery(const LoadOptions& options, CommandDelivery& delivery, LatencyBook& book,
                     const std::string& console, Verdict& verdict)
{
    // At 20 commands a second this is 50 ms.
    const auto interval = std::chrono::duration<double>(1.0 / options.commandsPerSecond);
    const auto start = Clock::now();
    // A stride that is prime to most counts spreads the commands over the PCs' addresses.
    const int stride = options.restPcs > 7 ? 7 : 1;
    int refused = 0;
    // With 100 PCs the order is 0, 7, 14 up to 98, then 5, 12 and on, and each PC has had its turn
    // before one repeats.
    for (int k = 0, pc = 0; k < options.commands; ++k, pc = (pc + stride) % options.restPcs) {
        // The due time counts from the common start and not from the previous command, so one late
        // command does not shift the rest: at 20 a second, command 40 is due after 2.0 s.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval * k));
        const std::string address = PcAddress(pc);
        // The PC is marked before the request goes out, because the push can arrive before the
        // acknowledgement and would otherwise find no waiting command. If the PC does not become
        // free in time, this turn is dropped without sending.
        if (!WaitUntil([&] { return delivery.Mark(address); }, kDeliveryPatience))
            continue;
        if (!Acknowledged(TimedRequest(book, console, kCommandWord, "0\t" + address))) {
            // No push is expected after a refusal, so the mark is withdrawn; left in place, it
            // would hold up the final wait and count as a command that never arrived.
            delivery.Unmark(address);
            ++refused;
        }
    }
    (void)WaitUntil([&] { return delivery.Waiting() == 0; }, kDeliveryPatience);
    // Read after the wait, so that late arrivals are included. A command that never arrived has no
    // delay and does not raise the percentile; the check on the waiting count below covers it.
    const std::vector<double> delays = delivery.DelaysMs();
    const double p99 = Percentile(delays, 0.99);
    Print(platform::FormatNarrow("  command delivery (%s -> \"%s\"), %d at %.1f/s: %d arrived, median %.1f "
                                 "ms, p99 %.1f ms (target < %.0f ms) %s, "
                                 "max %.1f ms\n",
                                 kCommandWord, kPushedCommand, options.commands, options.commandsPerSecond,
                                 static_cast<int>(delays.size()), Percentile(delays, 0.5), p99,
                                 kDeliveryTargetMs, p99 < kDeliveryTargetMs ? "met" : "MISSED",
                                 delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end())));
    verdict.Check(refused == 0, platform::FormatNarrow("%d commands were not acknowledged", refused));
    verdict.Check(
        delivery.Waiting() == 0,
        platform::FormatNarrow("%d acknowledged commands never reached their PC", delivery.Waiting()));
    verdict.Check(
        delivery.Unexpected() == 0,
        platform::FormatNarrow("%d commands reached a PC that waited for none", delivery.Unexpected()));
}

void MeasurePcList(const LoadOptions& options, const std::string& console, Verdict& verdict)
{
    // The list calls are kept out of the phase's book, so their unanswered requests are checked
    // here and not at the end of the phase.
    LatencyBook listBook;
    int wrongCounts = 0;
    // The calls run one after the other. A reply that is no list counts as -1 and so as a wrong
    // count too, while a list with more rows than PCs passes.
    for (int call = 0; call < options.listCalls; ++call)
        if (ListCount(TimedRequest(listBook, console, "pcgetlistall", "")) < options.restPcs)
            ++wrongCounts;
    const std::vector<double> ms = listBook.Samples("pcgetlistall");
    const double p99 = Percentile(ms, 0.99);
    Print(platform::FormatNarrow(
        "  pcgetlistall with %d PCs, %d calls: median %.2f ms, p99 %.2f ms (target < %.0f ms) %s\n",
        options.restPcs, options.listCalls, Percentile(ms, 0.5), p99, kListTargetMs,
        p99 < kListTargetMs ? "met" : "MISSED"));
    verdict.Check(listBook.Unanswered() == 0, "pcgetlistall went unanswered");
    verdict.Check(wrongCounts == 0, platform::FormatNarrow("%d PC lists missed registered PCs", wrongCounts));
}

// Each console runs its pass every second for the time, beside the PCs' refreshes. Every other
// round, the consoles run the same requests against a bare loop instead: the reference of the
// same moments of the machine.
void MeasureConsolePasses(const LoadOptions& options, LatencyBook& book, Verdict& verdict)
{
    const ReferenceLoop bare = StartBareLoop();
    // The reference passes get their own book, so that requests answered by the bare loop do not
    // enter the service's figures.
    LatencyBook referenceBook;
    std::mutex lock;
    std::vector<double> passSeconds;
    std::vector<double> referenceSeconds;
    int shortLists = 0;
    const auto begin = Clock::now();
    // With a period of one second, 60 seconds give 60 rounds: the even ones, from 0 on, go to the
    // service and the odd ones to the loop.
    const long rounds = options.consoleSeconds / std::chrono::seconds(kConsolePassPeriod).count();
    std::vector<std::thread> consoles;
    for (int console = 0; console < options.consoles; ++console)
        consoles.emplace_back([&, console] {
            // Carries the rows of the last service pass into the reference pass after it. Round 0
            // goes to the service, so the list has been set before its first use there.
            std::vector<PcInfo> listed;
            for (long round = 0; round < rounds; ++round) {
                // A round whose planned time has passed starts at once, and its time is measured
                // from that moment, so an overrun is not charged to the next round.
                const auto start = std::max(Clock::now(), begin + kConsolePassPeriod * round);
                std::this_thread::sleep_until(start);
                const bool reference = round % 2 == 1;
                if (reference)
                    RunReferencePass(referenceBook, ConsoleAddress(console), listed, bare.Port());
                else
                    listed = RunConsolePass(book, ConsoleAddress(console));
                const double taken = std::chrono::duration<double>(Clock::now() - start).count();
                // The consoles share both lists of times and the count of short lists. The lock is
                // taken after the timing, so waiting for it does not lengthen a pass.
                const std::lock_guard guard(lock);
                (reference ? referenceSeconds : passSeconds).push_back(taken);
                // A reference pass leaves the list as it was, so judging it too would count one
                // short list twice.
                shortLists += !reference && listed.size() < static_cast<size_t>(options.restPcs) ? 1 : 0;
            }
        });
    for (std::thread& console : consoles)
        console.join();
    Print(platform::FormatNarrow("  %d consoles over %d s with %d PCs:\n", options.consoles,
                                 options.consoleSeconds, options.restPcs));
    PrintConsolePasses(passSeconds);
    PrintReferencePasses(passSeconds, referenceSeconds);
    verdict.Check(shortLists == 0,
                  platform::FormatNarrow("%d console passes missed registered PCs", shortLists));
    verdict.Check(referenceBook.Unanswered() == 0,
                  "the bare loop left requests of the reference passes unanswered");
}

} // namespace

void RunRestPhase(const LoadOptions& options, LoadService& service, Verdict& verdict)
{
    Print(platform::FormatNarrow("Rest: %d PCs, one updateinfo per PC every %.1f s, window %d s\n",
                                 options.restPcs, 30 / options.restCompression, options.windowSeconds));
    LatencyBook book;
    CommandDelivery delivery(kPushedCommand);
    // The hub's callback holds a reference to the delivery tracker, which is declared first and
    // therefore destroyed after the hub.
    ChannelHub hub(kHubThreads,
                   [&delivery](const std::string& address, const std::string& command,
                               Clock::time_point arrived) { delivery.Observe(address, command, arrived); });
    const auto opened = Clock::now();
    // The measurements divide by the number of PCs and judge the lists against it, so they have no
    // meaning with some PCs missing.
    if (!OpenPcChannels(hub, book, options.restPcs)) {
        // Each channel holds a worker of the service for its life: the pool's size bounds them.
        const std::optional<ProcessSample> sample = SampleProcess(service.Pid());
        verdict.Fail(
            platform::FormatNarrow("not every PC channel was registered; the service runs %d threads",
                                   sample ? sample->threads : 0));
        return;
    }
    // This console logs in as the administrator and then sends the commands and list calls below.
    const std::string console = ConsoleAddress(0);
    if (!verdict.Check(LogInOperator(book, console, ConsoleHostname(0), "ADMIN|" + service.AdminPassword()),
                       "the administrator cannot log in at the console"))
        return;
    if (options.consoles > 1 &&
        !verdict.Check(LogInCashier(book, console, 1), "the second console cannot log in"))
        return;

    std::vector<std::string> addresses;
    for (int pc = 0; pc < options.restPcs; ++pc)
        addresses.push_back(PcAddress(pc));
    // A compression of 10 turns the 30 seconds into 3, so that a short window holds as many
    // refreshes as one ten times as long.
    const auto period =
        std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshPeriod / options.restCompression);
    const auto start = Clock::now();
    {
        // The timer lives for this block, so each measurement runs beside the refreshes, and it
        // has ended before the book is printed and checked.
        UpdateInfoTimer refresh(addresses, period, book, kRefreshThreads);
        // A window of at least a keep-alive period starts half a period after the channels
        // opened, so that the channels' keep-alive rounds fall inside it, not at its edges.
        if (options.windowSeconds >= kKeepAliveSeconds)
            std::this_thread::sleep_until(opened + std::chrono::milliseconds(kKeepAliveSeconds * 500));
        // The window comes first, because the later measurements send commands, lists and passes
        // that would no longer be rest.
        MeasureWindow(service, hub, book, options, verdict);
        MeasureRefreshReference(options, addresses, period, verdict);
        MeasureDelivery(options, delivery, book, console, verdict);
        MeasurePcList(options, console, verdict);
        MeasureConsolePasses(options, book, verdict);
    }
    Print("  requests of the phase:\n");
    book.Print(std::chrono::duration<double>(Clock::now() - start).count());
    Print(platform::FormatNarrow(
        "  channels: %ld keep-alives and %ld commands answered, %d lost, %ld torn lines\n", hub.KeepAlives(),
        hub.Commands(), hub.Lost(), hub.TornLines()));
    // Covers the shared book; the list calls and the reference passes were checked with their own
    // books.
    verdict.Check(book.Unanswered() == 0,
                  platform::FormatNarrow("%ld requests went unanswered", book.Unanswered()));
    // The hub still lives here, so the closing of its channels at the end of the phase cannot
    // enter the count.
    verdict.Check(hub.Lost() == 0, platform::FormatNarrow("the service closed %d PC channels", hub.Lost()));
    verdict.Check(hub.TornLines() == 0, platform::FormatNarrow("%ld torn channel lines", hub.TornLines()));
    verdict.Check(service.Running(), "the service process died");
}
