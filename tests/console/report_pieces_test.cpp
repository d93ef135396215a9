// The report tab's date presets, search range texts and export files.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "console/reports/ReportDates.h"
#include "console/reports/ReportExport.h"
#include "records/ReportInfo.h"

namespace {

namespace fs = std::filesystem;

// Central European time with its daylight-saving rules, written out so that no zone file is needed.
class CentralEuropeanTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept as a copy, because the pointer from `getenv` may no longer be valid once `setenv`
        // changes the variable.
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        // One hour ahead of UTC, with summer time from the last Sunday of March to the last Sunday
        // of October, ending at 03:00. The C library takes up the change through `tzset`.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        // With nothing saved the variable is removed. The zone belongs to the whole process, so
        // tests that run later would otherwise inherit this one.
        if (saved_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved_.c_str(), 1);
        tzset();
    }
    // The moment of a local time.
    static int64_t At(int year, int month, int day, int hour, int minute)
    {
        // `tm` counts years from 1900 and months from 0, so May 2026 is year 126, month 4. The -1
        // lets `mktime` work out from the zone's rules whether summer time holds; a fixed 0 would
        // shift summer moments by an hour.
        tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_isdst = -1;
        return mktime(&local);
    }

private:
    std::string saved_;
};

// A range holds its first and last day, both inclusive. Weeks run from Sunday to Saturday: 10 May
// 2026, a Sunday, and 16 May, a Saturday, give the same week. The current week and month reach to
// their end, even where that lies after `now`.
TEST_F(CentralEuropeanTime, PresetsAreCalendarDaysAcrossYearsAndDaylightSaving)
{
    struct Case {
        const char* name;
        DatePreset preset;
        int64_t now;
        DayRange range;
    };
    // The cases around the clock changes catch day arithmetic done in blocks of 24 hours. On 1
    // April 2026 at 00:30, going back 72 hours lands on 28 March at 23:30, because 29 March has
    // just 23 hours; the week would then start on a Saturday. The February case needs a leap year
    // to end on the 29th.
    const Case cases[] = {
        {"today", DatePreset::Today, At(2026, 5, 13, 23, 59), {{2026, 5, 13}, {2026, 5, 13}}},
        {"yesterday over a year",
         DatePreset::Yesterday,
         At(2027, 1, 1, 0, 10),
         {{2026, 12, 31}, {2026, 12, 31}}},
        {"this week on a Sunday",
         DatePreset::ThisWeek,
         At(2026, 5, 10, 9, 0),
         {{2026, 5, 10}, {2026, 5, 16}}},
        {"this week on a Saturday",
         DatePreset::ThisWeek,
         At(2026, 5, 16, 9, 0),
         {{2026, 5, 10}, {2026, 5, 16}}},
        {"last week", DatePreset::LastWeek, At(2026, 5, 13, 9, 0), {{2026, 5, 3}, {2026, 5, 9}}},
        {"last month in January",
         DatePreset::LastMonth,
         At(2027, 1, 15, 9, 0),
         {{2026, 12, 1}, {2026, 12, 31}}},
        {"this month in December",
         DatePreset::ThisMonth,
         At(2026, 12, 3, 9, 0),
         {{2026, 12, 1}, {2026, 12, 31}}},
        {"this month in February",
         DatePreset::ThisMonth,
         At(2028, 2, 10, 9, 0),
         {{2028, 2, 1}, {2028, 2, 29}}},
        // The Wednesday after the spring change (29 March 2026), just past midnight.
        {"this week after the change",
         DatePreset::ThisWeek,
         At(2026, 4, 1, 0, 30),
         {{2026, 3, 29}, {2026, 4, 4}}},
        {"last week after the change",
         DatePreset::LastWeek,
         At(2026, 4, 1, 0, 30),
         {{2026, 3, 22}, {2026, 3, 28}}},
        {"yesterday after the autumn change",
         DatePreset::Yesterday,
         At(2026, 10, 26, 0, 30),
         {{2026, 10, 25}, {2026, 10, 25}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetRange(c.preset, c.now), c.range) << c.name;
}

// The times are picked in whole minutes while rows carry seconds. Ending at 18:30:59 keeps the
// rows logged during the last minute, which 18:30:00 would drop.
TEST(ReportRange, TheStartTakesTheMinutesFirstSecondAndTheEndItsLast)
{
    EXPECT_EQ(RangeStartText({2026, 5, 3}, 8, 0), L"2026-05-03 08:00:00");
    EXPECT_EQ(RangeEndText({2026, 5, 3}, 18, 30), L"2026-05-03 18:30:59");
}

// The extension is looked for anywhere in the path and with its case: "a.txt.bak" already holds
// ".txt" and stays as it is, while "x.TXT" does not and becomes "x.TXT.txt".
TEST(ReportExport, TheExtensionIsAddedUnlessThePathHoldsIt)
{
    EXPECT_EQ(ExportPath(L"x.TXT", ExportFormat::Text), L"x.TXT.txt");
    EXPECT_EQ(ExportPath(L"a.txt.bak", ExportFormat::Text), L"a.txt.bak");
    EXPECT_EQ(ExportPath(L"Report20260503", ExportFormat::Csv), L"Report20260503.csv");
    EXPECT_EQ(ExportPath(L"r.csv", ExportFormat::Csv), L"r.csv");
}

// The texts hold what could break an export: quotes, a comma, a tab, a line break, and a leading
// "=" or "-". The two numbers at the end of a row have no column in either format.
const std::vector<ReportInfo> kRows = {
    {L"2026-05-03 10:00:01", L"ann", L"PC1", L"CHECKOUT", L"Discount \"friend\", paid", 1.5f, 0.0f},
    {L"2026-05-03 10:00:02", L"=HYPERLINK(\"x\")", L"PC\t2", L"CHANGE", L"-5 bonus\nnext", 0.0f, 0.0f},
};

// Quotes inside a field are doubled, and a tab or line break becomes a blank. A field starting
// with "=" or "-" gets an apostrophe in front, so that a spreadsheet shows it as text and does not
// calculate it. The heading line is not quoted.
TEST(ReportExport, CsvQuotesEveryFieldAndEndsLinesWithCarriageReturns)
{
    const std::string bytes = ExportBytes(kRows, ExportFormat::Csv);
    EXPECT_EQ(bytes,
              "Date,Account,PC Name,Event,Description\r"
              "\"2026-05-03 10:00:01\",\"ann\",\"PC1\",\"CHECKOUT\",\"Discount \"\"friend\"\", paid\"\r"
              "\"2026-05-03 10:00:02\",\"'=HYPERLINK(\"\"x\"\")\",\"PC 2\",\"CHANGE\",\"'-5 bonus next\"\r");
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
}

// Nothing is quoted here, so the tab is the sole mark between columns. The tab in "PC\t2" must
// become a blank, or the fields after it would move one column to the right. Quotes and commas
// pass unchanged.
TEST(ReportExport, TextSeparatesByTabsThatNoFieldHolds)
{
    EXPECT_EQ(ExportBytes(kRows, ExportFormat::Text),
              "Date\tAccount\tPC Name\tEvent\tDescription\r\n"
              "2026-05-03 10:00:01\tann\tPC1\tCHECKOUT\tDiscount \"friend\", paid\r\n"
              "2026-05-03 10:00:02\t'=HYPERLINK(\"x\")\tPC 2\tCHANGE\t'-5 bonus next\r\n");
}

TEST(ReportExport, AFailedWriteKeepsTheOldFile)
{
    // The process id keeps test runs at the same time out of each other's folder, which matters as
    // the entries in it are counted below.
    const fs::path folder = fs::temp_directory_path() / ("vantrel-export-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "Report.csv";
    std::ofstream(target) << "old";
    std::wstring error;
    ASSERT_TRUE(WriteExportFile(target.wstring(), "new", error));
    std::ifstream read(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), "new");

    // A target that is a folder cannot be replaced: the error says so and the folder stays.
    const fs::path taken = folder / "taken.csv";
    // The inner folder makes the target non-empty and serves as proof afterwards that its content
    // was not touched.
    fs::create_directories(taken / "inside");
    EXPECT_FALSE(WriteExportFile(taken.wstring(), "new", error));
    EXPECT_NE(error.find(L"taken.csv"), std::wstring::npos);
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    // The two entries are Report.csv and taken.csv. A temporary file left by the failed write
    // would be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              2); // no file left over
    // A missing parent folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(WriteExportFile((folder / "missing" / "r.csv").wstring(), "new", error));
    fs::remove_all(folder);
}

} // namespace
