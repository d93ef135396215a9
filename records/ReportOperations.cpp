// The event log: table_report, the daily log file and the consoles' log lines.
#include <ctime>
#include <iterator>

#include "framework/Log.h"
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/RecordLine.h"
#include "records/ReportInfo.h"
#include "records/ReportLineSink.h"
#include "records/ReportSearch.h"

namespace {

// Each search starts with this text, so its first two parameters are the lower and upper date,
// both inclusive. report_date is a TEXT column and compares as text, so the bounds must be written
// in the same form as the stored dates. As a macro it joins to the other pieces into one literal,
// which SqlText's implicit constructor requires.
#define REPORT_SELECT                                                                                        \
    L"SELECT report_date, report_account, report_pc_name, report_event, report_money, report_balance, "      \
    L"report_description FROM table_report WHERE report_date >= ? AND report_date <= ? "
// Rows with the same date text come back by falling rowid, so their order is fixed.
#define REPORT_ORDER L" ORDER BY report_date DESC, rowid DESC"

// The searches, by type; the column is never taken from the request.
constexpr SqlText kSearches[] = {
    REPORT_SELECT L"AND report_account LIKE ?" REPORT_ORDER,
    REPORT_SELECT L"AND report_pc_name LIKE ?" REPORT_ORDER,
    REPORT_SELECT L"AND report_event LIKE ?" REPORT_ORDER,
    REPORT_SELECT L"AND report_description LIKE ?" REPORT_ORDER,
};
// Has no third parameter: the event names are part of the text, so only the two dates are bound.
constexpr SqlText kMoneyEvents = REPORT_SELECT L"AND report_event IN ('TOPUP', 'CHANGE', 'LOGIN', "
                                               L"'PRODUCTENTRY', 'PRODUCTORDER')" REPORT_ORDER;
constexpr SqlText kAllInRange = REPORT_SELECT REPORT_ORDER;
constexpr int kMoneyEventsType = 4;
// Types 0 to 3 index kSearches and type 4 follows them: 4 searches == 4, and 4 + 1 == 5 types. A
// new LIKE search must move kMoneyEventsType and the count along with it.
static_assert(std::size(kSearches) == kMoneyEventsType && kMoneyEventsType + 1 == kReportSearchTypeCount);

#undef REPORT_SELECT
#undef REPORT_ORDER

void ReadReportRow(const CppSQLite3Query& row, ReportInfo& report)
{
    report.date = row.GetStringField(L"report_date");
    report.account = row.GetStringField(L"report_account");
    report.pcName = row.GetStringField(L"report_pc_name");
    report.event = row.GetStringField(L"report_event");
    // The column is read as a double and narrowed to float, so the value in a ReportInfo can
    // differ slightly from the stored one; ReportDelete allows for that.
    report.money = static_cast<float>(row.GetFloatField(L"report_money", 0.0));
    report.balance = static_cast<float>(row.GetFloatField(L"report_balance", 0.0));
    report.description = row.GetStringField(L"report_description");
}

// The values must come in the order of the placeholders: from, to, then the pattern where the
// search has one. The operations lock is held until all rows are read.
template <typename... Values>
int LocalReportList(CppSQLite3DB& db, SqlText sql, std::vector<ReportInfo>& list, const Values&... values)
{
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(db, sql, values...);
        ReadRows(select, list, ReadReportRow);
        return 1;
    });
}

// Returns a reference to the argument or to the static dash, without a copy, so the argument must
// live as long as the result is used.
const std::wstring& OrDash(const std::wstring& text)
{
    static const std::wstring dash = L"-";
    return text.empty() ? dash : text;
}

} // namespace

// Stores the event first; the log file and the consoles get their line only when the row was
// stored. The row is built once, so the table and the lines carry the same date and the same
// cleaned texts.
int CppSQLite3DB::ReportAdd(const std::wstring& account, const std::wstring& pcName,
                            const std::wstring& event, float money, float balance,
                            const std::wstring& description)
{
    // The initializers follow the field order of ReportInfo, with the description before the
    // amounts, while the insert below binds it last.
    const ReportInfo row{FormatReportDate(time(nullptr)),
                         CleanRecordText(account),
                         CleanRecordText(pcName),
                         CleanRecordText(event),
                         CleanRecordText(description),
                         money,
                         balance};
    {
        // Released before the line goes to the consoles' queue, which has its own lock.
        const auto lock = LockOperations();
        const int stored = RunLocalOperation([&] {
            ExecuteBound(
                *this,
                L"insert into table_report (report_date, report_account, report_pc_name, report_event, "
                L"report_money, report_balance, report_description) values (?,?,?,?,?,?,?)",
                row.date, row.account, row.pcName, row.event, row.money, row.balance, row.description);
            return 1;
        });
        if (stored != 1) {
            return 0;
        }
    }
    // Empty texts show as a dash, for example "Account: [-]. PC: [PC01]. Event: [TOPUP]. Money:
    // [5.00]. Balance: [12.50]. Description: [-]."
    const std::wstring logLine = platform::Format(
        L"Account: [%s]. PC: [%s]. Event: [%s]. Money: [%.2f]. Balance: [%.2f]. Description: [%s].",
        OrDash(row.account), OrDash(row.pcName), row.event, money, balance, OrDash(row.description));
    // The line is passed as an argument and not as the format, since a description may contain
    // percent signs.
    WriteLog(L"%s", logLine);
    (void)HandReportLine(platform::Format(L"%s %s\r\n", row.date, logLine));
    return 1;
}

int CppSQLite3DB::ReportDelete(const ReportInfo& row)
{
    if (IsRemote()) {
        return RemoteChange(L"reportdelete",
                            RemoteArguments()
                                .Text(row.date)
                                .Text(row.event)
                                .Text(row.account)
                                .Text(row.pcName)
                                .Money(row.money)
                                .Money(row.balance)
                                .Text(row.description)
                                .Operator(),
                            nullptr);
    }
    const auto lock = LockOperations();
    // The account column ignores case, so COLLATE BINARY is needed to keep "Anna" from matching
    // "anna". A NULL description matches an empty one. Amounts are compared within 0.01 because
    // they have passed through float and may not equal the stored double.
    return RunLocalOperation([&] {
        // One row of those equal to it: rows that only share date and event stay.
        ExecuteBound(*this,
                     L"DELETE FROM table_report WHERE rowid = (SELECT rowid FROM table_report "
                     L"WHERE report_date = ? AND report_event = ? AND report_account = ? COLLATE BINARY "
                     L"AND report_pc_name = ? AND IFNULL(report_description, '') = ? "
                     L"AND abs(report_money - ?) < 0.01 AND abs(report_balance - ?) < 0.01 LIMIT 1)",
                     row.date, row.event, row.account, row.pcName, row.description, row.money, row.balance);
        return 1;
    });
}

int CppSQLite3DB::ReportGetListAll(const std::wstring& from, const std::wstring& to,
                                   std::vector<ReportInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"reportgetlistall", RemoteArguments().Text(from).Text(to), list,
                             ParseReportInfo);
    }
    return LocalReportList(*this, kAllInRange, list, from, to);
}

int CppSQLite3DB::ReportGetListByType(const std::wstring& text, int type, const std::wstring& from,
                                      const std::wstring& to, std::vector<ReportInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"reportgetlistbytype",
                             RemoteArguments().Text(text).Int(type).Text(from).Text(to), list,
                             ParseReportInfo);
    }
    // Must come before the lookup: type 4 passes IsReportSearchType, but kSearches ends at index
    // 3. The text is not used for this type.
    if (type == kMoneyEventsType) {
        return LocalReportList(*this, kMoneyEvents, list, from, to);
    }
    // A refused type empties the list, so the caller does not take rows of an earlier search for
    // this result.
    if (!IsReportSearchType(type)) {
        list.clear();
        return 0;
    }
    return LocalReportList(*this, kSearches[type], list, from, to, ContainsPattern(text));
}
