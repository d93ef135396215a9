/*
 * Gives a test a private program folder and the means to inspect what the records store leaves in
 * it. The constructor points the platform's executable path into a new directory, so that paths
 * derived from the program's place end up there. Tests then write the settings, start the global
 * database and read files back as raw bytes.
 */
#include "records/support/RecordsTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/ProgramPath.h"

TempProgramFolder::TempProgramFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-records-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
    // the real name afterwards.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    platform::OverrideExecutablePath((path_ / "Vantrel").wstring());
}

TempProgramFolder::~TempProgramFolder()
{
    // The database's files lie in this folder, so it is closed before they are removed.
    g_localDB.Close();
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempProgramFolder::LogText() const
{
    std::string text;
    std::error_code error;
    // A missing Log folder sets the error and leaves the text empty. Several files are joined in
    // directory order, which is unspecified.
    for (std::filesystem::directory_iterator it(path_ / "Log", error), end; !error && it != end;
         it.increment(error)) {
        const std::vector<unsigned char> bytes = ReadBytes(it->path());
        text.append(bytes.begin(), bytes.end());
    }
    return text;
}

void TempProgramFolder::WriteSettings(const std::string& key, int legacy, int legacyPageSize) const
{
    const std::filesystem::path file = path_ / "RecordsStore.ini";
    const std::string content =
        "[RecordsStore]\nDatabaseKey=" + key + "\nCipherLegacy=" + std::to_string(legacy) +
        "\nCipherLegacyPageSize=" + std::to_string(legacyPageSize) + "\nDefaultAdminPassword=qovet\n";
    {
        // The block closes the stream, and so flushes it, before the mode is changed.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    ::chmod(file.c_str(), 0600);
}

std::vector<unsigned char> ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::wstring> ColumnNames(CppSQLite3DB& db, SqlText selectAllLimit0)
{
    CppSQLite3Query query = db.ExecuteQuery(selectAllLimit0);
    std::vector<std::wstring> names;
    // The names come from the query's fields and not from a row, so a select with LIMIT 0 is
    // enough.
    for (int i = 0; i < query.NumFields(); ++i) {
        names.push_back(query.FieldName(i));
    }
    return names;
}
