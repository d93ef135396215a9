/*
 * Opens the database of a program folder from the test process and checks its integrity.
 * Construction records a test failure instead of throwing when the open fails, so IntegrityCheck
 * can still be called and then reports any database exception as its text.
 */
#include "faults/support/FolderDatabase.h"

#include <gtest/gtest.h>

#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

FolderDatabase::FolderDatabase(const ProgramFolder& folder, int busyTimeoutMs) : db_(busyTimeoutMs)
{
    // The key and codec settings are read from the running program's folder during the open.
    platform::OverrideExecutablePath(platform::FromUtf8(folder.Program()));
    try {
        db_.Open(platform::FromUtf8(folder.Path() + "/Data/Vantrel.db"));
    } catch (const CppSQLite3Exception& error) {
        ADD_FAILURE() << platform::ToUtf8(error.ErrorMessage());
    }
    // Reached after a failed open too, since the catch above does not rethrow.
    platform::OverrideExecutablePath(L"");
}

std::wstring FolderDatabase::IntegrityCheck()
{
    try {
        const CppSQLite3Query result = db_.ExecuteQuery(L"PRAGMA integrity_check");
        return result.Eof() ? L"" : result.GetStringField(L"integrity_check");
    } catch (const CppSQLite3Exception& error) {
        return error.ErrorMessage();
    }
}
