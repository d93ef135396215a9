/*
 * Turns database result codes into readable errors and writes caught ones out. The constructor
 * looks up the code's name and joins it with number and detail once, so the stored message is
 * ready when ReportDatabaseError sends it to standard output and the log.
 */
#include "records/CppSQLite3Exception.h"

#include <array>
#include <cstdio>

#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

CppSQLite3Exception::CppSQLite3Exception(int errorCode, std::wstring_view detail)
    : errorCode_(errorCode), message_(platform::Format(L"%s[%d]: %s", ErrorCodeName(errorCode), errorCode, detail))
{
}

const wchar_t* CppSQLite3Exception::ErrorCodeName(int errorCode)
{
    // SQLite's primary result codes 0 to 25, in their numbering.
    static constexpr std::array<const wchar_t*, 26> kNames = {
        L"SQLITE_OK",       L"SQLITE_ERROR",    L"SQLITE_INTERNAL", L"SQLITE_PERM",   L"SQLITE_ABORT",
        L"SQLITE_BUSY",     L"SQLITE_LOCKED",   L"SQLITE_NOMEM",    L"SQLITE_READONLY", L"SQLITE_INTERRUPT",
        L"SQLITE_IOERR",    L"SQLITE_CORRUPT",  L"SQLITE_NOTFOUND", L"SQLITE_FULL",   L"SQLITE_CANTOPEN",
        L"SQLITE_PROTOCOL", L"SQLITE_EMPTY",    L"SQLITE_SCHEMA",   L"SQLITE_TOOBIG", L"SQLITE_CONSTRAINT",
        L"SQLITE_MISMATCH", L"SQLITE_MISUSE",   L"SQLITE_NOLFS",    L"SQLITE_AUTH",   L"SQLITE_FORMAT",
        L"SQLITE_RANGE",
    };
    // The table is indexed only by codes 0 to 25. Extended result codes are not reduced to their
    // primary code: 261, a form of SQLITE_BUSY (5 + 256), passes both this check and the switch
    // and becomes UNKNOWN_ERROR.
    if (errorCode >= 0 && errorCode < static_cast<int>(kNames.size())) {
        return kNames[static_cast<size_t>(errorCode)];
    }
    switch (errorCode) {
    case 100:
        return L"SQLITE_ROW";
    case 101:
        return L"SQLITE_DONE";
    case CPPSQLITE_ERROR:
        return L"CPPSQLITE_ERROR";
    default:
        return L"UNKNOWN_ERROR";
    }
}

void ReportDatabaseError(const CppSQLite3Exception& error)
{
    const std::string line = platform::ToUtf8(error.ErrorMessage()) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Standard output is usually buffered when it is not a terminal; without the flush the line
    // could appear late or be lost in a crash.
    std::fflush(stdout);
    WriteLog(L"*** ERROR *** Database: %s", error.ErrorMessage());
}
