// The data operations on table_pc.
#include <ctime>

#include "framework/Log.h"
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/PcRowReader.h"
#include "records/RecordLine.h"

namespace {

// A PC in one of these states has no session that a delete would lose.
constexpr SqlText kDeleteIdlePc = L"DELETE FROM table_pc WHERE pc_id = ? AND pc_status IN (0, 1)";

// The row reader with the database it reads member balances from.
auto PcRowReaderOf(CppSQLite3DB& db)
{
    // Holds the database by reference, so the reader must not outlive it.
    return [&db](const CppSQLite3Query& row, PcInfo& record) { ReadPcRow(db, row, record); };
}

int LocalPcRecord(CppSQLite3DB& db, CppSQLite3Statement& statement, PcInfo& pc)
{
    return ReadFirstRow(statement, pc, PcRowReaderOf(db));
}

int LocalPcList(CppSQLite3DB& db, CppSQLite3Statement& statement, std::vector<PcInfo>& list)
{
    ReadRows(statement, list, PcRowReaderOf(db));
    return 1;
}

} // namespace

std::wstring FormatUsedTime(int64_t connTime, int64_t now)
{
    // Both times are cut to 32 bits, but the difference is taken in 64 bits and cannot overflow. A
    // start of 0, as PcSaveSystemInfo stores it for a new PC, gives an empty text.
    const auto start = static_cast<int32_t>(connTime);
    if (start <= 0) {
        return {};
    }
    const int64_t seconds = static_cast<int64_t>(static_cast<int32_t>(now)) - start;
    // A start of 1000 and a now of 4725 make 3725 seconds: 1 hour, 125 / 60 = 2 minutes and 5
    // seconds, so "01:02:05". Hours do not wrap at 24: 90000 seconds give "25:00:00".
    return platform::Format(L"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

// Fills the whole record from one row of table_pc, so the query has to return every column named
// here; the local queries in this file do so with SELECT *.
void ReadPcRow(CppSQLite3DB& db, const CppSQLite3Query& row, PcInfo& pc)
{
    pc.id = row.GetIntField(L"pc_id");
    pc.ip = row.GetStringField(L"pc_ip");
    pc.name = row.GetStringField(L"pc_name");
    pc.status = row.GetIntField(L"pc_status");
    pc.netmask = row.GetStringField(L"pc_netmask");
    pc.gateway = row.GetStringField(L"pc_gateway");
    pc.dns = row.GetStringField(L"pc_dns");
    pc.mac = row.GetStringField(L"pc_mac");
    pc.netSpeed = row.GetStringField(L"pc_netspeed");
    pc.loginAccount = row.GetStringField(L"pc_login_account");
    pc.connTime = row.GetIntField(L"pc_conn_time");
    pc.disconnTime = row.GetIntField(L"pc_disconn_time");
    pc.comment = row.GetStringField(L"pc_comment");
    pc.balance = static_cast<float>(row.GetFloatField(L"pc_balance", 0.0));
    pc.bonus = row.GetIntField(L"pc_bonus");
    pc.position = row.GetStringField(L"pc_position");
    pc.group = row.GetStringField(L"pc_group");
    // Needs connTime, so it has to come after that field is read.
    pc.usedTime = FormatUsedTime(pc.connTime, std::time(nullptr));
    // The member's balance replaces the one stored with the PC, and an account without a member
    // row gives 0. This runs a second query for each such row while the outer one is still open,
    // which SQLite allows on one connection.
    if (!pc.loginAccount.empty()) {
        CppSQLite3Statement member = BoundStatement(
            db, L"SELECT member_balance FROM table_member WHERE member_account = ?", pc.loginAccount);
        const CppSQLite3Query balance = member.ExecuteQuery();
        pc.balance = balance.Eof() ? 0.0f : static_cast<float>(balance.GetFloatField(L"member_balance", 0.0));
    }
}

// Registers a PC by its name: a known name has its network data refreshed, an unknown one gets a
// new row. The update leaves status, times, balance and group alone, so a PC that reports again
// during a session keeps it.
int CppSQLite3DB::PcSaveSystemInfo(const std::wstring& ip, const std::wstring& name,
                                   const std::wstring& netmask, const std::wstring& gateway,
                                   const std::wstring& dns, const std::wstring& mac,
                                   const std::wstring& netSpeed)
{
    // The name is the key of the row, so PCs without one would all share a single row.
    if (name.empty()) {
        WriteLog(L"*** ERROR *** Client problem[%s]: PC name is empty.", ip);
        return 0;
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // Search and storage both use the cleaned name; searching with the raw one could miss the
        // stored row and insert the PC again.
        const std::wstring cleanName = CleanRecordText(name);
        CppSQLite3Statement find =
            BoundStatement(*this, L"SELECT pc_id FROM table_pc WHERE pc_name = ?", cleanName);
        int pcId = 0;
        const bool found = ReadFirstRow(find, pcId, [](const CppSQLite3Query& row, int& id) {
            id = row.GetIntField(L"pc_id");
        }) == 1;
        if (!found) {
            // A new PC starts as available (status 1), in the Default group and without session
            // times.
            ExecuteBound(
                *this,
                L"INSERT INTO table_pc (pc_ip, pc_netmask, pc_gateway, pc_dns, pc_mac, pc_netspeed, pc_name, "
                L"pc_status, pc_group_name, pc_group, pc_conn_time, pc_disconn_time, pc_balance, pc_bonus) "
                L"VALUES (?, ?, ?, ?, ?, ?, ?, 1, 'Default', 'Default', 0, 0, 0, 0)",
                CleanRecordText(ip), CleanRecordText(netmask), CleanRecordText(gateway), CleanRecordText(dns),
                CleanRecordText(mac), CleanRecordText(netSpeed), cleanName);
            // The new id is read back by name, because the address step below must spare this row.
            pcId = ExecuteScalar(L"SELECT pc_id FROM table_pc WHERE pc_name = ?", cleanName);
        } else {
            ExecuteBound(
                *this,
                L"UPDATE table_pc SET pc_ip = ?, pc_netmask = ?, pc_gateway = ?, pc_dns = ?, pc_mac = ?, "
                L"pc_netspeed = ?, pc_name = ? WHERE pc_id = ?",
                CleanRecordText(ip), CleanRecordText(netmask), CleanRecordText(gateway), CleanRecordText(dns),
                CleanRecordText(mac), CleanRecordText(netSpeed), cleanName, pcId);
        }
        // Requests find their PC by address: an older row that still holds this address (a
        // renamed PC, a swapped lease) must not catch them.
        ExecuteBound(*this, L"UPDATE table_pc SET pc_ip = '' WHERE pc_ip = ? AND pc_id <> ?",
                     CleanRecordText(ip), pcId);
        return 1;
    });
}

int CppSQLite3DB::PcDelete(int pcId)
{
    if (IsRemote()) {
        return RemoteChange(L"pcdelete", RemoteArguments().Int(pcId).Operator(), nullptr);
    }
    const auto lock = LockOperations();
    // The status test is part of the DELETE, so no session can begin between a check and the
    // removal. The result is 0 both for an unknown id and for a PC in another state, such as
    // status 2, a member session.
    return RunLocalOperation([&] { return ExecuteBound(*this, kDeleteIdlePc, pcId) > 0 ? 1 : 0; });
}

int CppSQLite3DB::PcGetListAll(std::vector<PcInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"pcgetlistall", RemoteArguments().Operator(), list, ParsePcInfo);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // Addresses are text, so one ending in .10 sorts before one ending in .2 on the same
        // network.
        CppSQLite3Statement select = CompileStatement(L"SELECT * FROM table_pc ORDER BY pc_ip");
        return LocalPcList(*this, select, list);
    });
}

// Works on a local database only: a remote one gives 0, as do an empty span, which has no first
// status to repeat, and a span of more than eight.
int CppSQLite3DB::PcGetListOutsideStatuses(std::span<const int> statuses, std::vector<PcInfo>& list)
{
    // Must equal the number of placeholders in the query, whose text is fixed.
    constexpr size_t kMaxStatuses = 8;
    if (IsRemote() || statuses.empty() || statuses.size() > kMaxStatuses) {
        return 0;
    }
    // Unused places repeat the first status.
    int bound[kMaxStatuses];
    // Statuses {2, 5} become 2, 5, 2, 2, 2, 2, 2, 2; the repeats do not change what NOT IN
    // excludes.
    for (size_t i = 0; i < kMaxStatuses; ++i) {
        bound[i] = statuses[i < statuses.size() ? i : 0];
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select =
            BoundStatement(*this, L"SELECT * FROM table_pc WHERE pc_status NOT IN (?, ?, ?, ?, ?, ?, ?, ?) ORDER BY pc_ip",
                           bound[0], bound[1], bound[2], bound[3], bound[4], bound[5], bound[6], bound[7]);
        return LocalPcList(*this, select, list);
    });
}

int CppSQLite3DB::PcGet(int pcId, PcInfo& pc)
{
    return GetOneRecord(*this, L"pcget", L"SELECT * FROM table_pc WHERE pc_id = ?", pcId, pc, ParsePcInfo,
                        PcRowReaderOf(*this));
}

int CppSQLite3DB::PcGetListByName(const std::wstring& name, PcInfo& pc)
{
    return GetOneRecord(*this, L"pcgetlistbyname",
                        L"SELECT * FROM table_pc WHERE pc_name = ? ORDER BY pc_id LIMIT 1", name, pc,
                        ParsePcInfo, PcRowReaderOf(*this));
}

int CppSQLite3DB::PcCount()
{
    const auto lock = LockOperations();
    return RunLocalOperation([&] { return ExecuteScalar(L"SELECT count(*) FROM table_pc"); });
}

// PcSaveSystemInfo clears an address from other rows when a PC reports it, so normally one PC
// matches; otherwise the lowest id is taken.
int CppSQLite3DB::PcGetListByIp(const std::wstring& ip, PcInfo& pc)
{
    return GetOneRecord(*this, L"pcgetlistbyip",
                        L"SELECT * FROM table_pc WHERE pc_ip = ? ORDER BY pc_id LIMIT 1", ip, pc, ParsePcInfo,
                        PcRowReaderOf(*this));
}

// The numbered placeholders let one pattern serve five columns with a single binding. An empty
// text with group "VIP" lists that whole group; when both are given, both must match.
int CppSQLite3DB::PcGetListBySearchAndType(const std::wstring& text, const std::wstring& group,
                                           std::vector<PcInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"pcgetlistbysearchandtype", RemoteArguments().Text(text).Text(group), list,
                             ParsePcInfo);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // An empty value switches its condition off; both stay bound either way.
        CppSQLite3Statement select = BoundStatement(
            *this,
            L"SELECT * FROM table_pc WHERE (?1 = '' OR pc_ip LIKE ?2 OR pc_name LIKE ?2 OR pc_group LIKE ?2 "
            L"OR "
            L"pc_login_account LIKE ?2 OR pc_comment LIKE ?2) AND (?3 = '' OR pc_group = ?3) ORDER BY pc_ip",
            text, ContainsPattern(text), group);
        return LocalPcList(*this, select, list);
    });
}

int CppSQLite3DB::PcUpdateGroup(int pcId, const std::wstring& group)
{
    if (IsRemote()) {
        return RemoteChange(L"pcupdategroup", RemoteArguments().Int(pcId).Text(group).Operator(), nullptr);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // An id that matches no row still counts as success.
        ExecuteBound(*this, L"UPDATE table_pc SET pc_group = ? WHERE pc_id = ?", CleanRecordText(group),
                     pcId);
        return 1;
    });
}

// Has no local branch: the answer comes from SendRemote, and a result other than 1 becomes -1.
int CppSQLite3DB::PcGetClientOnline(const std::wstring& ip)
{
    const RemoteReply reply = SendRemote(L"pcgetclientonline", RemoteArguments().Text(ip));
    return reply.result == 1 ? ReadIntField(reply.text) : -1;
}

// Has no remote branch, and returns 1 whether or not the id exists.
int CppSQLite3DB::PcUpdatePosition(int pcId, const std::wstring& position)
{
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        ExecuteBound(*this, L"UPDATE table_pc SET pc_position = ? WHERE pc_id = ?", CleanRecordText(position),
                     pcId);
        return 1;
    });
}

// Handles the database error itself instead of through RunLocalOperation, so that the caller gets
// -1 for a failed query. The lock is taken before the try block and is therefore still held while
// the error is reported.
int CppSQLite3DB::PcGetByLoginAccount(const std::wstring& account, PcInfo& pc)
{
    const auto lock = LockOperations();
    try {
        CppSQLite3Statement select = BoundStatement(
            *this, L"SELECT * FROM table_pc WHERE pc_login_account = ? ORDER BY pc_id LIMIT 1", account);
        return LocalPcRecord(*this, select, pc);
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        return -1;
    }
}
