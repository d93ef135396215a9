#pragma once
// The customer import: the member accounts of another café's Access database, one
// "memberimport" request per account through the console link. Rows without an account or
// whose price plan this café does not have are skipped; the billing service refuses what it
// must (an account that exists already, a lost connection); the counts of all three are kept.
#include <functional>
#include <string>
#include <vector>

class CustomerRecordSource;

inline constexpr const wchar_t* kImportSourceName = L"CafeSuite";
inline constexpr const wchar_t* kEmptyPathText = L"Source database path can't be empty!";
inline constexpr const wchar_t* kMissingFileText = L"The source database file does not exist!";
inline constexpr const wchar_t* kUnmatchedFileText = L"Unmatched database files!";
inline constexpr const wchar_t* kOpenFailedText = L"Open database failed.";
inline constexpr const wchar_t* kFinishedText = L"Finished";
inline constexpr const wchar_t* kAccountsQuery = L"select * from Accounts;";

struct CustomerImportResult {
    enum class Outcome { Finished, Invalid, OpenFailed };
    Outcome outcome = Outcome::Finished;
    // Invalid and OpenFailed: the text to show.
    std::wstring message;
    int imported = 0;
    int refused = 0;
    int skipped = 0;
    // One "<account>: <reason>" per refused account, in row order.
    std::vector<std::wstring> refusals;
};

// After each row: the rows read so far and the rows the table says it holds.
using ImportProgress = std::function<void(int done, int total)>;

// The text that refuses the source and path, or empty when they may be imported: an empty
// path, a missing file, then another source or a path not ending in ".mdb" (ignoring case).
[[nodiscard]] std::wstring CheckImportSource(const std::wstring& source, const std::wstring& path);

// Checks, opens the file read-only and imports its table Accounts.
[[nodiscard]] CustomerImportResult RunCustomerImport(const std::wstring& source, const std::wstring& path,
                                                     const ImportProgress& progress);

// Imports every row from the current one to the end.
void ImportCustomerRows(CustomerRecordSource& rows, CustomerImportResult& result,
                        const ImportProgress& progress);

// "Finished", the three counts and the first refusals, for the closing message.
[[nodiscard]] std::wstring ImportSummaryText(const CustomerImportResult& result);
