/*
 * Runs a whole café against its own service process: it logs in the operators, creates the
 * product, the members and the PCs, applies the load, stops the service and checks the data left
 * behind. PC agents, console passes and the counter run on separate threads and share one CafeRun,
 * which holds the request book, the ledger and the stop flag. The order matters: accounts enter
 * the ledger before their money moves, sessions end before the operators log out, and the database
 * is opened only after the service has exited.
 */
#include "cafe/CafePhase.h"

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "BenchOutput.h"
#include "cafe/CafeLedger.h"
#include "cafe/CafeRun.h"
#include "cafe/ChannelHub.h"
#include "cafe/ConsolePass.h"
#include "cafe/LoadRequest.h"
#include "cafe/LoadService.h"
#include "cafe/PcAgent.h"
#include "cafe/PcChannels.h"
#include "cafe/PeerAddresses.h"
#include "cafe/UpdateInfoTimer.h"
#include "cafe/WaitUntil.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kProductStock = 100000;
// Kept as text because the requests send it as text; the counter converts it to a number for the
// ledger.
constexpr const char* kProductPrice = "1.50";
constexpr double kFirstTopup = 20.00;
constexpr double kCounterTopup = 5.00;
constexpr int kAgentThreads = 16;
constexpr int kSetupThreads = 8;
constexpr std::chrono::seconds kRowPatience{10};
// This is café time and is divided by the compression: at 10 café seconds per second, 30 s become
// 3 s. The two pauses below are real time.
constexpr auto kRefreshPeriod = 30s;
constexpr auto kCounterPause = 300ms;
constexpr auto kAgentStep = 20ms;

// A member with its first password set and its first top-up.
bool AddMember(CafeRun& cafe, int member)
{
    const std::string account = MemberAccount(member);
    const std::string op = cafe.Admin().account;
    // The password request is sent only when the account was made, and a refusal of either ends
    // the setup of this member.
    if (!cafe.Ask(cafe.Admin().address, "memberaddnew",
                  account + "\t" + kMemberPassword + "\t1\t\t\t\t\t\t\t0\tMember\t\t" + op) ||
        !cafe.Ask(cafe.Admin().address, "memberchangepassword",
                  account + "\t\t" + kMemberPassword + "\t1\t" + op))
        return false;
    // Read back because the top-up request names the member by its stored id, not by its account.
    const std::optional<MemberInfo> stored = cafe.ReadMember(account);
    if (!stored)
        return false;
    // Several setup threads write here without a lock. This works because the vector already has
    // its full size and each thread writes only the slots of its own members.
    cafe.memberIds[static_cast<size_t>(member)] = stored->id;
    // Booked before the top-up, so that the start balance does not already contain the first
    // 20.00, which would then count twice.
    cafe.ledger.AddAccount(account, stored->balance, CafeLedger::Watch::Charges);
    if (!cafe.Ask(cafe.Admin().address, "membertopup",
                  platform::FormatNarrow("%d\t%.2f\t%s", stored->id, kFirstTopup, op)))
        return false;
    cafe.ledger.Topup(account, kFirstTopup);
    return true;
}

// Stops at the first step that fails, since each later step builds on the earlier ones. The caller
// then ends the phase without applying load.
bool SetUp(CafeRun& cafe, LoadService& service, ChannelHub& hub)
{
    cafe.operators.push_back({ConsoleAddress(0), "ADMIN"});
    if (!cafe.verdict.Check(LogInOperator(cafe.book, ConsoleAddress(0), ConsoleHostname(0),
                                          "ADMIN|" + service.AdminPassword()),
                            "the administrator cannot log in"))
        return false;
    // At most one further console is added, however many the options ask for; its login is
    // requested from the first console.
    if (cafe.options.consoles > 1) {
        if (!cafe.verdict.Check(LogInCashier(cafe.book, ConsoleAddress(0), 1),
                                "the second console's Cashier cannot log in"))
            return false;
        cafe.operators.push_back({ConsoleAddress(1), kCashier});
    }
    for (size_t console = 0; console < cafe.operators.size(); ++console) {
        const CafeOperator& op = cafe.operators[console];
        const std::optional<MemberInfo> account = cafe.ReadMember(op.account);
        // Both channels are needed for each console; if the first cannot be opened, the second is
        // not tried.
        const bool channels =
            hub.Open(op.address, ConsoleHostname(static_cast<int>(console)), PeerRole::Console, "getservercmd \r\n") &&
            hub.Open(op.address, ConsoleHostname(static_cast<int>(console)), PeerRole::Console, "getlog \r\n");
        if (!cafe.verdict.Check(account && channels, "a console's account or channels are missing"))
            return false;
        cafe.ledger.AddAccount(op.account, account->balance, CafeLedger::Watch::Balance);
    }
    if (!cafe.verdict.Check(cafe.Ask(ConsoleAddress(0), "productaddnew",
                                     platform::FormatNarrow("%s\tDrink\t%d\t0.50\t%s\tADMIN", kProduct,
                                                            kProductStock, kProductPrice)),
                            "the product was not added"))
        return false;
    // Two members for each PC. The vector is sized before the threads start, as growing it during
    // their writes would move the elements.
    cafe.memberIds.assign(static_cast<size_t>(2 * cafe.options.cafePcs), 0);
    std::atomic<int> failed{0};
    std::vector<std::thread> setters;
    for (int thread = 0; thread < kSetupThreads; ++thread)
        setters.emplace_back([&, thread] {
            // The stride gives each thread its own members: with 8 threads, thread 3 takes 3, 11,
            // 19 and so on.
            for (int member = thread; member < 2 * cafe.options.cafePcs; member += kSetupThreads)
                if (!AddMember(cafe, member))
                    ++failed;
        });
    for (std::thread& setter : setters)
        setter.join();
    if (!cafe.verdict.Check(failed == 0, platform::FormatNarrow("%d members were not made", failed.load())) ||
        !cafe.verdict.Check(OpenPcChannels(hub, cafe.book, cafe.options.cafePcs), "not every PC registered"))
        return false;
    for (int pc = 0; pc < cafe.options.cafePcs; ++pc) {
        PcInfo info;
        // The PC has answered "systeminfo"; its row is stored just after that answer was read.
        const auto stored = [&] {
            // Asked again until the row can be parsed or the patience runs out. The last
            // successful parse leaves the PC's id in info.
            const std::vector<std::string> lines =
                RecordLines(TimedRequest(cafe.book, ConsoleAddress(0), "pcgetlistbyip", PcAddress(pc)));
            return !lines.empty() && ParsePcInfo(platform::FromUtf8(lines[0]), info);
        };
        if (!cafe.verdict.Check(WaitUntil(stored, kRowPatience), "a registered PC has no row"))
            return false;
        // Appended in PC order, so the index in this list is the PC number.
        cafe.pcIds.push_back(info.id);
    }
    return true;
}

// Drives every PC whose number is first plus a multiple of step, so threads with different first
// values share no PC. One thread serves many agents by running a step of each one that is due.
void RunAgents(CafeRun& cafe, int first, int step)
{
    // The fixed seed starts each thread from the same random sequence in every run, with a
    // different one for each thread.
    std::mt19937 random(static_cast<unsigned>(first + 1));
    std::vector<PcAgent> agents;
    for (int pc = first; pc < cafe.options.cafePcs; pc += step)
        agents.emplace_back(cafe, pc, random);
    while (!cafe.stop) {
        // The stop flag is tested again before each agent, so that a stop in the middle of a round
        // starts no further steps.
        for (PcAgent& agent : agents)
            if (!cafe.stop && Clock::now() >= agent.Due())
                agent.Step();
        std::this_thread::sleep_for(kAgentStep);
    }
    // Sessions still open are ended after the stop. Otherwise their LOGIN rows would have no
    // matching end, and the final check would find PCs that still hold an account.
    for (PcAgent& agent : agents)
        if (agent.InSession())
            agent.End();
}

// The console's PC tab, member list and order list, refreshed every second; every PC list is
// also checked for an account held at two PCs.
void RunConsolePasses(CafeRun& cafe, const CafeOperator& console)
{
    while (!cafe.stop) {
        const auto start = Clock::now();
        std::set<std::wstring> accounts;
        // The insert fails for an account already seen in this list, which reveals the second PC.
        // Idle PCs have an empty account and are skipped, or they would all look like one account.
        for (const PcInfo& pc : RunConsolePass(cafe.book, console.address))
            if (!pc.loginAccount.empty() && !accounts.insert(pc.loginAccount).second)
                cafe.ledger.AccountAtTwoPcs(platform::ToUtf8(pc.loginAccount));
        // Taken before the sleep, so the pass time holds only the requests and the handling of
        // their replies.
        const auto taken = Clock::now() - start;
        {
            const std::lock_guard lock(cafe.passMutex);
            cafe.passSeconds.push_back(std::chrono::duration<double>(taken).count());
        }
        // Waits from the start of the pass, not from its end, which keeps the period steady. A
        // pass longer than the period is followed by the next one at once.
        std::this_thread::sleep_until(start + kConsolePassPeriod);
    }
}

// The counter: top-ups of members not in use and sales at the counter, in turn.
void RunCounter(CafeRun& cafe)
{
    const CafeOperator& counter = cafe.Counter();
    for (long turn = 0; !cafe.stop; ++turn) {
        if (turn % 2 == 0) {
            // A member is taken out of the pool for its top-up, because a session's charge is the
            // difference of two balance readings. A top-up of 5.00 during a session costing 1.50
            // would show as a charge of -3.50. With no member free, the turn passes without a
            // request.
            if (const std::optional<int> member = cafe.pool.Take()) {
                if (cafe.Ask(counter.address, "membertopup",
                             platform::FormatNarrow("%d\t%.2f\t%s", cafe.memberIds[static_cast<size_t>(*member)],
                                                    kCounterTopup, counter.account)))
                    cafe.ledger.Topup(MemberAccount(*member), kCounterTopup);
                // Returned even if the top-up was refused, or the pool would shrink with each
                // refusal.
                cafe.pool.Return(*member);
            }
        } else if (cafe.Ask(counter.address, "productsell",
                            platform::FormatNarrow("%s\t\t\t1\t%s\t%s\t%s", kProduct, kProductPrice, kProductPrice,
                                                   counter.account))) {
            cafe.ledger.Sale(1, std::stod(kProductPrice));
        }
        std::this_thread::sleep_for(kCounterPause);
    }
}

// Each operator is tried even if an earlier logout failed. Runs after the load threads have
// joined, as they still send requests from the operators' addresses.
void LogOutOperators(CafeRun& cafe)
{
    for (const CafeOperator& op : cafe.operators)
        cafe.verdict.Check(cafe.Ask(op.address, "admincheckout", op.account + "\t"),
                           "the operator " + op.account + " cannot log out");
}

void RunCafe(CafeRun& cafe)
{
    std::vector<std::string> addresses;
    for (int pc = 0; pc < cafe.options.cafePcs; ++pc)
        addresses.push_back(PcAddress(pc));
    const auto start = Clock::now();
    {
        // The inner scope ends the refresh timer before the operators log out.
        UpdateInfoTimer refresh(addresses, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               kRefreshPeriod / cafe.options.cafeCompression),
                                cafe.book, kSetupThreads);
        std::vector<std::thread> threads;
        // No more threads than PCs: with 5 PCs there are 5 agent threads, and none is left without
        // an agent.
        const int agentThreads = std::min(kAgentThreads, cafe.options.cafePcs);
        // The thread number is captured by value because the loop changes it while the thread may
        // still be starting.
        for (int thread = 0; thread < agentThreads; ++thread)
            threads.emplace_back([&cafe, thread, agentThreads] { RunAgents(cafe, thread, agentThreads); });
        // The console can be captured by reference, since the list of operators outlives the
        // threads and no longer changes.
        for (const CafeOperator& console : cafe.operators)
            threads.emplace_back([&cafe, &console] { RunConsolePasses(cafe, console); });
        threads.emplace_back([&cafe] { RunCounter(cafe); });
        std::this_thread::sleep_for(std::chrono::seconds(cafe.options.cafeSeconds));
        cafe.stop = true;
        // The join waits for the agents to end their open sessions, so the load lasts somewhat
        // longer than the configured seconds.
        for (std::thread& thread : threads)
            thread.join();
    }
    LogOutOperators(cafe);
    // Measured after the logouts, so the time span covers the session ends and logouts as well as
    // the configured load.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Print(platform::FormatNarrow("  requests over %.1f s (%d refused):\n", seconds, cafe.refusals.load()));
    cafe.book.Print(seconds);
    const std::lock_guard lock(cafe.passMutex);
    PrintConsolePasses(cafe.passSeconds);
}

} // namespace

void RunCafePhase(const LoadOptions& options, Verdict& verdict)
{
    Print(platform::FormatNarrow("Café: %d PCs, %d consoles, %d s at %.0f café seconds per second\n", options.cafePcs,
                                 options.consoles, options.cafeSeconds, options.cafeCompression));
    LoadService service(options.service);
    if (!verdict.Check(service.Start(), "the service did not start"))
        return;
    CafeRun cafe(options, verdict);
    {
        // The hub lives only in this scope. Its lost channels are read while the service still
        // runs, so that channels closed by the service's own exit are not counted.
        ChannelHub hub(2, nullptr);
        if (!SetUp(cafe, service, hub))
            return;
        RunCafe(cafe);
        verdict.Check(cafe.book.Unanswered() == 0,
                      platform::FormatNarrow("%ld requests went unanswered", cafe.book.Unanswered()));
        verdict.Check(hub.Lost() == 0 && hub.TornLines() == 0,
                      platform::FormatNarrow("%d channels lost, %ld torn lines", hub.Lost(), hub.TornLines()));
    }
    const std::optional<int> exitCode = service.Stop();
    // Without a clean exit the stored data is not checked, as the ledger's rules hold only for a
    // service that finished its work.
    if (!verdict.Check(exitCode == 0, "the service did not end cleanly on SIGTERM"))
        return;
    FolderDatabase database(service.Folder());
    // The stock passed here must be the number the product was created with, because the ledger
    // subtracts the sold items from it.
    cafe.ledger.Check(database.Db(), service.Folder().Log(), kProduct, kProductStock, verdict);
    // SQLite answers its integrity check with the single text "ok" when it finds no damage; any
    // other text is put into the failure message.
    const std::wstring integrity = database.IntegrityCheck();
    verdict.Check(integrity == L"ok", "integrity check: " + platform::ToUtf8(integrity));
}
