// The report tab's search over 1 000 000 event-log rows for one day, end to end: from the
// console's request (the Search button) to the list filled, against the built server program in
// service mode on loopback. The reference, measured in the same run on the same file, is the
// service's own search of that day (the records store's operation on a connection of its own).
// Also shown: the longest the window's event loop went without turning during a search, which
// is how long the window froze.
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <vector>

#include "BenchOutput.h"
#include "ReportRows.h"
#include "billing/ServiceAdmin.h"
#include "console/login/OperatorLogin.h"
#include "console/reports/DlgChildReport.h"
#include "console/reports/ReportDates.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "framework/WorkerPool.h"
#include "platform/Format.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/ui/TestSeam.h"
#include "records/RecordsSettings.h"
#include "records/RemoteChannel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr double kLimitMs = 300.0;
// A precondition wait (the service answering at all), not a figure.
constexpr int kSearchWaitMs = 120000;

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::wstring AdminPassword(const ProgramFolder& folder)
{
    platform::OverrideExecutablePath(platform::FromUtf8(folder.Program()));
    const std::wstring password = LoadRecordsSettings().defaultAdminPassword;
    platform::OverrideExecutablePath(L"");
    return password;
}

bool LogIn(CServiceAdmin& admin, const std::wstring& password)
{
    std::wstring systemInfo = admin.SystemInfoText();
    while (!systemInfo.empty() && (systemInfo.back() == L'\n' || systemInfo.back() == L'\r'))
        systemInfo.pop_back();
    std::wstring message;
    return admin.SendCommand(L"updatesysteminfo", systemInfo, message) == 1 &&
           LogInOperator(admin, L"ADMIN", password, message);
}

struct SearchRun {
    double endToEndMs = 0;
    double longestStallMs = 0;
    size_t rows = 0;
};

// One click on Search, waited for until its rows are shown.
SearchRun Search(CDlgChildReport& tab)
{
    const int before = tab.ShownSearches();
    SearchRun run;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastTurn = start;
    ui::seam::Click(tab, CDlgChildReport::kSearch);
    (void)ui::seam::WaitFor(
        [&] {
            const Clock::time_point now = Clock::now();
            run.longestStallMs = std::max(run.longestStallMs, Ms(now - lastTurn));
            lastTurn = now;
            return tab.ShownSearches() > before;
        },
        kSearchWaitMs);
    run.endToEndMs = Ms(Clock::now() - start);
    run.rows = tab.Rows().size();
    return run;
}

} // namespace

int main()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::seam::EnsureApplication();
    if (!StartWorkerPool())
        return 1;
    const BillingPortLock portLock;
    if (!portLock.Held()) {
        Print("The billing port stays taken by another run.\n");
        return 77;
    }
    LoopbackService run("/dev/shm");
    if (!run.service.Start()) {
        Print("The service did not start.\n");
        return 1;
    }
    FolderDatabase database(run.folder, 60000);
    Print(platform::FormatNarrow("Filling %d report rows...\n", kReportRows));
    FillReportRows(database.Db());

    CServiceAdmin admin;
    if (!admin.Start(L"0.0.0.0", 0, false)) {
        Print("The console link did not start.\n");
        return 1;
    }
    admin.SetServerAddress(L"127.0.0.1", kBillingPort);
    if (!LogIn(admin, AdminPassword(run.folder))) {
        Print("The console could not log in.\n");
        return 1;
    }
    SetRemoteChannel(&admin);

    // A day in the middle of the table, the tab's clock at its noon (the preset Today).
    const CalendarDay day = LocalDay(kFirstReportDay + 500LL * 86400);
    const std::wstring from = RangeStartText(day, 0, 0);
    const std::wstring to = RangeEndText(day, 23, 59);
    auto tab = std::make_unique<CDlgChildReport>([&] { return LocalTimeOf(day, 12, 0); });
    if (!tab->Create()) {
        Print("The report tab could not be made (its template is missing).\n");
        return 1;
    }
    tab->ShowWindow(ui::Show::Normal);
    (void)ui::seam::WaitFor([&] { return tab->ShownSearches() >= 1; }, kSearchWaitMs);

    std::vector<double> endToEnd;
    std::vector<double> stalls;
    std::vector<double> reference;
    size_t shownRows = 0;
    size_t referenceRows = 0;
    for (int i = 0; i < kRuns; ++i) {
        const SearchRun search = Search(*tab);
        endToEnd.push_back(search.endToEndMs);
        stalls.push_back(search.longestStallMs);
        shownRows = search.rows;
        const Clock::time_point start = Clock::now();
        std::vector<ReportInfo> rows;
        (void)database.Db().ReportGetListAll(from, to, rows);
        reference.push_back(Ms(Clock::now() - start));
        referenceRows = rows.size();
    }
    const double median = Median(endToEnd);
    Print(platform::FormatNarrow("One day's range %s of %d rows, median of %d runs:\n",
                                 platform::ToUtf8(from), kReportRows, kRuns));
    Print(platform::FormatNarrow("  %-58s %9.2f ms  (%zu rows)\n", "report tab: Search to the filled list",
                                 median, shownRows));
    Print(platform::FormatNarrow("  %-58s %9.2f ms\n", "report tab: the longest the window did not turn",
                                 Median(stalls)));
    Print(platform::FormatNarrow("  %-58s %9.2f ms  (%zu rows)\n",
                                 "reference: the service's search of the day", Median(reference),
                                 referenceRows));
    Print(platform::FormatNarrow("  end to end %s the %.0f ms limit\n", median < kLimitMs ? "within" : "OVER",
                                 kLimitMs));

    tab->DestroyWindow();
    tab.reset();
    SetRemoteChannel(nullptr);
    admin.Stop();
    (void)run.service.Stop();
    return 0;
}
