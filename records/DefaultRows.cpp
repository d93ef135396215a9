// The default rows that the rest of the system relies on, added at every database start where
// a row of that name is missing (names compare without regard to case).
#include <span>
#include <string>

#include "framework/Md5.h"
#include "records/CppSQLite3DB.h"
#include "records/LocalOperation.h"
#include "records/MemberGroups.h"
#include "records/RecordsSettings.h"

namespace {

// Groups whose description is their name.
int SeedGroups(CppSQLite3DB& db, SqlText count, SqlText insert, std::span<const wchar_t* const> names)
{
    // The count statement takes the name as its one parameter; the insert takes the name and the
    // description, in that order. Names already present are skipped, so a further start adds
    // nothing and leaves edited descriptions alone.
    return RunLocalOperation([&] {
        for (const wchar_t* name : names) {
            if (db.ExecuteScalar(count, name) > 0) {
                continue;
            }
            // Compiled only for a missing name, so a start that finds all rows prepares no insert.
            CppSQLite3Statement statement = db.CompileStatement(insert);
            statement.BindText(1, name);
            statement.BindText(2, name);
            statement.Execute();
        }
        return 1;
    });
}

// Every hour of the week, each between bars: "|0|1|...|167|".
std::wstring WholeWeekPositions()
{
    // With a bar on both sides, one hour can be looked for as a whole: "|6|" is not found inside
    // "|16|" or "|60|".
    std::wstring positions = L"|";
    // 7 days of 24 hours make 168, numbered 0 to 167.
    for (int hour = 0; hour < 168; ++hour) {
        positions += std::to_wstring(hour) + L"|";
    }
    return positions;
}

} // namespace

int CppSQLite3DB::SeedAdminMember()
{
    return RunLocalOperation([this] {
        // An existing account is left as it is, so a changed password or balance survives the next
        // start.
        if (ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = ?", L"ADMIN") > 0) {
            return 1;
        }
        CppSQLite3Statement insert = CompileStatement(
            L"INSERT INTO table_member (member_account, member_password, member_balance, member_group_name, "
            L"member_first_name, member_last_name, member_email, member_phone, member_id_card, member_expire_time, "
            L"member_is_logined, member_is_active, member_points) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The numbers follow the column list above; a column added in the middle shifts all the
        // later ones.
        insert.BindText(1, L"ADMIN");
        // The digest text is stored, not the password itself. The setting counts only when the row
        // is created; changing it later does not alter an existing account.
        insert.BindText(2, GetMd5Text(LoadRecordsSettings().defaultAdminPassword));
        insert.BindDouble(3, 1.0);
        insert.BindText(4, kAdminGroup);
        // Parameters 5 to 9 are the two names, email, phone and id card. Left unbound they would
        // be inserted as NULL, so they get empty texts.
        for (int index = 5; index <= 9; ++index) {
            insert.BindText(index, L"");
        }
        // Far enough ahead that the account does not expire in practice.
        insert.BindText(10, L"3001/01/01");
        insert.BindInt(11, 0);
        insert.BindInt(12, 1);
        insert.BindInt(13, 0);
        insert.Execute();
        return 1;
    });
}

int CppSQLite3DB::SeedMemberGroups()
{
    // SQL cannot take table or column names as parameters, so each kind of group passes its own
    // pair of statements.
    return SeedGroups(*this, L"SELECT count(*) FROM table_member_group WHERE member_group_name = ?",
                      L"INSERT INTO table_member_group (member_group_name, member_group_desc) VALUES (?, ?)",
                      kBuiltInMemberGroups);
}

int CppSQLite3DB::SeedDefaultPrice()
{
    return RunLocalOperation([this] {
        // Only the name is checked, so a default price whose amounts or hours were edited is not
        // overwritten.
        if (ExecuteScalar(L"SELECT count(*) FROM table_price WHERE price_name = ?", L"Default") > 0) {
            return 1;
        }
        CppSQLite3Statement insert = CompileStatement(
            L"INSERT INTO table_price (price_name, price_price1, price_price1_position, price_price2, "
            L"price_price2_position, price_price3, price_price3_position, price_price4, price_price4_position, "
            L"price_dynamic_enable, price_dynamic_price, price_round, price_pc_group, price_member_group) "
            L"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.BindText(1, L"Default");
        insert.BindDouble(2, 0.75);
        // The first price covers the whole week, which leaves no hour for the other three.
        insert.BindText(3, WholeWeekPositions());
        // Prices and their hours alternate: index 4, 6 and 8 are prices two to four, and index + 1
        // (5, 7 and 9) is the matching position text, empty here.
        for (int index = 4; index <= 8; index += 2) {
            insert.BindDouble(index, 0.75);
            insert.BindText(index + 1, L"");
        }
        insert.BindInt(10, 0);
        insert.BindText(11, L"");
        insert.BindDouble(12, 0.1);
        // The PC group named here is the row that SeedDefaultPcGroup adds; the two texts have to
        // stay the same.
        insert.BindText(13, L"Default");
        insert.BindText(14, L"Default");
        insert.Execute();
        return 1;
    });
}

int CppSQLite3DB::SeedProductGroups()
{
    // Static, as SeedGroups receives only a view of the array and does not copy it.
    static constexpr const wchar_t* kNames[] = {L"Service", L"Food", L"Drink", L"Other"};
    return SeedGroups(*this, L"SELECT count(*) FROM table_product_group WHERE product_group_name = ?",
                      L"INSERT INTO table_product_group (product_group_name, product_group_desc) VALUES (?, ?)", kNames);
}

int CppSQLite3DB::SeedDefaultPcGroup()
{
    static constexpr const wchar_t* kNames[] = {L"Default"};
    return SeedGroups(*this, L"SELECT count(*) FROM table_pc_group WHERE pc_group_name = ?",
                      L"INSERT INTO table_pc_group (pc_group_name, pc_group_desc) VALUES (?, ?)", kNames);
}
