/*
 * Derives and writes the session columns of table_pc rows. The functions that change a row take
 * the billing lock first and the operations lock second, and hold both until they return.
 * Starting, adding a bonus and moving read the row first and work from those values, while ending
 * writes the empty state without a read. SessionMoney and SessionPlannedEnd turn a status with its
 * minutes or money into what PcStartSession stores. PcStatusText stands apart and touches no
 * database.
 */
#include "billing/SessionChanges.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <iterator>
#include <limits>

#include "billing/BillingLock.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"
#include "records/Transaction.h"

namespace {

constexpr std::wstring_view kNoClientInformation = L"Getting client information has failed.";
constexpr std::wstring_view kBonusAdded = L"Add bonus time succeed.";
constexpr std::wstring_view kClientMoved = L"Move client succeed.";
constexpr std::wstring_view kSourceNotEnded = L"Check out original client failed.";
constexpr std::wstring_view kSamePc = L"The session is already on that PC.";

// Leaves pc_bonus out, so bonus minutes already on the row survive a start or an extension.
constexpr SqlText kStartSession =
    L"UPDATE table_pc SET pc_login_account = ?, pc_status = ?, pc_conn_time = ?, "
    L"pc_disconn_time = ?, pc_balance = ? WHERE pc_id = ?";
constexpr SqlText kWriteSessionOfId =
    L"UPDATE table_pc SET pc_login_account = ?, pc_status = ?, pc_conn_time = ?, "
    L"pc_disconn_time = ?, pc_balance = ?, pc_bonus = ? WHERE pc_id = ?";
constexpr SqlText kWriteSessionAtAddress =
    L"UPDATE table_pc SET pc_login_account = ?, pc_status = ?, pc_conn_time = ?, "
    L"pc_disconn_time = ?, pc_balance = ?, pc_bonus = ? WHERE pc_ip = ?";
constexpr SqlText kSetBonus = L"UPDATE table_pc SET pc_bonus = ? WHERE pc_id = ?";

// The six session columns; as constructed, those of a PC without a session.
struct SessionColumns {
    // MoveClient fills these by position, so a changed field order must be carried over there.
    std::wstring account;
    int status = PC_STATUS_AVAILABLE;
    int64_t start = 0;
    int64_t plannedEnd = 0;
    float money = 0.0f;
    int bonus = 0;
};

// The columns hold times in 32 bits.
int StoredTime(int64_t seconds)
{
    // Negative times become 0, which readers of the row take as "not set"; anything above
    // 2147483647 is stored as that value instead of wrapping.
    return static_cast<int>(std::clamp<int64_t>(seconds, 0, std::numeric_limits<int32_t>::max()));
}

// Money added in double and stored as float; never beyond the float range.
float MoneySum(float a, float b)
{
    // Clamped before the cast because converting a double outside the float range is undefined.
    return static_cast<float>(
        std::clamp(static_cast<double>(a) + b, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// A bonus is free time: never below none, never beyond what the tariff counts.
int BonusSum(int bonus, int minutes)
{
    // Added in 64 bits so the sum cannot overflow before the clamp. A bonus of 10 with -30 minutes
    // gives 0, not -20.
    return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(bonus) + minutes, 0, kMaxTariffMinutes));
}

// The values are bound in the order of the placeholders shared by both kWriteSession statements.
// The key comes last and is either a PC id or an address, matching the WHERE clause of the
// statement passed in.
template <typename Key>
void WriteSession(CppSQLite3DB& db, SqlText sql, const SessionColumns& session, const Key& key)
{
    ExecuteBound(db, sql, session.account, session.status, StoredTime(session.start),
                 StoredTime(session.plannedEnd), session.money, session.bonus, key);
}

float MemberBalance(CppSQLite3DB& db, const std::wstring& account)
{
    // A failed read and an unknown account (id -1) both count as no money.
    MemberInfo member;
    return db.MemberGetListByName(account, member) == 1 && member.id != -1 ? member.balance : 0.0f;
}

// Works out pc_balance for the new status. Added money joins what the row holds, so 5.00 held and
// 2.50 given make 7.50; statuses not listed keep the held amount.
float SessionMoney(CppSQLite3DB& db, int status, const PcInfo& pc, int minutes, float money,
                   const TariffClock& clock)
{
    switch (status) {
    case PC_STATUS_MONEY_LIMIT:
        return MoneySum(pc.balance, money);
    case PC_STATUS_MEMBER_SESSION:
    case PC_STATUS_MAINTENANCE:
    case PC_STATUS_OPEN_TIME:
    case PC_STATUS_FREE_SESSION:
        return 0.0f;
    case PC_STATUS_TIME_LIMIT:
        // The whole lengthened session's price: what the PC holds plus the added minutes' cost.
        return MoneySum(PcGetCost(db, pc.id, minutes, 0, clock), pc.balance);
    default:
        return pc.balance;
    }
}

// Works out pc_disconn_time, where 0 means no planned end. With a planned end of 10000, 30 added
// minutes give 10000 + 60 * 30 = 11800.
int64_t SessionPlannedEnd(CppSQLite3DB& db, int status, const PcInfo& pc, const std::wstring& account,
                          const std::wstring& priceName, int minutes, float money, int64_t start,
                          const TariffClock& clock)
{
    // Added time runs on from the planned end a running session already has.
    const int64_t from = pc.disconnTime != 0 ? pc.disconnTime : start;
    switch (status) {
    case PC_STATUS_MAINTENANCE:
    case PC_STATUS_OPEN_TIME:
    case PC_STATUS_FREE_SESSION:
        return 0;
    case PC_STATUS_TIME_LIMIT:
        return from + 60 * static_cast<int64_t>(minutes);
    case PC_STATUS_MEMBER_SESSION:
        // The money passed in is ignored here: a member's time follows from the balance on the
        // account.
        money = MemberBalance(db, account);
        break;
    default:
        break;
    }
    // For a money limit only the newly given money is converted, since time bought earlier is
    // already in the planned end it runs on from.
    return from + 60 * static_cast<int64_t>(ConvertMoneyToTime(db, priceName, money, start, clock));
}

} // namespace

int PcStartSession(CppSQLite3DB& db, int status, int pcId, const std::wstring& account,
                   const std::wstring& priceName, int minutes, float money, const TariffClock& clock)
{
    const auto billing = LockBilling();
    const auto operations = db.LockOperations();
    PcInfo pc;
    if (db.PcGet(pcId, pc) != 1) {
        return 0;
    }
    const float held = SessionMoney(db, status, pc, minutes, money, clock);
    // Time or money added to a running limit session keeps its start.
    const bool keepsStart =
        (status == PC_STATUS_TIME_LIMIT || status == PC_STATUS_MONEY_LIMIT) && pc.connTime != 0;
    // The new status decides, not the one on the row. An open-time session begun at 10000 and
    // turned into a 60 minute limit keeps that start and, having no planned end, is due to end at
    // 13600.
    const int64_t start = keepsStart ? pc.connTime : clock.now;
    const int64_t plannedEnd =
        SessionPlannedEnd(db, status, pc, account, priceName, minutes, money, start, clock);
    return RunLocalOperation([&] {
        ExecuteBound(db, kStartSession, CleanRecordText(account), status, StoredTime(start),
                     StoredTime(plannedEnd), held, pcId);
        return 1;
    });
}

int PcEndSession(CppSQLite3DB& db, const std::wstring& address)
{
    // Rows that lost their address to another PC share the empty one.
    if (address.empty()) {
        return 0;
    }
    const auto billing = LockBilling();
    const auto operations = db.LockOperations();
    return RunLocalOperation([&] {
        // Matches by address, so several rows can be cleared at once. The number of rows is not
        // checked: 1 means the update ran, not that a PC was found.
        WriteSession(db, kWriteSessionAtAddress, SessionColumns{}, address);
        return 1;
    });
}

int AddBonus(CppSQLite3DB& db, int pcId, int minutes, std::wstring& message)
{
    const auto billing = LockBilling();
    const auto operations = db.LockOperations();
    PcInfo pc;
    if (db.PcGet(pcId, pc) != 1) {
        message = kNoClientInformation;
        return 0;
    }
    return RunLocalChange(message, [&] {
        // The planned end stays as it is; HasSessionExpired adds the bonus when it checks. A
        // planned end of 10000 with 10 bonus minutes expires once the clock is past 10600.
        ExecuteBound(db, kSetBonus, BonusSum(pc.bonus, minutes), pcId);
        // Set only after the write, so an exception from it cannot leave the success text behind.
        message = kBonusAdded;
        return 1;
    });
}

int MoveClient(CppSQLite3DB& db, int sourceId, int targetId, std::wstring& message)
{
    const auto billing = LockBilling();
    const auto operations = db.LockOperations();
    PcInfo source;
    PcInfo target;
    if (db.PcGet(sourceId, source) != 1 || db.PcGet(targetId, target) != 1) {
        message = kNoClientInformation;
        return 0;
    }
    // Ending the source would end the session moved onto it.
    if (sourceId == targetId) {
        message = kSamePc;
        return 0;
    }
    return RunLocalChange(message, [&] {
        // Covers both writes. Leaving before Commit keeps the target's row from being changed
        // while the source still holds the session.
        Transaction move(db);
        // Times, money and bonus go over unchanged, so the move neither restarts nor reprices the
        // session.
        WriteSession(db, kWriteSessionOfId,
                     SessionColumns{source.loginAccount, source.status, source.connTime, source.disconnTime,
                                    source.balance, source.bonus},
                     targetId);
        // The source is freed by its id: an address can be shared, by the target too.
        try {
            WriteSession(db, kWriteSessionOfId, SessionColumns{}, sourceId);
            move.Commit();
        } catch (const CppSQLite3Exception& error) {
            // Caught here so that a failure to free the source or to commit gets its own message;
            // an error in the first write goes on to RunLocalChange.
            ReportDatabaseError(error);
            message = kSourceNotEnded;
            return 0;
        }
        message = kClientMoved;
        return 1;
    });
}

std::wstring_view PcStatusText(int status, bool clientConnected)
{
    // The position of a text is its status code, so 6 shows "Time Limit". A new status needs its
    // text at the matching place, or it reads as "Offline".
    static constexpr std::wstring_view kTexts[] = {
        L"Offline",   L"Available",  L"Member Session", L"Checkout",     L"Maintenance",
        L"Open Time", L"Time Limit", L"Money Limit",    L"Free Session",
    };
    constexpr int kCodes = static_cast<int>(std::size(kTexts));
    if (status < 0 || status >= kCodes || (status == PC_STATUS_AVAILABLE && !clientConnected)) {
        return kTexts[PC_STATUS_OFFLINE];
    }
    return kTexts[status];
}
