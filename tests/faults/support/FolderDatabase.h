#pragma once
// The database of a program folder opened by the test process: a second connection beside the
// service's, keyed with the folder's own records store settings.
#include <string>

#include "framework/support/ServiceProgram.h"
#include "records/CppSQLite3DB.h"

class FolderDatabase {
public:
    explicit FolderDatabase(const ProgramFolder& folder, int busyTimeoutMs = 2000);

    [[nodiscard]] CppSQLite3DB& Db() { return db_; }
    // The first line of "PRAGMA integrity_check" ("ok" for a sound file), or the error that
    // stopped the check.
    [[nodiscard]] std::wstring IntegrityCheck();

private:
    CppSQLite3DB db_;
};
