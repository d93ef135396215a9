// One café day on one machine: the billing service and the console on the server's network,
// three café PCs each in a network and on an X display of their own, finding the service as on
// a LAN. The day runs step by step; after each step every display is saved as a picture in the
// build folder (cafe-day/), and a failing test leaves the programs' logs there too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "billing/ServerDiscovery.h"
#include "cafe/CafeConsole.h"
#include "cafe/CafeConsoleProgram.h"
#include "cafe/CafeDisplay.h"
#include "cafe/CafeNetwork.h"
#include "cafe/CafePc.h"
#include "cafe/CafeProcess.h"
#include "framework/support/ServiceProgram.h"
#include "platform/Format.h"
#include "platform/PortOwner.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPcs = 3;
constexpr auto kServiceWait = 30s;
// A PC finding the service, a push reaching a PC, a refresh showing a change.
constexpr auto kPeerWait = 20s;
// A one-minute session, and the watcher's pass after its end.
constexpr auto kExpiryWait = 100s;
constexpr auto kPollStep = 100ms;
// The console's PC list following a change of the service's, for the pictures only.
constexpr auto kListRefresh = 3s;
constexpr const char* kOperator = "ADMIN";
constexpr const char* kOperatorPassword = "qovet";
constexpr const char* kProduct = "Coffee";
constexpr double kCent = 0.011;

struct MemberPlan {
    const char* account;
    const char* password;
    double topup;
};
// The members, in the order of the PCs they log in at.
constexpr MemberPlan kMembers[] = {{"anna", "anna-pw", 10.00}, {"ben", "ben-pw", 8.00}};
constexpr int kPrepaidPc = 2;
// The PC whose screen the console views, and the viewer's window: the VNC viewer names it
// after the desktop it shows.
constexpr int kViewedPc = 0;
constexpr const char* kViewerTitle = ".*VNC.*";
constexpr int kPrepaidMinutes = 1;
// More than the minute costs: the session dialog gives the rest back.
constexpr const char* kPrepaidPaid = "1.00";
constexpr int kOrderCount = 2;
constexpr double kOrderPrice = 1.50;

template <typename Condition> bool Eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

ino_t NetworkOf(const std::string& nsPath)
{
    struct stat info = {};
    return ::stat(nsPath.c_str(), &info) == 0 ? info.st_ino : 0;
}

// "pid name" of every process but this one whose network is one of the café's.
std::vector<std::string> ProcessesIn(const std::set<ino_t>& networks)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid()))
            continue;
        if (networks.contains(NetworkOf(entry.path().string() + "/ns/net"))) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            found.push_back(pid + " " + name);
        }
    }
    return found;
}

std::string Slug(const std::string& text)
{
    std::string slug;
    for (const char c : text)
        slug += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return slug;
}

// The rows of a report export in text form, without its header line.
std::multiset<std::string> ExportedRows(const std::string& file)
{
    std::ifstream text(file, std::ios::binary);
    std::multiset<std::string> rows;
    std::string line;
    for (bool header = true; std::getline(text, line); header = false) {
        if (line.ends_with('\r'))
            line.pop_back();
        if (!header && !line.empty())
            rows.insert(line);
    }
    return rows;
}

// The café's machines and programs, in the order they are made; gone in the reverse order.
struct Cafe {
    explicit Cafe(const std::string& output)
        : consoleDisplay("console", network.Server(), network, output),
          service("service", network.Server(),
                  CafeCommand{
                      {serviceFolder.Program(), "-service"}, {}, output + "/service-output.txt", false, -1}),
          consoleProgram(serviceFolder, network, consoleDisplay, output)
    {
        // The console's login as the last one left it: the server's address and the operator.
        serviceFolder.WriteFile(
            "Vantrel.ini", "[Config]\r\nServerBindIP=0.0.0.0\r\nServerIP=" + CafeNetwork::ServerAddress() +
                               "\r\nAccount=" + kOperator + "\r\n");
        if (network.Ready())
            for (int pc = 0; pc < kPcs; ++pc)
                pcs.push_back(std::make_unique<CafePc>(pc, network, output));
    }

    [[nodiscard]] bool StartService()
    {
        return service.Start() &&
               Eventually(
                   [this] {
                       return !service.Running() ||
                              platform::FindPortOwner(kBillingPort, platform::PortProtocol::Tcp) ==
                                  service.Pid();
                   },
                   kServiceWait) &&
               service.Running();
    }

    CafeNetwork network{kPcs};
    CafeDisplay consoleDisplay;
    ProgramFolder serviceFolder{VANTREL_EXE};
    CafeProcess service;
    CafeConsoleProgram consoleProgram;
    std::vector<std::unique_ptr<CafePc>> pcs;
    // The day's checks, and the product's set-up, go over the protocol from the console's address
    // (the server's own), under the operator's login made in the console's window.
    CafeConsole console{CafeNetwork::ServerAddress(), CafeNetwork::ServerAddress()};
};

class CafeDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = CafeNetwork::Unavailable())
            GTEST_SKIP() << *why;
        fs::remove_all(output_);
        fs::create_directories(output_);
        cafe_ = std::make_unique<Cafe>(output_);
        ASSERT_TRUE(cafe_->network.Ready()) << cafe_->network.Error();
        networks_.insert(NetworkOf("/proc/self/ns/net"));
        for (int pc = 0; pc < kPcs; ++pc)
            networks_.insert(
                NetworkOf(platform::FormatNarrow("/proc/self/fd/%d", cafe_->network.Pc(pc).network)));
        ASSERT_TRUE(cafe_->consoleDisplay.Start()) << "the console's display did not start";
        ASSERT_TRUE(cafe_->StartService()) << "the billing service did not start";
        start_ = static_cast<int64_t>(std::time(nullptr)) - 1;
        for (const auto& pc : cafe_->pcs)
            ASSERT_TRUE(pc->Start()) << pc->Name() << " did not start";
    }

    void TearDown() override
    {
        if (!cafe_)
            return;
        if (HasFailure())
            SaveLogs();
        for (const auto& pc : cafe_->pcs)
            EXPECT_EQ(pc->Stop(), 0) << pc->Name() << " did not end cleanly";
        EXPECT_TRUE(cafe_->consoleProgram.Stop()) << "the console did not end";
        EXPECT_EQ(cafe_->service.Stop(), 0) << "the billing service did not end cleanly";
        cafe_.reset();
        EXPECT_THAT(ProcessesIn(networks_), ::testing::IsEmpty()) << "processes of the café are left";
    }

    // One step of the day; afterwards every display is saved as "<number>-<step>-<machine>.png".
    template <typename Body> void Step(const std::string& name, Body body)
    {
        ++step_;
        SCOPED_TRACE("step " + std::to_string(step_) + ": " + name);
        body();
        SaveScreens(name);
    }

    void SaveScreens(const std::string& name)
    {
        std::vector<std::pair<std::string, const CafeDisplay*>> displays{{"console", &cafe_->consoleDisplay}};
        for (const auto& pc : cafe_->pcs)
            displays.emplace_back(Slug(pc->Name()), &pc->Display());
        for (const auto& [machine, display] : displays)
            EXPECT_TRUE(display->Save(platform::FormatNarrow("%s/%02d-%s-%s.png", output_.c_str(), step_,
                                                             Slug(name).c_str(), machine.c_str())))
                << "no picture of " << machine;
    }

    // A picture for the documentation (docs/images), saved in the output's pictures folder.
    [[nodiscard]] std::string Picture(const std::string& name) const
    {
        fs::create_directories(output_ + "/pictures");
        return output_ + "/pictures/" + name + ".png";
    }

    void SaveLogs() const
    {
        std::ofstream logs(output_ + "/logs.txt");
        logs << "--- billing service log\n" << cafe_->serviceFolder.Log() << cafe_->consoleProgram.Logs();
        for (const auto& pc : cafe_->pcs)
            logs << pc->Logs();
    }

    CafePc& Pc(int index) { return *cafe_->pcs.at(static_cast<size_t>(index)); }
    // The PC's VNC server runs, in the PC's network.
    bool ServesItsScreen(int pc) const
    {
        const ino_t network =
            NetworkOf(platform::FormatNarrow("/proc/self/fd/%d", cafe_->network.Pc(pc).network));
        const std::vector<std::string> processes = ProcessesIn({network});
        return std::any_of(processes.begin(), processes.end(),
                           [](const std::string& process) { return process.ends_with(" x11vnc"); });
    }
    const CafeConsole& Console() const { return cafe_->console; }

    // The PC's row in the console's PC list satisfies the condition within the time.
    template <typename Condition> bool PcRowBecomes(const std::string& name, Condition condition)
    {
        return Eventually(
            [&] {
                const std::optional<PcInfo> row = Console().Pc(name);
                return row && condition(*row);
            },
            kPeerWait);
    }

    const std::string output_ = CAFE_OUTPUT_FOLDER;
    std::unique_ptr<Cafe> cafe_;
    std::set<ino_t> networks_;
    int64_t start_ = 0;
    int step_ = 0;
    std::map<std::string, double> startBalances_;
};

TEST_F(CafeDay, FromOpeningToTheDaysReport)
{
    ASSERT_NO_FATAL_FAILURE(Step("clients start locked", [&] {
        for (int pc = 0; pc < kPcs; ++pc)
            EXPECT_TRUE(Pc(pc).Locked()) << Pc(pc).Name();
        EXPECT_TRUE(Pc(0).Display().Save(Picture("client-lock-screen")));
    }));
    ASSERT_NO_FATAL_FAILURE(Step("the console logs in", [&] {
        CafeConsoleProgram& console = cafe_->consoleProgram;
        ASSERT_TRUE(console.Start()) << "no login window; windows: "
                                     << ::testing::PrintToString(console.Windows().Titles());
        ASSERT_TRUE(console.LogIn(kOperatorPassword))
            << "no main window; windows: " << ::testing::PrintToString(console.Windows().Titles());
        // Each PC found the service by itself and registered under its own name and address.
        for (int pc = 0; pc < kPcs; ++pc)
            EXPECT_TRUE(PcRowBecomes(Pc(pc).Name(),
                                     [&](const PcInfo& row) {
                                         return platform::ToUtf8(row.ip) == Pc(pc).Address() &&
                                                row.status == PC_STATUS_AVAILABLE;
                                     }))
                << Pc(pc).Name() << " is not in the PC list at " << Pc(pc).Address();
    }));
    ASSERT_NO_FATAL_FAILURE(Step("members are created and topped up", [&] {
        const CafeConsoleProgram& console = cafe_->consoleProgram;
        for (const MemberPlan& plan : kMembers) {
            const std::string account = plan.account;
            ASSERT_TRUE(console.AddMember(account, plan.password))
                << account
                << " was not added; windows: " << ::testing::PrintToString(console.Windows().Titles());
            const std::optional<MemberInfo> member = Console().Member(account);
            ASSERT_TRUE(member) << account;
            startBalances_[account] = member->balance;
            ASSERT_TRUE(console.TopUp(account, platform::FormatNarrow("%.2f", plan.topup)))
                << account
                << " was not topped up; windows: " << ::testing::PrintToString(console.Windows().Titles());
            const std::optional<MemberInfo> topped = Console().Member(account);
            ASSERT_TRUE(topped);
            EXPECT_NEAR(topped->balance, member->balance + plan.topup, kCent) << account;
        }
        // Back to the PC list for the rest of the day.
        EXPECT_TRUE(console.ShowTab("PC"));
    }));
    ASSERT_NO_FATAL_FAILURE(Step("two members log in on their lock screens", [&] {
        for (int pc = 0; pc < 2; ++pc) {
            const MemberPlan& plan = kMembers[pc];
            ASSERT_TRUE(Pc(pc).LogIn(plan.account, plan.password))
                << Pc(pc).Name() << " stayed locked; windows: " << ::testing::PrintToString(Pc(pc).Titles());
            EXPECT_TRUE(PcRowBecomes(Pc(pc).Name(),
                                     [&](const PcInfo& row) {
                                         return row.status == PC_STATUS_MEMBER_SESSION &&
                                                platform::ToUtf8(row.loginAccount) == plan.account;
                                     }))
                << Pc(pc).Name() << " does not show " << plan.account << "'s session";
        }
    }));
    ASSERT_NO_FATAL_FAILURE(Step("an order is given, confirmed and paid", [&] {
        // The café's product, set up before the member opens the order dialog.
        ASSERT_TRUE(
            Console().Done("productaddnew", platform::FormatNarrow("%s\tDrink\t50\t0.50\t%.2f\t%s", kProduct,
                                                                   kOrderPrice, kOperator)));
        ASSERT_TRUE(Pc(0).Order(kOrderCount, Picture("client-order")))
            << "no order; windows: " << ::testing::PrintToString(Pc(0).Titles());
        const std::vector<OrderInfo> orders = Console().Orders();
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(platform::ToUtf8(orders[0].name), kProduct);
        EXPECT_EQ(orders[0].count, kOrderCount);
        EXPECT_EQ(platform::ToUtf8(orders[0].member), kMembers[0].account);
        EXPECT_EQ(platform::ToUtf8(orders[0].pc), Pc(0).Name());
        // The order tab's confirmation: the payment sells each line, then the PC's lines go.
        const CafeConsoleProgram& console = cafe_->consoleProgram;
        ASSERT_TRUE(console.TakeOrderPayment(platform::FormatNarrow("%.2f", kOrderCount * kOrderPrice)))
            << "no payment; windows: " << ::testing::PrintToString(console.Windows().Titles());
        EXPECT_TRUE(Eventually([&] { return Console().Orders().empty(); }, kPeerWait));
        EXPECT_TRUE(console.ShowTab("PC"));
    }));
    ASSERT_NO_FATAL_FAILURE(
        Step("a prepaid time-limit session starts on the third PC", [&] {
            CafePc& pc = Pc(kPrepaidPc);
            const CafeConsoleProgram& console = cafe_->consoleProgram;
            // The PC list shows the PCs by address: the PC's index is its row.
            ASSERT_TRUE(console.StartTimeLimit(kPrepaidPc, kPrepaidMinutes, kPrepaidPaid))
                << "no session started; windows: " << ::testing::PrintToString(console.Windows().Titles());
            EXPECT_TRUE(pc.BecomesLocked(false, kPeerWait)) << pc.Name() << " stayed locked";
            EXPECT_TRUE(
                PcRowBecomes(pc.Name(), [](const PcInfo& r) { return r.status == PC_STATUS_TIME_LIMIT; }));
            // Every PC is in a session: the picture of the PC list, once the console's list and its
            // counts (refreshed each second) show the change.
            std::this_thread::sleep_for(kListRefresh);
            EXPECT_TRUE(cafe_->consoleProgram.SaveMainWindow(Picture("console-pc-map")));
        }));
    ASSERT_NO_FATAL_FAILURE(Step("remote view of a PC on the console's display", [&] {
        const CafeConsoleProgram& console = cafe_->consoleProgram;
        ASSERT_TRUE(console.RunPcMenu(kViewedPc, {"Remote Control", "Remote Monitor"}))
            << "no remote view asked; windows: " << ::testing::PrintToString(console.Windows().Titles());
        // The PC's program serves its display, and the console's viewer shows it.
        EXPECT_TRUE(Eventually([&] { return ServesItsScreen(kViewedPc); }, kPeerWait))
            << Pc(kViewedPc).Name() << " does not serve its screen";
        const std::optional<std::string> viewer = console.Windows().WaitForWindow(kViewerTitle, kPeerWait);
        ASSERT_TRUE(viewer) << "no viewer; windows: " << ::testing::PrintToString(console.Windows().Titles());
        EXPECT_TRUE(console.Windows().Save(*viewer, output_ + "/remote-view.png"));
        // Closed as its user closes it: the PC no longer serves its screen.
        ASSERT_TRUE(console.Windows().Press(*viewer, "alt+F4"));
        EXPECT_TRUE(console.Windows().WaitClosed(*viewer, kPeerWait));
        EXPECT_TRUE(Eventually([&] { return !ServesItsScreen(kViewedPc); }, kPeerWait))
            << Pc(kViewedPc).Name() << " still serves its screen";
    }));
    ASSERT_NO_FATAL_FAILURE(Step("the prepaid session runs out and its PC locks", [&] {
        CafePc& pc = Pc(kPrepaidPc);
        EXPECT_TRUE(pc.BecomesLocked(true, kExpiryWait)) << pc.Name() << " was not locked";
        EXPECT_TRUE(PcRowBecomes(pc.Name(), [](const PcInfo& r) { return !IsSessionStatus(r.status); }));
    }));
    ASSERT_NO_FATAL_FAILURE(Step("the console checks the other PCs out", [&] {
        const CafeConsoleProgram& console = cafe_->consoleProgram;
        for (int index = 0; index < 2; ++index) {
            CafePc& pc = Pc(index);
            // The PC list shows the PCs by address: the PC's index is its row.
            ASSERT_TRUE(console.CheckOut(index))
                << pc.Name()
                << " was not checked out; windows: " << ::testing::PrintToString(console.Windows().Titles());
            EXPECT_TRUE(pc.BecomesLocked(true, kPeerWait)) << pc.Name() << " was not locked";
            EXPECT_TRUE(PcRowBecomes(pc.Name(), [](const PcInfo& r) { return !IsSessionStatus(r.status); }));
        }
    }));
    std::vector<ReportInfo> reports;
    ASSERT_NO_FATAL_FAILURE(Step("the report shows the day", [&] {
        reports = Console().Reports(start_);
        std::multiset<std::string> rows;
        for (const ReportInfo& row : reports)
            rows.insert(platform::ToUtf8(row.event + L"|" + row.account + L"|" + row.pcName));
        std::fstream(output_ + "/report.txt", std::ios::out) << [&] {
            std::string text;
            for (const ReportInfo& row : reports)
                text += platform::ToUtf8(
                            row.date + L"\t" + row.event + L"\t" + row.account + L"\t" + row.pcName + L"\t" +
                            platform::Format(L"%.2f\t%.2f\t", row.money, row.balance) + row.description) +
                        "\n";
            return text;
        }();
        // Each action of the day left its rows, and nothing else did.
        const std::multiset<std::string> expected{
            "LOGIN|ADMIN|CONSOLE", "MEMBERADD|anna|",    "TOPUP|anna|",
            "MEMBERADD|ben|",      "TOPUP|ben|",         "LOGIN|anna|PC01",
            "LOGIN|ben|PC02",      "PRODUCTADD||",       "PRODUCTORDER|anna|PC01",
            "LOGIN||PC03",         "CHECKBALANCE||PC03", "CHANGE||PC03",
            "CHECKOUT|anna|PC01",  "CHANGE|anna|PC01",   "CHECKOUT|ben|PC02",
            "CHANGE|ben|PC02"};
        EXPECT_EQ(rows, expected);

        // The report tab lists the same rows for the day it shows, the day the console opened on:
        // its export of them is read back.
        const CafeConsoleProgram& console = cafe_->consoleProgram;
        ASSERT_TRUE(console.SearchReports())
            << "no report search; windows: " << ::testing::PrintToString(console.Windows().Titles());
        const std::string exported = output_ + "/report-tab.txt";
        ASSERT_TRUE(console.ExportReports(exported))
            << "no report export; windows: " << ::testing::PrintToString(console.Windows().Titles());
        const std::wstring day = FormatReportDate(console.LoggedInAt()).substr(0, 10);
        std::multiset<std::string> dayRows;
        for (const ReportInfo& row : reports)
            if (row.date.starts_with(day))
                dayRows.insert(platform::ToUtf8(row.date + L"\t" + row.account + L"\t" + row.pcName + L"\t" +
                                                row.event + L"\t" + row.description));
        EXPECT_EQ(ExportedRows(exported), dayRows);
        EXPECT_TRUE(console.SaveMainWindow(Picture("console-report-tab")));
    }));

    // Every member's balance is the start plus the top-ups less what the report charged.
    for (const MemberPlan& plan : kMembers) {
        double charged = 0;
        for (const ReportInfo& row : reports)
            if (row.event == L"CHANGE" && platform::ToUtf8(row.account) == plan.account)
                charged -= row.balance;
        const std::optional<MemberInfo> member = Console().Member(plan.account);
        ASSERT_TRUE(member) << plan.account;
        EXPECT_GE(charged, 0.0) << plan.account;
        EXPECT_NEAR(member->balance, startBalances_[plan.account] + plan.topup - charged, kCent)
            << plan.account;
    }
    // Every PC is locked, for itself and in the console's list.
    for (int pc = 0; pc < kPcs; ++pc) {
        EXPECT_TRUE(Pc(pc).Locked()) << Pc(pc).Name();
        const std::optional<PcInfo> row = Console().Pc(Pc(pc).Name());
        ASSERT_TRUE(row);
        EXPECT_FALSE(IsSessionStatus(row->status)) << Pc(pc).Name();
    }
}

} // namespace
