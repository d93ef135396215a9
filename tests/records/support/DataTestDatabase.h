#pragma once
// A fresh server database in a temporary program folder, for tests of the data operations.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/CppSQLite3DB.h"
#include "records/support/RecordsTestSupport.h"

class DataTestDatabase : public ::testing::Test {
protected:
    DataTestDatabase();

    // The first column of every row as text, in row order.
    static std::vector<std::wstring> Column(SqlText sql);
    // Adds a PC row directly; its id.
    static int AddPc(const std::wstring& name, const std::wstring& ip, int status = 1,
                     const std::wstring& account = L"", const std::wstring& group = L"Default");
    // Adds a member whose password is set; its id.
    static int AddMember(const std::wstring& account, float balance, const std::wstring& group = L"Member",
                         const std::wstring& password = L"secret");

    TempProgramFolder folder_;
};
