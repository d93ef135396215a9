/*
 * Writes and reads rows of table_pc and table_price in g_localDB through bound statements, and
 * holds the process in UTC while a FixedTimeZone lives. WriteSessionRow and ReadSessionRow name
 * the same six columns, so a test can write a session, run a change and compare the whole row.
 */
#include "billing/support/SessionRows.h"

#include <cstdlib>
#include <ctime>

#include "platform/TextCodec.h"
#include "records/DataOperation.h"

FixedTimeZone::FixedTimeZone()
{
    // Copied before setenv, which may invalidate the pointer; an empty saved_ means TZ was not set
    // at all.
    if (const char* tz = std::getenv("TZ")) {
        saved_ = tz;
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

FixedTimeZone::~FixedTimeZone()
{
    if (saved_) {
        setenv("TZ", saved_->c_str(), 1);
    } else {
        // Setting TZ to an empty text would not bring back the system's own zone.
        unsetenv("TZ");
    }
    tzset();
}

std::ostream& operator<<(std::ostream& out, const SessionRow& row)
{
    return out << "{" << platform::ToUtf8(row.account) << ", status " << row.status << ", " << row.connTime
               << " to " << row.disconnTime << ", balance " << row.balance << ", bonus " << row.bonus << "}";
}

void WriteSessionRow(int pcId, const SessionRow& row)
{
    // Binds the times as int, so they must stay below 2^31. An unknown pcId changes no row and
    // adds none.
    ExecuteBound(
        g_localDB,
        L"UPDATE table_pc SET pc_login_account = ?, pc_status = ?, pc_conn_time = ?, pc_disconn_time = ?, "
        L"pc_balance = ?, pc_bonus = ? WHERE pc_id = ?",
        row.account, row.status, static_cast<int>(row.connTime), static_cast<int>(row.disconnTime),
        row.balance, row.bonus, pcId);
}

SessionRow ReadSessionRow(int pcId)
{
    CppSQLite3Statement select =
        BoundStatement(g_localDB,
                       L"SELECT pc_login_account, pc_status, pc_conn_time, pc_disconn_time, "
                       L"pc_balance, pc_bonus FROM table_pc WHERE pc_id = ?",
                       pcId);
    const CppSQLite3Query row = select.ExecuteQuery();
    if (row.Eof()) {
        // Status -1 keeps a missing row unequal to a default SessionRow, whose status is 1.
        return {L"<no row>", -1, 0, 0, 0.0, 0};
    }
    return {row.GetStringField(L"pc_login_account"), row.GetIntField(L"pc_status"),
            row.GetIntField(L"pc_conn_time"),        row.GetIntField(L"pc_disconn_time"),
            row.GetFloatField(L"pc_balance", 0.0),   row.GetIntField(L"pc_bonus")};
}

std::wstring WholeWeekPositions()
{
    std::wstring positions = L"|";
    // 7 x 24 hours; bars on both sides keep slot 1 from matching inside "|11|".
    for (int slot = 0; slot < 168; ++slot) {
        positions += std::to_wstring(slot) + L"|";
    }
    return positions;
}

void AddPriceRow(const PriceRow& price)
{
    // Prices three and four stay 0 without positions.
    ExecuteBound(
        g_localDB,
        L"INSERT INTO table_price (price_name, price_price1, price_price1_position, price_price2, "
        L"price_price2_position, price_price3, price_price3_position, price_price4, price_price4_position, "
        L"price_dynamic_enable, price_dynamic_price, price_round, price_pc_group, price_member_group) "
        L"VALUES (?, ?, ?, ?, ?, 0, '', 0, '', ?, ?, ?, ?, ?)",
        price.name, price.price1, price.price1Position, price.price2, price.price2Position,
        price.dynamicEnable, price.dynamicPrice, price.round, price.pcGroup, price.memberGroup);
}
