#pragma once
// The one error type of the records store: an SQLite result code, or CPPSQLITE_ERROR for
// errors the wrappers find themselves, with the message "<code name>[<code>]: <detail>".
#include <string>
#include <string_view>

inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    CppSQLite3Exception(int errorCode, std::wstring_view detail);

    int ErrorCode() const { return errorCode_; }
    const std::wstring& ErrorMessage() const { return message_; }

    // "SQLITE_OK" to "SQLITE_RANGE", "SQLITE_ROW", "SQLITE_DONE", "CPPSQLITE_ERROR";
    // every other code (26, the code of a wrong key, among them) is "UNKNOWN_ERROR".
    static const wchar_t* ErrorCodeName(int errorCode);

private:
    int errorCode_;
    std::wstring message_;
};

// How the records store reports a database error it catches: on standard output (the
// service's journal) and in the daily log.
void ReportDatabaseError(const CppSQLite3Exception& error);
