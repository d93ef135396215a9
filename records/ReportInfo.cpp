/*
 * Converts event log rows to and from their record lines and formats their dates. One layout
 * serves both directions.
 */
#include "records/ReportInfo.h"

#include <ctime>

#include "platform/Format.h"
#include "records/RecordLine.h"

namespace {

// This order is the line format: moving a member changes what is written and how existing lines
// are read.
constexpr RecordLayout kReportLine(&ReportInfo::date, &ReportInfo::account, &ReportInfo::pcName,
                                   &ReportInfo::event, &ReportInfo::description, &ReportInfo::money,
                                   &ReportInfo::balance);

} // namespace

std::wstring FormatReportDate(int64_t secondsSince1970)
{
    const auto time = static_cast<time_t>(secondsSince1970);
    tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "2024-01". The zero padding
    // keeps text order equal to date order.
    return platform::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::wstring FormatReportInfo(const ReportInfo& report)
{
    return kReportLine.Write(report);
}

int ParseReportInfo(std::wstring_view line, ReportInfo& report)
{
    return kReportLine.Parse(line, report);
}
