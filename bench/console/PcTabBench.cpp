// The console's PC tab with 1 500 café PCs of the built service on loopback, a third of them in
// a session whose times change every second: how much of each second the window's thread is
// busy while the tab refreshes (report and map view), how long a refresh takes from one merge to
// the next, and how soon a click on a PC shows it in the side panel. The reference is the same
// window with the PC tab hidden (no refresh runs), measured in the same run.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchOutput.h"
#include "billing/ServiceAdmin.h"
#include "billing/support/EmulatedPc.h"
#include "console/login/OperatorLogin.h"
#include "console/main/VantrelDlg.h"
#include "console/pc/DlgChildPC.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Translation.h"
#include "framework/WorkerPool.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/RemoteChannel.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPcs = 1500;
constexpr int kInSession = 500;
constexpr auto kMeasured = 10s;
constexpr int kClicks = 20;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

Clock::duration ThreadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Runs the window's events (this thread is the window's) for the time, with the tick every half
// second; the share of the time this thread computed, in percent.
double BusyShare(Clock::duration length, const std::function<void()>& tick = {})
{
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(std::chrono::duration_cast<std::chrono::milliseconds>(length));
    QTimer ticks;
    if (tick) {
        QObject::connect(&ticks, &QTimer::timeout, tick);
        ticks.start(500ms);
    }
    const auto start = Clock::now();
    const Clock::duration cpu = ThreadCpuTime();
    loop.exec();
    return 100.0 * Milliseconds(ThreadCpuTime() - cpu) / Milliseconds(Clock::now() - start);
}

std::string PcAddress(int i)
{
    return platform::FormatNarrow("127.1.%d.%d", 1 + i / 250, 2 + i % 250);
}

} // namespace

int main()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::seam::EnsureApplication();
    // The console's resources, as the built program finds them beside itself.
    ui::SetResourceFolder(platform::FromUtf8(
        (std::filesystem::path(VANTREL_EXE).parent_path() / "resources" / "Vantrel").string()));
    if (!StartWorkerPool()) {
        Print("The worker pool did not start\n");
        return 1;
    }
    BillingPortLock portLock;
    if (!portLock.Held()) {
        Print("The billing port is taken: skipped\n");
        return 77;
    }
    LoopbackService run;
    if (!run.service.Start()) {
        Print("The service did not start\n");
        return 1;
    }
    CServiceAdmin admin;
    if (!admin.Start(L"0.0.0.0", 0, false)) {
        Print("The console link did not start\n");
        return 1;
    }
    admin.SetServerAddress(L"127.0.0.1", kBillingPort);
    RegisterConsolePc(admin);
    std::wstring message;
    if (!LogInOperator(admin, L"ADMIN", L"qovet", message)) {
        Print("The operator login was refused: " + platform::ToUtf8(message) + "\n");
        return 1;
    }
    SetRemoteChannel(&admin);

    Print(platform::FormatNarrow("Registering %d PCs, %d of them in a session...\n", kPcs, kInSession));
    for (int i = 0; i < kPcs; ++i) {
        const std::string reply =
            EmulatedPc(PcAddress(i), kBillingPort)
                .Request(platform::FormatNarrow("updatesysteminfo hostname=PC-%04d\r\n", i));
        if (reply.substr(0, 3) != "+OK") {
            Print("PC " + PcAddress(i) + " was refused: " + reply);
            return 1;
        }
    }
    std::vector<PcInfo> pcs;
    if (g_remoteDB.PcGetListAll(pcs) != 1) {
        Print("The PC list cannot be read\n");
        return 1;
    }
    int started = 0;
    for (const PcInfo& pc : pcs) {
        if (started == kInSession)
            break;
        RemoteArguments arguments;
        arguments.Operator().Int(pc.id).Int(0).Money(50).Int(7);
        if (SendRemote(L"opentime", arguments).result == 1)
            ++started;
    }
    Print(platform::FormatNarrow("%d PCs registered, %d in a money-limit session\n",
                                 static_cast<int>(pcs.size()), started));

    std::vector<std::wstring> actions;
    CVantrelDlg window(admin, true, std::make_unique<RecordingActions>(actions));
    if (!window.Create()) {
        Print("The console's main window cannot be made\n");
        return 1;
    }
    auto* tab = dynamic_cast<CDlgChildPC*>(window.Tab(CVantrelDlg::kPcTab));
    ui::ListView& list = tab->Control<ui::ListView>(CDlgChildPC::kList);
    if (!ui::seam::WaitFor([&] { return list.GetItemCount() >= kPcs; }, 120000)) {
        Print(platform::FormatNarrow("The PC list shows %d rows\n", list.GetItemCount()));
        return 1;
    }

    // The reference: the same window, its PC tab hidden.
    window.SendMessage(ui::WM_COMMAND, CVantrelDlg::kMemberTab, 0);
    const double idle = BusyShare(kMeasured);
    window.SendMessage(ui::WM_COMMAND, CVantrelDlg::kPcTab, 0);

    for (const auto& [view, name] : {std::pair{0, "report"}, std::pair{1, "map"}}) {
        ui::seam::ChooseItem(*tab, CDlgChildPC::kViews, view);
        (void)ui::seam::WaitFor([&] { return list.GetItemCount() >= kPcs; }, 120000);
        const int passesBefore = tab->MergedPasses();
        const auto start = Clock::now();
        std::vector<double> clicks;
        const double busy = BusyShare(kMeasured, [&] {
            // A click every half second, queued behind what the window's thread has to do.
            if (clicks.size() >= kClicks)
                return;
            const int row = static_cast<int>((clicks.size() * 97 + 13) % list.GetItemCount());
            const auto posted = Clock::now();
            ui::seam::RunSoon([&, row, posted] {
                for (const int selected : list.GetSelectedRows())
                    list.SetItemState(selected, 0, ui::LVIS_SELECTED);
                list.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
                list.Notify(ui::NM_CLICK, row, 0);
                if (tab->Control<ui::Edit>(CDlgChildPC::kPcName).GetWindowText() == list.GetItemText(row, 0))
                    clicks.push_back(Milliseconds(Clock::now() - posted));
            });
        });
        const int passes = tab->MergedPasses() - passesBefore;
        const double period = passes > 0 ? Milliseconds(Clock::now() - start) / passes : 0;
        std::sort(clicks.begin(), clicks.end());
        Print(platform::FormatNarrow(
            "%-6s view: the window's thread computes %5.1f %% of each second (PC tab hidden: %4.1f %%, "
            "target < 20 "
            "%%); "
            "%d refreshes, one every %.0f ms; click answered in %.1f ms median, %.1f ms at most of %zu "
            "(target < 100 ms)\n",
            name, busy, idle, passes, period, Median(clicks), clicks.empty() ? 0.0 : clicks.back(),
            clicks.size()));
    }
    window.SendMessage(ui::WM_COMMAND, 32788, 0);
    SetRemoteChannel(nullptr);
    admin.Stop();
    return 0;
}
