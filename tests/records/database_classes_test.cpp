/*
 * Checks the SQLite wrapper classes and the encryption of the files they write. A CppSQLite3DB
 * runs SQL directly or compiles a statement, and either one can give a cursor that already stands
 * on its first row; NextRow moves it and Eof tells when the rows are used up. A cursor from a
 * statement borrows it, while one from the connection owns its own. Errors arrive as
 * CppSQLite3Exception with a text of the form NAME[code]: message. Key and page layout come from
 * settings in the temporary folder, so tests write them before they call Open.
 */
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/CppSQLite3DB.h"
#include "records/support/RecordsTestSupport.h"

namespace {

class DatabaseClassesTest : public ::testing::Test {
protected:
    void SetUp() override { db.Open(File("test.db")); }
    std::wstring File(const std::string& name) const { return (folder.Path() / name).wstring(); }

    // Declared before db, so the connection is destroyed first and the folder is removed only
    // afterwards.
    TempProgramFolder folder;
    CppSQLite3DB db;
};

// Runs the action and returns the text of its wrapper exception. If nothing is thrown the
// placeholder comes back, so a missing error shows up as a mismatch of texts; exceptions of other
// types pass through.
std::wstring MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CppSQLite3Exception& error) {
        return error.ErrorMessage();
    }
    return L"(no error)";
}

TEST(CppSQLite3ExceptionTest, NamesCodesAndFormatsTheMessage)
{
    // SQLite itself calls code 26 SQLITE_NOTADB, but the wrapper has no name for it and must
    // answer UNKNOWN_ERROR; the encryption test below expects the same prefix. 1000 is the
    // wrapper's own code, for errors that SQLite did not report.
    const struct {
        int code;
        const wchar_t* name;
    } cases[] = {{0, L"SQLITE_OK"},        {1, L"SQLITE_ERROR"},  {5, L"SQLITE_BUSY"},     {11, L"SQLITE_CORRUPT"},
                 {25, L"SQLITE_RANGE"},    {26, L"UNKNOWN_ERROR"}, {100, L"SQLITE_ROW"},    {101, L"SQLITE_DONE"},
                 {1000, L"CPPSQLITE_ERROR"}, {-1, L"UNKNOWN_ERROR"}, {999, L"UNKNOWN_ERROR"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CppSQLite3Exception::ErrorCodeName(c.code), c.name) << c.code;
    }
    const CppSQLite3Exception error(1000, L"Database not open");
    const CppSQLite3Exception copy = error;
    EXPECT_EQ(copy.ErrorCode(), 1000);
    EXPECT_EQ(copy.ErrorMessage(), L"CPPSQLITE_ERROR[1000]: Database not open");
}

TEST_F(DatabaseClassesTest, WrapperErrorsHaveTheirFixedTexts)
{
    db.Execute(L"CREATE TABLE t (pc_id INTEGER, name TEXT)");
    // A row of NULLs, so that the getters below have to fall back on their defaults.
    db.Execute(L"INSERT INTO t (pc_id, name) VALUES (NULL, NULL)");
    // A scalar needs a row to read, and this query gives none.
    EXPECT_EQ(MessageOf([&] { db.ExecuteScalar(L"SELECT 1 WHERE 0"); }), L"CPPSQLITE_ERROR[1000]: Invalid scalar query");

    CppSQLite3DB closed;
    EXPECT_EQ(MessageOf([&] { closed.Execute(L"SELECT 1"); }), L"CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_EQ(MessageOf([&] { closed.CompileStatement(L"SELECT 1"); }), L"CPPSQLITE_ERROR[1000]: Database not open");

    CppSQLite3Query query = db.ExecuteQuery(L"SELECT pc_id, name FROM t");
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldIndex(L"PC_ID"), 0);
    EXPECT_EQ(query.FieldName(1), L"name");
    EXPECT_EQ(query.FieldDataType(0), SQLITE_NULL);
    // NULL reads as 0 for an integer, as empty text for a string and as the caller's own default,
    // here 2.5, for a float.
    EXPECT_EQ(query.GetIntField(L"pc_id"), 0);
    EXPECT_EQ(query.GetStringField(L"Name"), L"");
    EXPECT_EQ(query.GetFloatField(L"pc_id", 2.5), 2.5);
    EXPECT_EQ(MessageOf([&] { query.FieldIndex(L"pc_name"); }), L"CPPSQLITE_ERROR[1000]: Invalid field name requested");
    // The query has columns 0 and 1, so 2 is the first index past the end; the next check takes
    // the one just below the start.
    EXPECT_EQ(MessageOf([&] { query.FieldText(2); }), L"CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(MessageOf([&] { query.GetBlobField(-1); }), L"CPPSQLITE_ERROR[1000]: Invalid field index requested");

    CppSQLite3Query moved;
    // The move hands the statement over with its current row: the new cursor reads on, and the old
    // one must report a missing statement instead of touching it.
    moved = std::move(query);
    EXPECT_EQ(moved.GetIntField(L"pc_id"), 0);
    EXPECT_EQ(MessageOf([&] { query.Eof(); }), L"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    moved.Finalize();
    EXPECT_EQ(MessageOf([&] { moved.NextRow(); }), L"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

    CppSQLite3Statement finalized = db.CompileStatement(L"SELECT 1");
    finalized.Finalize();
    EXPECT_EQ(MessageOf([&] { finalized.Execute(); }), L"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(DatabaseClassesTest, FieldsAreFoundByNameInAnyOrderAndARepeatedNameReadsItsFirstColumn)
{
    // The order goes back, forward and to the same name twice, so a lookup that starts from the
    // last column found must still wrap round correctly. Only ASCII letters match without regard
    // to case: GRöße finds Größe, but the capital Ö further down does not.
    const struct {
        const wchar_t* name;
        int value;
    } reads[] = {{L"c", 3}, {L"A", 1}, {L"b", 2}, {L"b", 2}, {L"GRöße", 4}, {L"C", 3}, {L"a", 1}};
    CppSQLite3Query query = db.ExecuteQuery(L"SELECT 1 AS a, 2 AS b, 3 AS c, 4 AS Größe");
    for (const auto& read : reads)
        EXPECT_EQ(query.GetIntField(read.name), read.value) << read.name;
    EXPECT_EQ(query.FieldName(3), L"Größe");
    EXPECT_EQ(MessageOf([&] { query.FieldIndex(L"GRÖßE"); }), L"CPPSQLITE_ERROR[1000]: Invalid field name requested");

    // The second "a" and "b" never answer for the first ones, whatever was read before.
    CppSQLite3Query repeated = db.ExecuteQuery(L"SELECT 1 AS a, 2 AS b, 3 AS A, 4 AS b");
    for (const auto& read : reads) {
        // Only a and b are read here. Their first columns hold 1 and 2 and their repeats 3 and 4,
        // so the value shows which column answered.
        if (read.value <= 2) {
            EXPECT_EQ(repeated.GetIntField(read.name), read.value) << read.name;
        }
    }
}

TEST_F(DatabaseClassesTest, StatementRunsAgainWithNewBindingsAndKeepsEmptyText)
{
    // NOT NULL makes the second insert fail if empty text were bound as NULL.
    db.Execute(L"CREATE TABLE t (name TEXT NOT NULL, amount FLOAT, photo BLOB)");
    CppSQLite3Statement insert = db.CompileStatement(L"INSERT INTO t (name, amount, photo) VALUES (?, ?, ?)");
    const unsigned char bytes[] = {0, 1, 2, 255};
    insert.BindText(1, L"Zoë");
    insert.BindDouble(2, 0.75);
    insert.BindBlob(3, bytes, 4);
    EXPECT_EQ(insert.Execute(), 1);
    // No reset is called between the runs: Execute leaves the statement ready for new bindings.
    insert.BindText(1, L"");
    insert.BindDouble(2, 1.5);
    // A null pointer with length 0 is allowed and reads back as an empty blob.
    insert.BindBlob(3, nullptr, 0);
    EXPECT_EQ(insert.Execute(), 1);

    EXPECT_EQ(db.ExecuteScalar(L"SELECT count(*) FROM t WHERE name = ''"), 1);
    EXPECT_EQ(db.ExecuteScalar(L"SELECT count(*) FROM t WHERE name IS NULL"), 0);
    // Without the ORDER BY, SQL promises no order, and the checks below rely on the order of
    // insertion.
    CppSQLite3Query rows = db.ExecuteQuery(L"SELECT name, amount, photo FROM t ORDER BY rowid");
    EXPECT_EQ(rows.GetStringField(L"name"), L"Zoë");
    EXPECT_EQ(rows.GetFloatField(L"amount", 0), 0.75);
    EXPECT_EQ(rows.GetBlobField(2), std::vector<unsigned char>(bytes, bytes + 4));
    rows.NextRow();
    EXPECT_EQ(rows.GetStringField(L"name"), L"");
    EXPECT_TRUE(rows.GetBlobField(2).empty());
    rows.NextRow();
    EXPECT_TRUE(rows.Eof());

    // A statement is reusable after its cursor, and a bound scalar binds in order.
    CppSQLite3Statement select = db.CompileStatement(L"SELECT count(*) FROM t WHERE amount > ?");
    // The amounts are 0.75 and 1.5, so one row lies above 1.0 and both lie above 0.0.
    select.BindDouble(1, 1.0);
    EXPECT_EQ(select.ExecuteScalar(), 1);
    select.BindDouble(1, 0.0);
    EXPECT_EQ(select.ExecuteScalar(), 2);
    EXPECT_EQ(db.ExecuteScalar(L"SELECT count(*) FROM t WHERE name = ? AND amount = ?", L"Zoë", 0.75), 1);
    EXPECT_EQ(db.ExecuteScalar(L"SELECT ? + ?", 40, 2), 42);
}

TEST_F(DatabaseClassesTest, FailingRowOfABorrowingCursorLeavesTheStatementToItsOwner)
{
    // The second row overflows abs(); run under the sanitizers this must not free the statement twice.
    CppSQLite3Statement statement =
        db.CompileStatement(L"SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)");
    // The query is already stepped to its first row here. The second holds the smallest 64-bit
    // integer, whose absolute value does not fit, so the error appears only at NextRow.
    CppSQLite3Query rows = statement.ExecuteQuery();
    ASSERT_FALSE(rows.Eof());
    EXPECT_EQ(rows.GetIntField(L"abs(x)"), 1);
    EXPECT_THROW(rows.NextRow(), CppSQLite3Exception);
    // After the failure Eof throws as well, so a broken read cannot be taken for the end of the
    // rows.
    EXPECT_THROW(rows.Eof(), CppSQLite3Exception);
    // The statement still works for its owner.
    CppSQLite3Query again = statement.ExecuteQuery();
    // Had the failed cursor finalized the statement it borrowed, this second run would have
    // nothing to work with.
    EXPECT_FALSE(again.Eof());
}

TEST_F(DatabaseClassesTest, FailingRowOfAnOwningCursorFinalizesOnce)
{
    // This cursor comes from the connection, so no statement object outside it shares the
    // ownership.
    CppSQLite3Query rows = db.ExecuteQuery(L"SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)");
    ASSERT_FALSE(rows.Eof());
    try {
        rows.NextRow();
        // FAIL returns from the test and throws nothing, so the handler below does not catch it.
        FAIL() << "no error";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_EQ(error.ErrorCode(), SQLITE_ERROR);
        EXPECT_NE(error.ErrorMessage().find(L"integer overflow"), std::wstring::npos) << error.ErrorMessage();
    }
    // Finalize throws too once a row has failed, so a caller that cleans up by hand must expect
    // it.
    EXPECT_THROW(rows.Finalize(), CppSQLite3Exception);
}

TEST_F(DatabaseClassesTest, StatementErrorsCarrySqliteCodes)
{
    db.Execute(L"CREATE TABLE t (name TEXT NOT NULL)");
    try {
        db.Execute(L"INSERT INTO t (name) VALUES (NULL)");
        FAIL() << "no error";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_EQ(error.ErrorCode(), SQLITE_CONSTRAINT);
        // rfind with position 0 matches only at the very start, so this tests the prefix and
        // leaves the rest of SQLite's message open.
        EXPECT_EQ(error.ErrorMessage().rfind(L"SQLITE_CONSTRAINT[19]: NOT NULL constraint failed", 0), 0u)
            << error.ErrorMessage();
    }
    EXPECT_THROW(db.Execute(L"SELECT * FROM missing_table"), CppSQLite3Exception);
    // A statement that returns rows is no finished change.
    EXPECT_THROW(db.Execute(L"SELECT 1"), CppSQLite3Exception);
}

TEST_F(DatabaseClassesTest, BusyStatementIsNotReportedAsDone)
{
    db.Execute(L"CREATE TABLE t (x INTEGER)");
    CppSQLite3DB other(50);
    other.Open(File("test.db"));
    // Holds the lock on the file until the COMMIT below, so the other connection's insert cannot
    // go through.
    db.Execute(L"BEGIN EXCLUSIVE");
    try {
        other.Execute(L"INSERT INTO t (x) VALUES (1)");
        FAIL() << "a write under another connection's lock was reported as done";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_EQ(error.ErrorCode(), SQLITE_BUSY) << error.ErrorMessage();
    }
    db.Execute(L"COMMIT");
    // The same insert now succeeds and reports one changed row, so the busy error has not spoiled
    // the connection.
    EXPECT_EQ(other.Execute(L"INSERT INTO t (x) VALUES (1)"), 1);
}

TEST_F(DatabaseClassesTest, ChangeCountsBelongToTheirOwnStatementAcrossThreads)
{
    db.Execute(L"CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
    // Ten rows, so the two updates below change 1 and 10 rows.
    for (int i = 0; i < 10; ++i) {
        db.Execute(L"INSERT INTO t (v) VALUES (0)");
    }
    std::atomic<int> wrong{0};
    const auto run = [&](SqlText sql, int expected) {
        for (int i = 0; i < 150; ++i) {
            // Both threads share one connection, whose change count SQLite keeps for the latest
            // statement only. Unless running and counting are one step, the thread expecting 1
            // could read the other's 10.
            if (db.Execute(sql) != expected) {
                ++wrong;
            }
        }
    };
    std::thread one([&] { run(L"UPDATE t SET v = v + 1 WHERE id = 1", 1); });
    std::thread all([&] { run(L"UPDATE t SET v = v + 1", 10); });
    one.join();
    all.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DatabaseClassesTest, ReopeningClosesTheOldConnectionAndKeepsLiveStatementsWorking)
{
    db.Execute(L"CREATE TABLE first_file (x INTEGER)");
    db.Execute(L"INSERT INTO first_file (x) VALUES (7)");
    // Compiled before the switch to the second file, and still in use after it.
    CppSQLite3Statement onFirst = db.CompileStatement(L"SELECT x FROM first_file");
    db.Open(File("second.db"));
    EXPECT_FALSE(db.TableExists(L"first_file"));
    // The old connection stays alive for the statement that still uses it.
    EXPECT_EQ(onFirst.ExecuteScalar(), 7);
    // Close reports success even though a statement of the earlier connection is still alive.
    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(onFirst.ExecuteScalar(), 7);
}

// Statements of one literal are reused: each use starts without the last one's bindings, and
// a cursor dropped half-way holds no lock on the file.
TEST_F(DatabaseClassesTest, ReusedStatementsStartCleanAndHoldNoLock)
{
    db.Execute(L"CREATE TABLE t (x INTEGER)");
    db.Execute(L"INSERT INTO t (x) VALUES (1), (2), (3)");
    // Runs the same literal on each call, so the statement can be reused. A null limit leaves the
    // parameter unbound, which SQLite reads as NULL.
    const auto countAbove = [&](const int* limit) {
        CppSQLite3Statement select = db.CompileStatement(L"SELECT count(*) FROM t WHERE x > ?");
        if (limit != nullptr)
            select.BindInt(1, *limit);
        return select.ExecuteScalar();
    };
    const int one = 1;
    const int two = 2;
    EXPECT_EQ(countAbove(&one), 2);
    EXPECT_EQ(countAbove(&two), 1);
    // The call before bound 2; were that binding still there, the count would be 1 instead of 0.
    EXPECT_EQ(countAbove(nullptr), 0); // NULL compares to nothing
    EXPECT_EQ(countAbove(&one), 2);

    for (int round = 0; round < 3; ++round) {
        {
            // The cursor is dropped after the first of three rows, so its read has not run to the
            // end by itself.
            CppSQLite3Query rows = db.ExecuteQuery(L"SELECT x FROM t ORDER BY x");
            ASSERT_FALSE(rows.Eof());
            EXPECT_EQ(rows.GetIntField(L"x"), 1);
        }
        CppSQLite3DB other(0);
        other.Open(File("test.db"));
        // An exclusive lock is refused while another connection is still reading this file, so
        // success shows that the dropped cursor ended its read.
        EXPECT_NO_THROW(other.Execute(L"BEGIN EXCLUSIVE")) << round;
        EXPECT_NO_THROW(other.Execute(L"COMMIT")) << round;
    }
    // A closed connection leaves no statement behind: the file can be reopened and changed.
    EXPECT_TRUE(db.Close());
    db.Open(File("test.db"));
    EXPECT_EQ(countAbove(&two), 1);
}

TEST_F(DatabaseClassesTest, TableExistsIgnoresCaseAndBindsTheName)
{
    db.Execute(L"CREATE TABLE Table_PC (x INTEGER)");
    EXPECT_TRUE(db.TableExists(L"table_pc"));
    // Pasted into the SQL, this text would close the quote and make the condition true for every
    // row. Bound, it is merely a name that no table has.
    EXPECT_FALSE(db.TableExists(L"table_pc' OR '1'='1"));
}

// Key and codec layout: the file is encrypted, a wrong or missing key fails at the first
// statement with code 26, and the legacy setting decides the page-1 layout.
class EncryptionTest : public ::testing::TestWithParam<int> {
protected:
    TempProgramFolder folder;
};

TEST_P(EncryptionTest, FileIsEncryptedAndOpensOnlyWithItsKeyAndLayout)
{
    const int legacy = GetParam();
    // Written before Open, because the settings in force at that moment decide the key and layout
    // of the new file.
    folder.WriteSettings("PW-LANTERNFOXES", legacy);
    const std::filesystem::path file = folder.Path() / "enc.db";
    {
        CppSQLite3DB db;
        db.Open(file.wstring());
        db.Execute(L"CREATE TABLE t (name TEXT)");
        db.Execute(L"INSERT INTO t (name) VALUES ('zebra-marker')");
    }
    const std::vector<unsigned char> bytes = ReadBytes(file);
    ASSERT_GE(bytes.size(), 4096u);
    // SQLite's file signature is 16 bytes long, the 15 characters and the nul that ends the
    // literal, so the comparison covers all of it.
    EXPECT_NE(std::memcmp(bytes.data(), "SQLite format 3", 16), 0);
    // The raw bytes are searched for both a stored value and the table's SQL: neither data nor
    // schema may be readable.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("zebra-marker"), std::string::npos);
    EXPECT_EQ(text.find("CREATE TABLE"), std::string::npos);
    // Without the legacy layout the header bytes 16-23 stay plain: page size 4096, 0x40 0x20 0x20.
    const bool plainHeader = bytes[16] == 0x10 && bytes[17] == 0x00 && bytes[21] == 0x40 && bytes[22] == 0x20 &&
                             bytes[23] == 0x20;
    EXPECT_EQ(plainHeader, legacy == 0);

    {
        CppSQLite3DB db;
        db.Open(file.wstring());
        // Written and read back under the same settings, so the failures below come from the key
        // and not from a damaged file.
        EXPECT_EQ(db.ExecuteScalar(L"SELECT count(*) FROM t WHERE name = ?", L"zebra-marker"), 1);
    }

    // Differs from the first key in its last letter only.
    folder.WriteSettings("PW-LANTERNFOXEZ", legacy);
    {
        CppSQLite3DB db;
        db.Open(file.wstring());
        try {
            db.TableExists(L"t");
            FAIL() << "opened with a wrong key";
        } catch (const CppSQLite3Exception& error) {
            EXPECT_EQ(error.ErrorCode(), 26);
            EXPECT_EQ(error.ErrorMessage().rfind(L"UNKNOWN_ERROR[26]: ", 0), 0u) << error.ErrorMessage();
        }
    }
    // The failed attempt must not have written to the file.
    EXPECT_EQ(ReadBytes(file), bytes);

    // No key at all.
    sqlite3* raw = nullptr;
    // Opening succeeds because SQLite does not read the file until the first statement, so the
    // error is expected from the prepare call.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr), SQLITE_NOTADB);
    // A failed prepare leaves the pointer null, which sqlite3_finalize accepts and ignores.
    sqlite3_finalize(statement);
    sqlite3_close(raw);
}

// Runs the test twice, once with the plain header bytes and once with the legacy layout.
INSTANTIATE_TEST_SUITE_P(Legacy, EncryptionTest, ::testing::Values(0, 1));

TEST(EncryptionSettingsTest, FileOfTheNewLayoutDoesNotOpenWithTheLegacyOne)
{
    TempProgramFolder folder;
    const std::wstring file = (folder.Path() / "enc.db").wstring();
    {
        CppSQLite3DB db;
        db.Open(file);
        db.Execute(L"CREATE TABLE t (x INTEGER)");
    }
    // The first connection is closed by now, so the changed layout reaches only the one opened
    // next.
    folder.WriteSettings("PW-LANTERNFOXES", 1);
    CppSQLite3DB db;
    db.Open(file);
    EXPECT_THROW(db.TableExists(L"t"), CppSQLite3Exception);
}

TEST(EncryptionSettingsTest, EmptyKeyAndInvalidCodecSettingsAreRefused)
{
    TempProgramFolder folder;
    const std::wstring file = (folder.Path() / "enc.db").wstring();
    // Among the refused settings are a legacy value other than 0 and 1, and a page size of 1000,
    // which is no power of two as SQLite requires.
    const struct {
        std::string key;
        int legacy;
        int pageSize;
    } cases[] = {{"", 0, 0}, {"PW-LANTERNFOXES", 2, 0}, {"PW-LANTERNFOXES", 1, 1000}};
    for (const auto& c : cases) {
        folder.WriteSettings(c.key, c.legacy, c.pageSize);
        CppSQLite3DB db;
        EXPECT_THROW(db.Open(file), CppSQLite3Exception) << c.key << " " << c.legacy << " " << c.pageSize;
        // A refused Open must leave the object closed, not half open.
        EXPECT_FALSE(db.IsOpen());
    }
    // The settings have to be refused before the file is created, so not even an empty one is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
