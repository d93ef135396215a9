#include "records/ReportInfo.h"

#include "records/RecordLine.h"

namespace {

constexpr RecordLayout kReportLine(&ReportInfo::date, &ReportInfo::account, &ReportInfo::pcName, &ReportInfo::event,
                                   &ReportInfo::description, &ReportInfo::money, &ReportInfo::balance);

} // namespace

std::wstring FormatReportInfo(const ReportInfo& report)
{
    return kReportLine.Write(report);
}

int ParseReportInfo(std::wstring_view line, ReportInfo& report)
{
    return kReportLine.Parse(line, report);
}
