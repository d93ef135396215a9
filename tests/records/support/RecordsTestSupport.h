#pragma once
// A temporary program folder per test, with the records store's settings in it.
#include <filesystem>
#include <string>
#include <vector>

#include "records/CppSQLite3DB.h"

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path DatabaseFile() const { return path_ / "Data" / "Vantrel.db"; }
    // Writes the records store's settings file (mode 0600).
    void WriteSettings(const std::string& key, int legacy = 0, int legacyPageSize = 0) const;
    // Everything the program's daily logs in the folder hold so far.
    std::string LogText() const;

private:
    std::filesystem::path path_;
};

std::vector<unsigned char> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);
// The column names of a table, in their order.
std::vector<std::wstring> ColumnNames(CppSQLite3DB& db, SqlText selectAllLimit0);
