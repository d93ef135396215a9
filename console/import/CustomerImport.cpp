#include "console/import/CustomerImport.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "billing/TariffOperations.h"
#include "console/import/ADO.h"
#include "framework/Log.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/MemberGroups.h"
#include "records/PriceInfo.h"

namespace {

constexpr const wchar_t* kNeverExpires = L"3001/01/01";
constexpr size_t kRefusalsShown = 10;
// A date column that cannot be read keeps the date value 0.
constexpr std::chrono::year_month_day kDateZero{std::chrono::year(1899), std::chrono::December,
                                                std::chrono::day(30)};

std::wstring DateText(const std::optional<std::chrono::year_month_day>& date)
{
    if (!date)
        return kNeverExpires;
    return platform::Format(L"%04d/%02u/%02u", static_cast<int>(date->year()),
                            static_cast<unsigned>(date->month()), static_cast<unsigned>(date->day()));
}

// The columns of one account; a column that cannot be read keeps the value it starts with.
struct AccountRow {
    std::wstring account;
    std::wstring firstName;
    std::wstring lastName;
    std::wstring email;
    std::wstring phone;
    std::wstring rates;
    std::optional<std::chrono::year_month_day> expires = kDateZero;
    int accountType = 1;
    int leftTime = 0;
    double leftCash = 0;
};

// Each reader logs its own failure; the row is imported with what could be read. The file's
// password column is not read: imported accounts start without a password.
AccountRow ReadAccountRow(CustomerRecordSource& rows)
{
    AccountRow row;
    (void)rows.GetFieldText(L"Username", row.account);
    (void)rows.GetFieldText(L"FirstName", row.firstName);
    (void)rows.GetFieldText(L"LastName", row.lastName);
    (void)rows.GetFieldText(L"Email", row.email);
    (void)rows.GetFieldText(L"Phone", row.phone);
    (void)rows.GetFieldDate(L"Expires", row.expires);
    (void)rows.GetFieldInt(L"AccountType", row.accountType);
    (void)rows.GetFieldInt(L"LeftTime", row.leftTime);
    (void)rows.GetFieldCurrency(L"LeftCash", row.leftCash);
    (void)rows.GetFieldText(L"Rates", row.rates);
    return row;
}

// The request's thirteen fields; every text loses TAB, CR and LF on the way.
RemoteArguments ImportArguments(const AccountRow& row, float balance)
{
    RemoteArguments arguments;
    arguments.Text(row.account)
        .Text(L"")
        .Int(1)
        .Text(DateText(row.expires))
        .Text(row.lastName)
        .Text(row.firstName)
        .Text(row.email)
        .Text(row.phone)
        .Text(L"")
        .Fraction(balance)
        .Text(kMemberGroup)
        .Text(L"")
        .Operator();
    return arguments;
}

std::wstring LinkFailureText(const RemoteReply& reply)
{
    return reply.result == 0 ? std::wstring(L"The console is not connected to the server.") : reply.text;
}

void Refuse(CustomerImportResult& result, const std::wstring& account, const std::wstring& reason)
{
    ++result.refused;
    result.refusals.push_back(account + L": " + reason);
    WriteLog(L"Import account [%s] refused. %s", account, reason);
}

// The price plans named so far in one import, each asked for once: the result of the lookup
// and the plan.
using PlanLookups = std::map<std::wstring, std::pair<int, PriceInfo>>;

void ImportRow(CustomerRecordSource& rows, CustomerImportResult& result, PlanLookups& plans)
{
    const AccountRow row = ReadAccountRow(rows);
    if (row.account.empty()) {
        ++result.skipped;
        return;
    }
    auto plan = plans.find(row.rates);
    if (plan == plans.end()) {
        PriceInfo price;
        const int found = g_remoteDB.PriceGetListByName(row.rates, price);
        plan = plans.emplace(row.rates, std::pair(found, price)).first;
    }
    const auto& [found, price] = plan->second;
    if (found == 1 && price.id == -1) {
        ++result.skipped;
        return;
    }
    if (found != 1) {
        Refuse(result, row.account, L"The price plan " + row.rates + L" cannot be read from the server.");
        plans.erase(plan);
        return;
    }
    float balance = static_cast<float>(row.leftCash);
    if (row.accountType == 0)
        balance = ConvertTimeToMoney(g_remoteDB, price.name, row.leftTime / 60);
    const RemoteReply reply = SendRemote(L"memberimport", ImportArguments(row, balance));
    if (reply.result == 1)
        ++result.imported;
    else
        Refuse(result, row.account, LinkFailureText(reply));
}

} // namespace

std::wstring CheckImportSource(const std::wstring& source, const std::wstring& path)
{
    if (path.empty())
        return kEmptyPathText;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(platform::ToUtf8(path)), error))
        return kMissingFileText;
    constexpr std::wstring_view kExtension = L".mdb";
    if (!platform::EqualsAsciiNoCase(source, kImportSourceName) || path.size() < kExtension.size() ||
        !platform::EqualsAsciiNoCase(std::wstring_view(path).substr(path.size() - kExtension.size()), kExtension))
        return kUnmatchedFileText;
    return {};
}

void ImportCustomerRows(CustomerRecordSource& rows, CustomerImportResult& result,
                        const ImportProgress& progress)
{
    const int total = rows.RowCount();
    int done = 0;
    PlanLookups plans;
    while (!rows.IsEof()) {
        ImportRow(rows, result, plans);
        ++done;
        if (progress)
            progress(done, total);
        rows.MoveNext();
    }
}

CustomerImportResult RunCustomerImport(const std::wstring& source, const std::wstring& path,
                                       const ImportProgress& progress)
{
    CustomerImportResult result;
    result.message = CheckImportSource(source, path);
    if (!result.message.empty()) {
        result.outcome = CustomerImportResult::Outcome::Invalid;
        return result;
    }
    CADO ado;
    const std::unique_ptr<CADO::CADORecordset> rows = ado.CreateRecordset();
    if (!ado.Database().Open(platform::Format(L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s", path)) ||
        !rows->Open(kAccountsQuery)) {
        result.outcome = CustomerImportResult::Outcome::OpenFailed;
        result.message = kOpenFailedText;
        return result;
    }
    ImportCustomerRows(*rows, result, progress);
    rows->Close();
    ado.Database().Close();
    return result;
}

std::wstring ImportSummaryText(const CustomerImportResult& result)
{
    std::wstring text = platform::Format(L"%s\n\nImported: %d\nRefused: %d\nSkipped: %d", kFinishedText,
                                         result.imported, result.refused, result.skipped);
    for (size_t i = 0; i < result.refusals.size() && i < kRefusalsShown; ++i)
        text += L"\n" + result.refusals[i];
    if (result.refusals.size() > kRefusalsShown)
        text += platform::Format(L"\n... and %d more (see the log).",
                                 static_cast<int>(result.refusals.size() - kRefusalsShown));
    return text;
}
