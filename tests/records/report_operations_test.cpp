/*
 * Runs the report operations of g_localDB against a test database: adding a row, listing a date
 * range, filtering by type, deleting, and reading through the date index. The fixture registers
 * itself as the sink for report lines, so a test can compare what ReportAdd stored with the line
 * it handed out. ReportAdd takes no date, so tests that need chosen dates insert rows directly and
 * then read them back through the list calls. Expected lists are written newest first. Dates are
 * compared as text, which lets short strings such as 2024 serve as range bounds.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/DataOperation.h"
#include "records/ReportInfo.h"
#include "records/ReportLineSink.h"
#include "records/support/DataTestDatabase.h"

namespace {

class ReportOperationsTest : public DataTestDatabase {
protected:
    ReportOperationsTest()
    {
        // The sink is registered under this object's address and captures it, so it must be
        // cleared before lines_ goes away. The view is copied into a wstring, so lines_ doesn't
        // depend on the sender's buffer.
        SetReportLineSink(this, [this](std::wstring_view line) { lines_.emplace_back(line); });
    }
    ~ReportOperationsTest() override { ClearReportLineSink(this); }

    // Goes round ReportAdd so that a test can choose the date, and so no line reaches the sink.
    static void AddRow(const ReportInfo& row)
    {
        // Parameters bind by position in the column order of the statement. That differs from the
        // braces used in the tests, where description comes before money and balance.
        ExecuteBound(g_localDB,
                     L"INSERT INTO table_report (report_date, report_account, report_pc_name, report_event, "
                     L"report_money, report_balance, report_description) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     row.date, row.account, row.pcName, row.event, row.money, row.balance, row.description);
    }

    // Turns rows into their record lines, so one vector comparison covers the formatted fields and
    // the order of the rows.
    static std::vector<std::wstring> Lines(const std::vector<ReportInfo>& list)
    {
        std::vector<std::wstring> lines;
        for (const ReportInfo& row : list) {
            lines.push_back(FormatReportInfo(row));
        }
        return lines;
    }

    static int RowCount() { return g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_report"); }

    std::vector<std::wstring> lines_;
};

TEST_F(ReportOperationsTest, AddStoresTheRowLogsAndHandsTheConsoleLine)
{
    // The line break inside the description must not split the record. Each of its two characters
    // becomes a space, which is why two spaces are expected below.
    ASSERT_EQ(g_localDB.ReportAdd(L"bob", L"PC01", L"TOPUP", 5.0f, 5.0f, L"Top up\r\nforged line"), 1);
    ASSERT_EQ(g_localDB.ReportAdd(L"", L"", L"CONFIGUPDATE", 0.0f, 0.0f, L""), 1);

    std::vector<ReportInfo> rows;
    // The bounds are plain text: a date starting with 2 sorts after 0 and before 9, so both rows
    // are in range.
    ASSERT_EQ(g_localDB.ReportGetListAll(L"0", L"9", rows), 1);
    ASSERT_EQ(rows.size(), 2u);
    // Both rows may carry the same second, so this index also needs ties to put the later insert
    // first.
    const ReportInfo& topup = rows[1];
    // A full date and time such as 2024-05-06 10:00:00 has 19 characters.
    EXPECT_EQ(topup.date.size(), 19u);
    EXPECT_EQ(topup.description, L"Top up  forged line");
    // Empty fields are stored empty. The dash standing for them appears only in the formatted line
    // checked below.
    EXPECT_EQ(rows[0].account, L"");
    EXPECT_EQ(rows[0].pcName, L"");

    // The sink sees lines in call order, the reverse of rows: lines_[0] belongs to rows[1].
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], topup.date +
                             L" Account: [bob]. PC: [PC01]. Event: [TOPUP]. Money: [5.00]. Balance: [5.00]. "
                             L"Description: [Top up  forged line].\r\n");
    EXPECT_EQ(lines_[1], rows[0].date + L" Account: [-]. PC: [-]. Event: [CONFIGUPDATE]. Money: [0.00]. "
                                        L"Balance: [0.00]. Description: [-].\r\n");
}

TEST_F(ReportOperationsTest, FailedInsertHandsNothing)
{
    // Without its table the insert fails, so ReportAdd must return 0 and hand out no line for a
    // row that was not stored.
    g_localDB.Execute(L"DROP TABLE table_report");
    EXPECT_EQ(g_localDB.ReportAdd(L"bob", L"PC01", L"LOGIN", 0.0f, 0.0f, L"x"), 0);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ReportOperationsTest, RangeIsInclusiveAndNewestFirst)
{
    // The first and last rows lie one second outside the range, and two others lie exactly on its
    // bounds. Noon is inserted after the 23:59:59 row, so insertion order alone cannot give the
    // expected result.
    AddRow({L"2024-05-05 23:59:59", L"a", L"PC01", L"LOGIN", L"before", 0, 0});
    AddRow({L"2024-05-06 00:00:00", L"a", L"PC01", L"LOGIN", L"first", 0, 0});
    AddRow({L"2024-05-06 23:59:59", L"a", L"PC01", L"LOGIN", L"last", 0, 0});
    AddRow({L"2024-05-06 12:00:00", L"a", L"PC01", L"LOGIN", L"noon", 0, 0});
    AddRow({L"2024-05-07 00:00:00", L"a", L"PC01", L"LOGIN", L"after", 0, 0});
    std::vector<ReportInfo> rows;
    ASSERT_EQ(g_localDB.ReportGetListAll(L"2024-05-06 00:00:00", L"2024-05-06 23:59:59", rows), 1);
    std::vector<std::wstring> descriptions;
    for (const ReportInfo& row : rows) {
        descriptions.push_back(row.description);
    }
    EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"last", L"noon", L"first"}));
}

TEST_F(ReportOperationsTest, SearchTypesFilterTheirColumnOnly)
{
    // The word alice occurs as an account, inside a PC name and inside a description, in three
    // different rows. A filter that looked at a wrong column would return an extra account.
    const ReportInfo rows[] = {
        {L"2024-05-06 10:00:00", L"alice", L"PC01", L"LOGIN", L"Member login", 0, 0},
        {L"2024-05-06 10:01:00", L"bob", L"PC02", L"TOPUP", L"Top up 50% by O'Neil", 5, 5},
        {L"2024-05-06 10:02:00", L"carol", L"ALICEPC", L"PRODUCTADD", L"Name Tea", 0, 0},
        {L"2024-05-06 10:03:00", L"dave", L"PC03", L"PRODUCTORDER", L"Name Cola", 2, 2},
        {L"2024-05-06 10:04:00", L"erin", L"PC04", L"CHANGE", L"charge", 1, 1},
        {L"2024-05-06 10:05:00", L"frank", L"PC05", L"PRODUCTENTRY", L"entry", -3, -3},
        {L"2024-05-06 10:06:00", L"gina", L"PC06", L"CHECKOUT", L"alice left", 0, 0},
    };
    for (const ReportInfo& row : rows) {
        AddRow(row);
    }
    const struct {
        const wchar_t* text;
        // 0 searches the account, 1 the PC name, 2 the event and 3 the description, without regard
        // to case. 4 ignores the text and, of these rows, leaves out PRODUCTADD and CHECKOUT; the
        // LOGIN row stays although its money is 0.
        int type;
        std::vector<std::wstring> accounts; // newest first
    } cases[] = {
        {L"ALICE", 0, {L"alice"}},
        {L"alice", 1, {L"carol"}},
        {L"product", 2, {L"frank", L"dave", L"carol"}},
        {L"alice", 3, {L"gina"}},
        {L"o'neil", 3, {L"bob"}},
        {L"50%", 3, {L"bob"}},
        {L"T%a", 3, {L"carol"}}, // "%" in the text matches any run
        {L"ignored", 4, {L"frank", L"erin", L"dave", L"bob", L"alice"}},
        {L"", 0, {L"gina", L"frank", L"erin", L"dave", L"carol", L"bob", L"alice"}},
    };
    for (const auto& c : cases) {
        std::vector<ReportInfo> found;
        ASSERT_EQ(g_localDB.ReportGetListByType(c.text, c.type, L"2024-05-06 00:00:00",
                                                L"2024-05-06 23:59:59", found),
                  1);
        std::vector<std::wstring> accounts;
        for (const ReportInfo& row : found) {
            accounts.push_back(row.account);
        }
        EXPECT_EQ(accounts, c.accounts) << c.text << " type " << c.type;
    }
}

TEST_F(ReportOperationsTest, UnknownSearchTypesAreRefused)
{
    AddRow({L"2024-05-06 10:00:00", L"alice", L"PC01", L"LOGIN", L"x", 0, 0});
    for (const int type : {-1, 5, 99}) {
        // Starts with one element, so an empty vector afterwards shows that a refused call still
        // clears its output.
        std::vector<ReportInfo> found(1);
        EXPECT_EQ(g_localDB.ReportGetListByType(L"", type, L"2024", L"2025", found), 0) << type;
        EXPECT_TRUE(found.empty()) << type;
    }
}

TEST_F(ReportOperationsTest, DeleteRemovesOnlyTheRowAskedFor)
{
    // The other rows differ from this one in a single respect: account, PC name, or amount. It is
    // inserted twice itself, to show that one delete removes one of two equal rows.
    const ReportInfo alice{L"2024-05-06 10:00:00", L"alice", L"PC01", L"TOPUP", L"Top up", 5, 5};
    ReportInfo bob = alice;
    bob.account = L"bob";
    ReportInfo other = alice;
    other.pcName = L"PC02";
    ReportInfo dearer = alice;
    dearer.money = dearer.balance = 7.5f;
    for (const ReportInfo& row : {alice, bob, other, dearer, alice}) {
        AddRow(row);
    }

    // As the console has it: money to the cent from its record line.
    ReportInfo asListed;
    ASSERT_EQ(ParseReportInfo(FormatReportInfo(alice), asListed), 1);
    // Five rows become four and then three, one twin at a time. The third call finds no match and
    // still returns 1.
    EXPECT_EQ(g_localDB.ReportDelete(asListed), 1);
    EXPECT_EQ(RowCount(), 4);
    EXPECT_EQ(g_localDB.ReportDelete(asListed), 1);
    EXPECT_EQ(RowCount(), 3);
    EXPECT_EQ(g_localDB.ReportDelete(asListed), 1); // none left: still done, nothing else goes
    std::vector<ReportInfo> rest;
    ASSERT_EQ(g_localDB.ReportGetListAll(L"2024", L"2025", rest), 1);
    // The three rows share one date, so the expected order is the reverse of their insertion.
    EXPECT_EQ(Lines(rest), (std::vector<std::wstring>{FormatReportInfo(dearer), FormatReportInfo(other),
                                                      FormatReportInfo(bob)}));
}

// The date ranges are read through an index that files written before it gain at start.
TEST_F(ReportOperationsTest, OlderFilesGainTheDateIndex)
{
    // Counts every index on the table, so 1 after the restart also rules out a duplicate.
    const SqlText indexCount =
        L"SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'table_report'";
    EXPECT_EQ(g_localDB.ExecuteScalar(indexCount), 1);
    g_localDB.Execute(L"DROP INDEX index_report_date");
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    EXPECT_EQ(g_localDB.ExecuteScalar(indexCount), 1);
    CppSQLite3Query plan = g_localDB.ExecuteQuery(L"EXPLAIN QUERY PLAN SELECT * FROM table_report WHERE "
                                                  L"report_date >= '2024' AND report_date <= '2025'");
    ASSERT_FALSE(plan.Eof());
    // Column 3 of the plan holds SQLite's description of the step, which names the index when the
    // range is read through it.
    EXPECT_NE(plan.FieldText(3).find(L"index_report_date"), std::wstring::npos) << plan.FieldText(3);
}

} // namespace
