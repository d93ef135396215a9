// Restoring a backup over the database of a stopped service: the backup's rows take the place of
// the current ones, which are kept with their log files; a file that is no usable backup changes
// nothing.
#include "records/DatabaseRestore.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/CppSQLite3DB.h"
#include "records/support/RecordsTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The names in the folder.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class DatabaseRestoreTest : public ::testing::Test {
protected:
    // The order of steps makes the two files differ: the backup holds saved-1 and saved-2, while
    // the database closed at the end holds "current" beside ADMIN. A test can thus tell from the
    // accounts alone which file it is reading.
    void SetUp() override
    {
        // The settings have to be written before the database is opened, because its key follows
        // from them; the "another key" case below relies on the same link.
        folder.WriteSettings("PW-LANTERNFOXES");
        // A backup with two members, then the café's database as a stopped service leaves it.
        ASSERT_EQ(g_localDB.InitDatabase(true), 1);
        AddMember(g_localDB, "saved-1");
        AddMember(g_localDB, "saved-2");
        // The backup is taken while both saved rows exist, so the delete and the new member that
        // follow do not reach it.
        ASSERT_TRUE(g_localDB.BackupTo(Backup().wstring()));
        g_localDB.Execute(L"DELETE FROM table_member WHERE member_account LIKE 'saved-%'");
        AddMember(g_localDB, "current");
        g_localDB.Close();
    }

    // A failed assertion leaves only this helper, so SetUp goes on after it. The account is
    // widened character by character, which is enough for the plain ASCII names used here.
    static void AddMember(CppSQLite3DB& db, const std::string& account)
    {
        std::wstring message;
        ASSERT_EQ(db.MemberAddNew(std::wstring(account.begin(), account.end()), L"pw", 1, L"3001/01/01", L"",
                                  L"", L"", L"", L"", 0, L"Member", L"", message),
                  1);
    }
    fs::path Data() const { return folder.DatabaseFile().parent_path(); }
    fs::path Backup() const { return folder.Path() / "Vantrel-backup.db"; }
    // Opens the file with a connection of its own. ADMIN is left out, so the result names just the
    // members a test added, sorted by account.
    static std::vector<std::string> Accounts(const fs::path& file)
    {
        CppSQLite3DB db;
        db.Open(file.wstring());
        std::vector<std::string> accounts;
        CppSQLite3Query rows = db.ExecuteQuery(L"SELECT member_account FROM table_member WHERE "
                                               L"member_account <> 'ADMIN' ORDER BY member_account");
        for (; !rows.Eof(); rows.NextRow()) {
            const std::wstring account = rows.FieldText(0);
            accounts.emplace_back(account.begin(), account.end());
        }
        return accounts;
    }

    TempProgramFolder folder;
};

TEST_F(DatabaseRestoreTest, TheBackupsRowsTakeThePlaceOfTheCurrentOnesWhichAreKeptWithTheirLog)
{
    // A crash left the current file's log beside it: it belongs to that file, not to the backup.
    const fs::path target = folder.DatabaseFile();
    // The filler differs between the two files, so the comparison further down shows that each one
    // followed the database it lay beside and that they were not mixed up.
    WriteBytes(fs::path(target.native() + "-wal"), std::vector<unsigned char>(64, 7));
    WriteBytes(fs::path(target.native() + "-shm"), std::vector<unsigned char>(32, 8));
    // The mode is set to a known value, 0660, which the restored file has to show again although
    // it came from the backup.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write);
    const std::vector<unsigned char> current = ReadBytes(target);

    const DatabaseRestore restore = RestoreDatabase(Backup().wstring(), target.wstring());
    ASSERT_TRUE(restore.restored) << std::string(restore.failure.begin(), restore.failure.end());
    // Both saved rows are back and "current" is gone: the file is replaced as a whole, and rows
    // are not merged.
    EXPECT_EQ(Accounts(target), (std::vector<std::string>{"saved-1", "saved-2"}));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write);

    const fs::path kept(std::string(restore.keptFile.begin(), restore.keptFile.end()));
    EXPECT_EQ(kept.parent_path(), Data());
    EXPECT_TRUE(kept.filename().string().starts_with("Vantrel.db.before-restore-")) << kept;
    // The bytes are compared before anything opens the kept file, since opening a database can
    // change the files on disk.
    EXPECT_EQ(ReadBytes(kept), current);
    EXPECT_EQ(ReadBytes(fs::path(kept.native() + "-wal")), std::vector<unsigned char>(64, 7));
    EXPECT_EQ(ReadBytes(fs::path(kept.native() + "-shm")), std::vector<unsigned char>(32, 8));
    // Beside the restored file: itself, the kept one and its log; the restored one opened since.
    const std::set<std::string> names = Names(Data());
    // No file of this name may remain once the restore has returned.
    EXPECT_EQ(names.count("Vantrel.db.restoring"), 0u);
    EXPECT_EQ(names.count(kept.filename().string() + "-wal"), 1u);
    // The kept database still reads, once its crash-left log is gone (it was no real log).
    fs::remove(fs::path(kept.native() + "-wal"));
    fs::remove(fs::path(kept.native() + "-shm"));
    EXPECT_EQ(Accounts(kept), std::vector<std::string>{"current"});
}

TEST_F(DatabaseRestoreTest, AFileThatIsNoUsableBackupChangesNothing)
{
    const fs::path target = folder.DatabaseFile();
    const fs::path other = folder.Path() / "chosen.db";
    // One unusable choice and the answer expected for it. The file is built by a function when its
    // turn comes, because several cases reuse the path in other and each replaces what the case
    // before left there.
    struct Case {
        const char* name;
        std::function<fs::path()> make; // the file chosen
        const wchar_t* failure;
    };
    const Case cases[] = {
        {"missing", [&] { return folder.Path() / "gone.db"; }, L"The file does not exist."},
        {"the database itself", [&] { return target; }, L"The file is the database itself."},
        {"text",
         [&] {
             WriteBytes(other, std::vector<unsigned char>(5000, 'x'));
             return other;
         },
         L"The file cannot be opened with this café's database key."},
        {"empty",
         [&] {
             // A file without any bytes gets a different answer from 5000 bytes of text: it is
             // reported as holding no database, not as failing to open with the key.
             WriteBytes(other, {});
             return other;
         },
         L"The file holds no Vantrel database."},
        {"another program's database",
         [&] {
             // The empty file of the case before goes first, so that Open starts a new one. The
             // café's settings are in force, so the key fits and the refusal comes from the
             // contents.
             fs::remove(other);
             CppSQLite3DB db;
             db.Open(other.wstring());
             db.Execute(L"CREATE TABLE notes (x TEXT)");
             return other;
         },
         L"The file holds no Vantrel database."},
        {"another key",
         [&] {
             fs::remove(other);
             // The table made here is the same as in the case before, so the different failure
             // comes from the key alone.
             folder.WriteSettings("PW-OTHERCAFE");
             {
                 CppSQLite3DB db;
                 db.Open(other.wstring());
                 db.Execute(L"CREATE TABLE notes (x TEXT)");
             }
             // The settings go back before the path is returned, since the restore that follows
             // has to try the file with the café's own key.
             folder.WriteSettings("PW-LANTERNFOXES");
             return other;
         },
         L"The file cannot be opened with this café's database key."},
    };
    // Both snapshots are taken once, ahead of the loop, so a change made by any case shows against
    // the untouched state.
    const std::vector<unsigned char> current = ReadBytes(target);
    const std::set<std::string> names = Names(Data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chosen = c.make();
        // The missing file has no bytes to read, so an empty list takes their place.
        const std::vector<unsigned char> chosenBytes =
            fs::exists(chosen) ? ReadBytes(chosen) : std::vector<unsigned char>{};
        const DatabaseRestore restore = RestoreDatabase(chosen.wstring(), target.wstring());
        EXPECT_FALSE(restore.restored);
        EXPECT_EQ(restore.failure, c.failure);
        EXPECT_TRUE(restore.keptFile.empty());
        EXPECT_EQ(ReadBytes(target), current);
        // Equal names also show that a refusal leaves neither a kept copy nor a half-made file in
        // the data folder.
        EXPECT_EQ(Names(Data()), names);
        if (fs::exists(chosen) && chosen != target) {
            EXPECT_EQ(ReadBytes(chosen), chosenBytes) << "the chosen file is only read";
        }
    }
}

} // namespace
