// The report search over 1 000 000 event-log rows for one day's range, as the console's Report
// tab asks for it (all rows of the day, and a search of one column within it), next to a plain
// COUNT over the same range and a full scan of the table in the same run.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/ReportInfo.h"
#include "ReportRows.h"

namespace {

constexpr int kRuns = 9;

template <typename... Args> void Print(const char* format, const Args&... args)
{
    std::fputs(platform::FormatNarrow(format, args...).c_str(), stdout);
    std::fflush(stdout);
}

// The median of the runs, in milliseconds; the result of the last run in found.
double MedianMs(const std::function<size_t()>& run, size_t& found)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        found = run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Measure(const char* name, const std::function<size_t()>& run)
{
    size_t found = 0;
    const double ms = MedianMs(run, found);
    Print("  %-52s %9.2f ms  (%zu rows)\n", name, ms, found);
}

} // namespace

int main()
{
    char pattern[] = "/tmp/vantrel-bench-report-XXXXXX";
    if (!mkdtemp(pattern)) {
        return 1;
    }
    const std::filesystem::path folder = pattern;
    platform::OverrideExecutablePath((folder / "Vantrel").wstring());
    if (g_localDB.InitDatabase(true) != 1) {
        return 1;
    }
    Print("Filling %d report rows...\n", kReportRows);
    FillReportRows(g_localDB);

    // A day in the middle of the table.
    const std::wstring day = FormatReportDate(kFirstReportDay + 500LL * 86400).substr(0, 10);
    const std::wstring from = day + L" 00:00:00";
    const std::wstring to = day + L" 23:59:59";
    Print("One day's range %s, median of %d runs:\n", platform::ToUtf8(day), kRuns);

    Measure("ReportGetListAll (the day)", [&] {
        std::vector<ReportInfo> list;
        (void)g_localDB.ReportGetListAll(from, to, list);
        return list.size();
    });
    Measure("ReportGetListByType account contains (the day)", [&] {
        std::vector<ReportInfo> list;
        (void)g_localDB.ReportGetListByType(L"member1", 0, from, to, list);
        return list.size();
    });
    Measure("ReportGetListByType money events (the day)", [&] {
        std::vector<ReportInfo> list;
        (void)g_localDB.ReportGetListByType(L"", 4, from, to, list);
        return list.size();
    });
    Measure("reference: COUNT over the range", [&] {
        return static_cast<size_t>(g_localDB.ExecuteScalar(
            L"SELECT count(*) FROM table_report WHERE report_date >= ? AND report_date <= ?", from, to));
    });
    Measure("reference: full scan of the table", [&] {
        return static_cast<size_t>(
            g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report WHERE report_description LIKE ?",
                                    std::wstring(L"%no such text%")));
    });

    g_localDB.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
