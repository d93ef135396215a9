#pragma once
// The frame of an operation run on the local database: a database error it raises is reported
// (standard output and the daily log) and the operation's result is 0.
#include <utility>

#include "records/CppSQLite3Exception.h"

template <typename Body>
int RunLocalOperation(Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        return 0;
    }
}
