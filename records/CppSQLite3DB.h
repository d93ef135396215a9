#pragma once
// One connection to an encrypted database, and the records store's operations on it. The
// billing service runs them on g_localDB; g_remoteDB is never opened and marks an operation
// that is to be sent to the billing service instead.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/CppSQLite3Exception.h"
#include "records/CppSQLite3Query.h"
#include "records/CppSQLite3Statement.h"
#include "records/SqlText.h"
#include "records/SqliteHandle.h"

class ReadConnectionPool;
struct RecordsSettings;

struct GroupInfo;
struct MemberInfo;
struct OrderInfo;
struct PcInfo;
struct PriceInfo;
struct ProductInfo;
struct ReportInfo;

class CppSQLite3DB {
public:
    // Statements wait this long for a lock held by another connection.
    explicit CppSQLite3DB(int busyTimeoutMs = 60000) : busyTimeoutMs_(busyTimeoutMs) {}
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    ~CppSQLite3DB();

    // Opens or creates the file, keyed with the records store's key and codec settings; an open
    // instance is closed first. A wrong key is noticed by the first statement (code 26).
    void Open(const std::wstring& path);
    // Statements and cursors still alive keep the connection until they are gone.
    bool Close();
    bool IsOpen() const;

    CppSQLite3Statement CompileStatement(SqlText sql);
    int Execute(SqlText sql);
    CppSQLite3Query ExecuteQuery(SqlText sql);
    int ExecuteScalar(SqlText sql);
    // The scalar query with its values bound to the parameters 1, 2, ... in order.
    template <typename... Values>
    int ExecuteScalar(SqlText sql, const Values&... values);
    bool TableExists(std::wstring_view table);
    // Copies this database, with what its write-ahead log holds, into a new single file with the
    // same key; true only for a finished copy. The copy appears under its name only once
    // finished. With the log, the copy is read on a connection of its own, so changes go on.
    [[nodiscard]] bool BackupTo(const std::wstring& path);

    // Switches the open file to the write-ahead log (its <file>-wal and <file>-shm beside it
    // while open) and lets ReadSnapshot read on read-only connections; false (logged) when the
    // file stays in its rollback-journal mode.
    bool EnableWriteAheadLog();
    [[nodiscard]] bool UsesWriteAheadLog() const;
    // Copies every change in the log into the database file and empties the log; true when
    // done or when there is no log. A read still running is waited for up to 2 s.
    bool Checkpoint();

    // Counts the changes committed on the writer, and each open and close, while the database
    // runs with its write-ahead log; none otherwise. A value read while the count stays the
    // same is still the committed one (see CommittedCache).
    [[nodiscard]] std::optional<uint64_t> ChangeStamp() const;
    // The count as it was when the reads made now on this thread began: at the start of this
    // thread's ReadSnapshot, else the count now.
    [[nodiscard]] std::optional<uint64_t> ReadStamp() const;

    // Opens <program folder>/Data/Vantrel.db; with checkSchema also brings the tables up to date
    // and adds the default rows. 1 when done, 0 (logged) when the file could not be opened with
    // the configured key, is damaged, or a database error stopped the work. An empty or
    // unreadable file is set aside (and the start refused) while backups exist. With failure
    // given, an open that failed is not logged: failure gets the one line that says why and
    // what to do.
    int InitDatabase(bool checkSchema, std::wstring* failure = nullptr);
    int SeedAdminMember();
    int SeedMemberGroups();
    int SeedDefaultPrice();
    int SeedProductGroups();
    int SeedConfigDefaults();
    int SeedDefaultPcGroup();

    // Shared settings in table_config (keys compared without regard to case).
    int ConfigUpdate(const std::wstring& key, const std::wstring& value);
    int ConfigGetByKey(const std::wstring& key, GroupInfo& entry);

    // The data operations. On g_remoteDB each sends itself to the billing service and reads
    // the reply: 1 done, 0 no console link (nothing sent), -1 "Connect server failed.",
    // -2 "Network send failed.", -3 refused (message = the service's text); a record the
    // service did not find comes back as result 1 with the record untouched. On any other
    // instance each runs its SQL: 1 done, 0 refused (message says why) or a database error
    // (its text, also on standard output); a getter of one record gives 0 when none is found.
    [[nodiscard]] bool IsRemote() const;
    // Held for the whole of each local data operation, so that one operation's reads and
    // writes are not interleaved with another's on the shared connection; not taken (and not
    // needed) inside a ReadSnapshot.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> LockOperations();

    // PCs. Registers or updates the PC by its name; 0 for an empty name.
    int PcSaveSystemInfo(const std::wstring& ip, const std::wstring& name, const std::wstring& netmask,
                         const std::wstring& gateway, const std::wstring& dns, const std::wstring& mac,
                         const std::wstring& netSpeed);
    // A PC in a session (status other than 0 and 1) is not deleted: its session is unbilled.
    int PcDelete(int pcId);
    int PcGetListAll(std::vector<PcInfo>& list);
    // Local only: the PCs whose status is none of the given ones (at most eight), by address.
    int PcGetListOutsideStatuses(std::span<const int> statuses, std::vector<PcInfo>& list);
    int PcGet(int pcId, PcInfo& pc);
    int PcGetListByName(const std::wstring& name, PcInfo& pc);
    // Local only: the number of PC rows.
    int PcCount();
    int PcGetListByIp(const std::wstring& ip, PcInfo& pc);
    int PcGetListBySearchAndType(const std::wstring& text, const std::wstring& group, std::vector<PcInfo>& list);
    int PcUpdateGroup(int pcId, const std::wstring& group);
    // Remote only: the service's open connections from that address, -1 on any failure.
    int PcGetClientOnline(const std::wstring& ip);
    int PcUpdatePosition(int pcId, const std::wstring& position);
    // 1 found, 0 none, -1 a database error (which must not read as a session found).
    int PcGetByLoginAccount(const std::wstring& account, PcInfo& pc);

    // PC groups.
    int PcGroupAddNew(const std::wstring& name, const std::wstring& desc, std::wstring& message);
    int PcGroupDelete(const std::wstring& name, std::wstring& message);
    int PcGroupUpdate(int groupId, const std::wstring& name, const std::wstring& desc, std::wstring& message);
    int PcGroupGetListAll(std::vector<GroupInfo>& list);
    int PcGroupGet(int groupId, GroupInfo& group);
    int PcGroupGetListByName(const std::wstring& name, GroupInfo& group);

    // Members. The photo file of an add or update is a bare file name in the Photos folder of
    // the program folder (on the console: any file of its own PC, sent as bytes).
    int MemberAddNew(const std::wstring& account, const std::wstring& password, int active,
                     const std::wstring& expiry, const std::wstring& lastName, const std::wstring& firstName,
                     const std::wstring& email, const std::wstring& phone, const std::wstring& idCard, float balance,
                     const std::wstring& group, const std::wstring& photoPath, std::wstring& message);
    int MemberDelete(int memberId, std::wstring& message);
    // The balance is not written: it changes only through MemberTopup, so that a charge made
    // since the console read the member is never undone.
    int MemberUpdate(int memberId, const std::wstring& account, int active, const std::wstring& expiry,
                     const std::wstring& lastName, const std::wstring& firstName, const std::wstring& email,
                     const std::wstring& phone, const std::wstring& idCard, float balance, const std::wstring& group,
                     const std::wstring& photoPath, std::wstring& message);
    int MemberGetListAll(std::vector<MemberInfo>& list);
    int MemberGet(int memberId, MemberInfo& member);
    int MemberGetListByName(const std::wstring& account, MemberInfo& member);
    int MemberGetListBySearch(const std::wstring& text, std::vector<MemberInfo>& list);
    int MemberGetListBySearchAndType(const std::wstring& text, const std::wstring& group,
                                     std::vector<MemberInfo>& list);
    int MemberChangePassword(const std::wstring& account, const std::wstring& oldPassword,
                             const std::wstring& newPassword, int force, std::wstring& message);
    int MemberCheckLogin(const std::wstring& account, const std::wstring& password, std::wstring& message);
    // Remote only: the photo's bytes (the console's photo control decodes them); 1 when any came.
    int MemberGetPhoto(int memberId, std::vector<uint8_t>& photo);
    int MemberGetPhotoData(int memberId, std::vector<uint8_t>& photo, std::wstring& message);
    int MemberUpdatePhoto(int memberId, const std::vector<uint8_t>& photo, std::wstring& message);
    // PCs on which the account is in a session; 0 also on a database error.
    int MemberGetStatus(const std::wstring& account);
    int MemberTopup(int memberId, float amount, std::wstring& message);

    // Member groups.
    int MemberGroupAddNew(const std::wstring& name, const std::wstring& desc, std::wstring& message);
    int MemberGroupDelete(const std::wstring& name, std::wstring& message);
    int MemberGroupUpdate(int groupId, const std::wstring& name, const std::wstring& desc, std::wstring& message);
    int MemberGroupGetListAll(std::vector<GroupInfo>& list);
    int MemberGroupGet(int groupId, GroupInfo& group);
    int MemberGroupGetListByName(const std::wstring& name, GroupInfo& group);

    // Prices. Position and dynamic texts are checked before they are stored.
    int PriceAddNew(const PriceInfo& price, std::wstring& message);
    int PriceDelete(const std::wstring& name, std::wstring& message);
    int PriceUpdate(const PriceInfo& price, std::wstring& message);
    int PriceGetListAll(std::vector<PriceInfo>& list);
    int PriceGet(int priceId, PriceInfo& price);
    int PriceGetListByName(const std::wstring& name, PriceInfo& price);
    int PriceGetListByPcGroup(const std::wstring& pcGroup, PriceInfo& price);
    int PriceGetListByMemberGroup(const std::wstring& memberGroup, PriceInfo& price);
    // The price of the pair, else the price "Default" (none when both groups are "Default").
    int PriceGetListByGroup(const std::wstring& pcGroup, const std::wstring& memberGroup, PriceInfo& price);

    // The event log. ReportAdd (service only) stores the row dated now, writes the log line and
    // hands the console line to the registered report line sink.
    int ReportAdd(const std::wstring& account, const std::wstring& pcName, const std::wstring& event, float money,
                  float balance, const std::wstring& description);
    // Deletes one row equal to the given one (money and balance to the cent).
    int ReportDelete(const ReportInfo& row);
    int ReportGetListAll(const std::wstring& from, const std::wstring& to, std::vector<ReportInfo>& list);
    // Types 0-3 search account, PC name, event, description; 4 the money events; others as 0.
    int ReportGetListByType(const std::wstring& text, int type, const std::wstring& from, const std::wstring& to,
                            std::vector<ReportInfo>& list);

    // Product groups.
    int ProductGroupAddNew(const std::wstring& name, const std::wstring& desc, std::wstring& message);
    int ProductGroupDelete(const std::wstring& name, std::wstring& message);
    int ProductGroupUpdate(int groupId, const std::wstring& name, const std::wstring& desc, std::wstring& message);
    int ProductGroupGetListAll(std::vector<GroupInfo>& list);
    int ProductGroupGet(int groupId, GroupInfo& group);
    int ProductGroupGetListByName(const std::wstring& name, GroupInfo& group);

    // Products. Stock changes are made by the database in one statement each, so that a sale
    // and a delivery at the same moment both count; counts below 1 are refused.
    int ProductAddNew(const ProductInfo& product, std::wstring& message);
    int ProductDelete(const std::wstring& name, std::wstring& message);
    int ProductUpdate(const ProductInfo& product, std::wstring& message);
    int ProductGetListAll(std::vector<ProductInfo>& list);
    int ProductGet(int productId, ProductInfo& product);
    int ProductGetListByName(const std::wstring& name, ProductInfo& product);
    int ProductGetListByGroup(const std::wstring& group, std::vector<ProductInfo>& list);
    int ProductGetListBySearch(const std::wstring& text, std::vector<ProductInfo>& list);
    // Adds the delivered count to the stored stock (current is what the console last read).
    int ProductDelivery(int productId, int current, int delivered, std::wstring& message);
    int ProductSell(const OrderInfo& order, std::wstring& message);

    // Order lines. OrderAdd (service only) adds to the line of the same product, PC and member.
    int OrderAdd(const std::wstring& name, int count, float price, const std::wstring& pc, const std::wstring& member,
                 float cost, std::wstring& message);
    int OrderDelete(int orderId, std::wstring& message);
    int OrderDeleteByPc(const std::wstring& pc, std::wstring& message);
    int OrderUpdate(const OrderInfo& order, std::wstring& message);
    int OrderGetListAll(std::vector<OrderInfo>& list);
    int OrderGet(int orderId, OrderInfo& order);
    int OrderGetListByPc(const std::wstring& pc, std::vector<OrderInfo>& list);

private:
    friend class ReadSnapshot;

    // The connection of this thread's ReadSnapshot on this database, else the writer.
    SqliteConnection Connection() const;
    SqliteConnection OpenConnection(const std::wstring& path, int flags) const;
    std::wstring Path() const;
    int BusyTimeoutMs(const RecordsSettings& settings) const;
    bool RunCheckpoint(SqlText pragma);
    std::shared_ptr<ReadConnectionPool> Readers() const;
    static OwnedStatement Prepare(sqlite3* db, SqlText sql);
    // The writer's hook after each commit to the log.
    static int OnLogCommit(void* database, sqlite3* db, const char* name, int frames);

    mutable std::mutex mutex_;
    std::recursive_mutex operationsMutex_;
    SqliteConnection db_;
    std::wstring path_;
    std::shared_ptr<ReadConnectionPool> readers_;
    std::atomic<uint64_t> changes_{0};
    int busyTimeoutMs_;
};

template <typename... Values>
int CppSQLite3DB::ExecuteScalar(SqlText sql, const Values&... values)
{
    CppSQLite3Statement statement = CompileStatement(sql);
    int index = 0;
    const auto bind = [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        ++index;
        if constexpr (std::is_integral_v<T>) {
            statement.BindInt(index, static_cast<int>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            statement.BindDouble(index, static_cast<double>(value));
        } else {
            statement.BindText(index, std::wstring_view(value));
        }
    };
    (bind(values), ...);
    return statement.ExecuteScalar();
}

extern CppSQLite3DB g_localDB;
extern CppSQLite3DB g_remoteDB;
