#pragma once
// The event log the report benchmarks search: rows in time order, as ReportAdd writes them, so
// many a day from the first day on.
#include <cstdint>
#include <string>

#include "records/CppSQLite3DB.h"
#include "records/ReportInfo.h"

inline constexpr int kReportRows = 1000000;
inline constexpr int kReportRowsPerDay = 1000;         // about three years of a busy café
inline constexpr int64_t kFirstReportDay = 1600000000; // 2020-09-13

inline void FillReportRows(CppSQLite3DB& db)
{
    static const wchar_t* const events[] = {L"LOGIN", L"CHECKOUT",     L"CHANGE",
                                            L"TOPUP", L"PRODUCTORDER", L"MEMBERUPDATE"};
    db.Execute(L"BEGIN");
    CppSQLite3Statement insert = db.CompileStatement(
        L"INSERT INTO table_report (report_date, report_account, report_pc_name, report_event, report_money, "
        L"report_balance, report_description) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kReportRows; ++i) {
        const int64_t when = kFirstReportDay + static_cast<int64_t>(i) * 86400 / kReportRowsPerDay;
        insert.BindText(1, FormatReportDate(when));
        insert.BindText(2, L"member" + std::to_wstring(i % 500));
        insert.BindText(3, L"PC" + std::to_wstring(i % 40));
        insert.BindText(4, events[i % 6]);
        insert.BindDouble(5, (i % 7) * 0.5);
        insert.BindDouble(6, (i % 7) * 0.5);
        insert.BindText(7, L"Session charge of member" + std::to_wstring(i % 500) +
                               L". By Vantrel Admin[ADMIN]");
        insert.Execute();
    }
    db.Execute(L"COMMIT");
}
