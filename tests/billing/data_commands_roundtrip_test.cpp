/*
 * Checks that a data operation gives the same result whether it runs on g_localDB directly or
 * through g_remoteDB, which hands it to the billing service over loopback. The operations sit in a
 * table of callables that take the database as a parameter, so one entry serves both sides. The
 * main test puts back the seeded database before each side runs, then compares message, records,
 * return codes and the rows left behind. The other tests go one way only, by g_remoteDB or by raw
 * commands, and check locks, concurrency, photos, refusals, report rows and session time.
 */
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "billing/support/LoopbackBilling.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/MemberInfo.h"
#include "records/MemberPhoto.h"
#include "records/PcInfo.h"
#include "records/support/DataTestDatabase.h"

namespace {

// The server database with the billing service and the console link on loopback.
class DataCommandsRoundTrip : public DataTestDatabase {
protected:
    // A copy of the same database for every case, seeded once.
    void Reset()
    {
        const std::filesystem::path seeded = folder_.Path() / "seeded.db";
        // The database is closed before its file is replaced, and closed again after seeding, so
        // that files are copied only while this connection is not using them.
        g_localDB.Close();
        if (!std::filesystem::exists(seeded)) {
            Seed();
            g_localDB.Close();
            std::filesystem::copy_file(folder_.DatabaseFile(), seeded);
        }
        // From the second call on this throws away what the previous case changed. Without
        // overwrite_existing, copy_file fails when the target exists, and here it does.
        std::filesystem::copy_file(seeded, folder_.DatabaseFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(g_localDB.InitDatabase(false), 1);
    }

    // The order of these inserts fixes the ids that the tests write as literals: PC 1 is PC01
    // (idle, in VIP), PC 2 is PC02 (bob's session), PC group 2 is VIP, member 2 is bob, member 3
    // is ann and member group 5 is Gold. The lower ids belong to rows a new database already has,
    // such as the admin as member 1. Insert new rows after these, or the literals point elsewhere.
    void Seed()
    {
        std::filesystem::remove(folder_.DatabaseFile());
        ASSERT_EQ(g_localDB.InitDatabase(true), 1);
        std::wstring message;
        ASSERT_EQ(g_localDB.PcGroupAddNew(L"VIP", L"Front", message), 1);
        ASSERT_EQ(g_localDB.MemberGroupAddNew(L"Gold", L"Regulars", message), 1);
        AddPc(L"PC01", L"10.0.0.1", 1, L"", L"VIP");
        AddPc(L"PC02", L"10.0.0.2", 2, L"bob");
        AddMember(L"bob", 5.0f, L"Member");
        AddMember(L"ann", 7.5f, L"Gold");
    }

    // Every row the operations can touch.
    static std::vector<std::wstring> State()
    {
        // The snapshot is read through g_localDB for both sides. It leaves out table_report, where
        // the service writes rows for remote changes, and takes a photo by its length only, so
        // photo bytes need their own test.
        std::vector<std::wstring> state;
        for (SqlText sql :
             {SqlText(L"SELECT * FROM table_pc ORDER BY pc_id"), SqlText(L"SELECT * FROM table_pc_group"),
              SqlText(
                  L"SELECT member_id, member_account, member_password, member_balance, member_group_name, "
                  L"member_last_name, member_is_active, length(member_photo) FROM table_member"),
              SqlText(L"SELECT * FROM table_member_group"), SqlText(L"SELECT * FROM table_price"),
              SqlText(L"SELECT * FROM table_config")}) {
            for (CppSQLite3Query rows = g_localDB.ExecuteQuery(sql); !rows.Eof(); rows.NextRow()) {
                std::wstring row;
                for (int i = 0; i < rows.NumFields(); ++i) {
                    // The bar after each field keeps neighbours apart: the fields 1 and 23 give
                    // "1|23|" while 12 and 3 give "12|3|". Without it both rows would read "123".
                    row += rows.FieldText(i) + L"|";
                }
                state.push_back(row);
            }
        }
        return state;
    }

    // Gives tests the raw command channel, for argument lists that g_remoteDB would not build
    // itself.
    CServiceAdmin& Admin() { return billing_.Admin(); }

    // As a member of the derived class it is constructed after the database fixture and destroyed
    // before it, so the service does not outlive the base it works on.
    LoopbackBilling billing_;
};

// Records are kept as formatted text, so PCs, members and groups can be compared by one piece of
// code. A part that a call does not supply stays empty on both sides and compares equal.
struct Outcome {
    int result = 0;
    std::wstring message;
    std::vector<std::wstring> records;
};

// Selects only which pair of return codes is expected. Messages, records and stored rows are
// compared for every kind.
enum class Kind {
    Change,   // local 1 or 0, remote 1 or -3
    Found,    // a getter that finds its record or list
    NotFound, // local 0, remote 1 with the record untouched
    Value,    // the same number both ways
};

// run is called several times and on different databases, so it must act on db alone and keep
// nothing between calls.
struct RoundTripCase {
    const char* name;
    Kind kind;
    std::function<Outcome(CppSQLite3DB& db)> run;
};

// The order of the list is kept, so two sides that return the same records in a different order do
// not match.
template <typename Record>
Outcome ListOutcome(int result, const std::vector<Record>& list, std::wstring (*format)(const Record&))
{
    Outcome outcome{result, L"", {}};
    for (const Record& record : list) {
        outcome.records.push_back(format(record));
    }
    return outcome;
}

// The record is formatted whatever the result is. For a missing id both sides therefore compare
// the record as it was before the call, which shows if either of them wrote to it.
template <typename Record>
Outcome RecordOutcome(int result, const Record& record, std::wstring (*format)(const Record&))
{
    return {result, L"", {format(record)}};
}

// Calls that have no message parameter pass an empty text here, so their message comparison holds
// trivially.
Outcome Change(int result, const std::wstring& message)
{
    return {result, message, {}};
}

// The call is pasted behind "db.", so its text must use the local names declared in the macro: m
// here, list in LIST and record in RECORD. Commas inside the call's own parentheses do not split
// the macro argument.
#define CHANGE(call)                                                                                         \
    [](CppSQLite3DB& db) {                                                                                   \
        std::wstring m;                                                                                      \
        const int r = db.call;                                                                               \
        return Change(r, m);                                                                                 \
    }
#define LIST(Type, format, call)                                                                             \
    [](CppSQLite3DB& db) {                                                                                   \
        std::vector<Type> list;                                                                              \
        const int r = db.call;                                                                               \
        return ListOutcome(r, list, format);                                                                 \
    }
// Creates a new record for each run, so a getter that leaves a field alone cannot show a value
// from an earlier run.
#define RECORD(Type, format, call)                                                                           \
    [](CppSQLite3DB& db) {                                                                                   \
        Type record;                                                                                         \
        const int r = db.call;                                                                               \
        return RecordOutcome(r, record, format);                                                             \
    }

// Ids and names refer to the rows made by Seed(), while 99, 50, "nobody" and "nokey" match
// nothing. Several names differ from the stored ones in case only, such as "vip", "BOB" and "ANN",
// to cover lookups that ignore case. Kind::Change holds accepted and refused changes alike,
// because the test works out the remote code from the local one.
const RoundTripCase kCases[] = {
    {"pcgetlistall", Kind::Found, LIST(PcInfo, FormatPcInfo, PcGetListAll(list))},
    {"pcget", Kind::Found, RECORD(PcInfo, FormatPcInfo, PcGet(1, record))},
    {"pcget missing", Kind::NotFound, RECORD(PcInfo, FormatPcInfo, PcGet(99, record))},
    {"pcgetlistbyname", Kind::Found, RECORD(PcInfo, FormatPcInfo, PcGetListByName(L"PC02", record))},
    {"pcgetlistbysearchandtype text", Kind::Found,
     LIST(PcInfo, FormatPcInfo, PcGetListBySearchAndType(L"10.0", L"", list))},
    {"pcgetlistbysearchandtype group", Kind::Found,
     LIST(PcInfo, FormatPcInfo, PcGetListBySearchAndType(L"", L"VIP", list))},
    {"pcdelete idle", Kind::Change, [](CppSQLite3DB& db) { return Change(db.PcDelete(1), L""); }},
    {"pcdelete in session", Kind::Change, [](CppSQLite3DB& db) { return Change(db.PcDelete(2), L""); }},
    {"pcupdategroup", Kind::Change,
     [](CppSQLite3DB& db) { return Change(db.PcUpdateGroup(1, L"Default"), L""); }},
    {"pcgroupaddnew", Kind::Change, CHANGE(PcGroupAddNew(L"Lounge", L"Back", m))},
    {"pcgroupaddnew existing", Kind::Change, CHANGE(PcGroupAddNew(L"vip", L"", m))},
    {"pcgroupdelete default", Kind::Change, CHANGE(PcGroupDelete(L"Default", m))},
    {"pcgroupdelete", Kind::Change, CHANGE(PcGroupDelete(L"VIP", m))},
    {"pcgroupupdate", Kind::Change, CHANGE(PcGroupUpdate(2, L"Hall", L"", m))},
    {"pcgroupupdate default", Kind::Change, CHANGE(PcGroupUpdate(1, L"Hall", L"", m))},
    {"pcgroupgetlistall", Kind::Found, LIST(GroupInfo, FormatGroupInfo, PcGroupGetListAll(list))},
    {"pcgroupget", Kind::Found, RECORD(GroupInfo, FormatGroupInfo, PcGroupGet(2, record))},
    {"pcgroupgetlistbyname", Kind::Found,
     RECORD(GroupInfo, FormatGroupInfo, PcGroupGetListByName(L"vip", record))},
    {"memberaddnew", Kind::Change,
     CHANGE(MemberAddNew(L"carl", L"pw", 1, L"3001/01/01", L"C", L"Carl", L"c@x", L"1", L"id", 12.25f,
                         L"Member", L"", m))},
    {"memberaddnew existing", Kind::Change,
     CHANGE(MemberAddNew(L"BOB", L"", 1, L"", L"", L"", L"", L"", L"", 0.0f, L"Member", L"", m))},
    {"memberdelete admin", Kind::Change, CHANGE(MemberDelete(1, m))},
    {"memberdelete in session", Kind::Change, CHANGE(MemberDelete(2, m))},
    {"memberdelete", Kind::Change, CHANGE(MemberDelete(3, m))},
    {"memberupdate", Kind::Change,
     CHANGE(MemberUpdate(3, L"annie", 0, L"2999/12/31", L"A", L"Ann", L"a@x", L"2", L"id2", 1.0f, L"Member",
                         L"", m))},
    {"memberupdate admin", Kind::Change,
     CHANGE(MemberUpdate(1, L"root", 1, L"", L"", L"", L"", L"", L"", 1.0f, L"Admin", L"", m))},
    {"membergetlistall", Kind::Found, LIST(MemberInfo, FormatMemberInfo, MemberGetListAll(list))},
    {"memberget", Kind::Found, RECORD(MemberInfo, FormatMemberInfo, MemberGet(2, record))},
    {"membergetlistbyname", Kind::Found,
     RECORD(MemberInfo, FormatMemberInfo, MemberGetListByName(L"ANN", record))},
    {"membergetlistbysearch", Kind::Found,
     LIST(MemberInfo, FormatMemberInfo, MemberGetListBySearch(L"an", list))},
    {"membergetlistbysearchandtype", Kind::Found,
     LIST(MemberInfo, FormatMemberInfo, MemberGetListBySearchAndType(L"", L"Gold", list))},
    {"memberchangepassword wrong", Kind::Change,
     CHANGE(MemberChangePassword(L"bob", L"wrong", L"new", 0, m))},
    {"memberchangepassword", Kind::Change, CHANGE(MemberChangePassword(L"bob", L"secret", L"new", 0, m))},
    {"memberchangepassword forced", Kind::Change, CHANGE(MemberChangePassword(L"nobody", L"", L"new", 1, m))},
    {"membertopup", Kind::Change, CHANGE(MemberTopup(2, 2.5f, m))},
    {"membertopup unknown", Kind::Change, CHANGE(MemberTopup(99, 2.5f, m))},
    {"membergetstatus", Kind::Value,
     [](CppSQLite3DB& db) { return Outcome{db.MemberGetStatus(L"bob"), L"", {}}; }},
    {"membergroupaddnew default", Kind::Change, CHANGE(MemberGroupAddNew(L"Default", L"", m))},
    {"membergroupdelete guest", Kind::Change, CHANGE(MemberGroupDelete(L"Guest", m))},
    {"membergroupdelete", Kind::Change, CHANGE(MemberGroupDelete(L"Gold", m))},
    {"membergroupupdate", Kind::Change, CHANGE(MemberGroupUpdate(5, L"Silver", L"Second", m))},
    {"membergroupupdate built-in", Kind::Change, CHANGE(MemberGroupUpdate(1, L"Boss", L"", m))},
    {"membergroupgetlistall", Kind::Found, LIST(GroupInfo, FormatGroupInfo, MemberGroupGetListAll(list))},
    {"membergroupget", Kind::Found, RECORD(GroupInfo, FormatGroupInfo, MemberGroupGet(5, record))},
    {"membergroupget missing", Kind::NotFound,
     RECORD(GroupInfo, FormatGroupInfo, MemberGroupGet(50, record))},
    {"configupdate", Kind::Change,
     [](CppSQLite3DB& db) { return Change(db.ConfigUpdate(L"timeendmin", L"15"), L""); }},
    {"configgetbykey", Kind::Found,
     RECORD(GroupInfo, FormatGroupInfo, ConfigGetByKey(L"hidegamedisk", record))},
    {"configgetbykey missing", Kind::NotFound,
     RECORD(GroupInfo, FormatGroupInfo, ConfigGetByKey(L"nokey", record))},
};

TEST_F(DataCommandsRoundTrip, LocalAndRemoteCallsGiveTheSameOutcome)
{
    for (const RoundTripCase& c : kCases) {
        Reset();
        const Outcome local = c.run(g_localDB);
        const std::vector<std::wstring> localState = State();
        // The remote call has to start from the same rows as the local one. Without this, adding
        // the group Lounge a second time would meet the row that the local run had just added.
        Reset();
        const Outcome remote = c.run(g_remoteDB);
        // Compared for getters too, so a read that changes a row on one side only is noticed.
        EXPECT_EQ(State(), localState) << c.name;
        EXPECT_EQ(remote.message, local.message) << c.name;
        EXPECT_EQ(remote.records, local.records) << c.name;
        switch (c.kind) {
        case Kind::Change:
            // Needed before the next check, which turns every local result other than 1 into -3. A
            // local error code would otherwise pass as an ordinary refusal.
            EXPECT_TRUE(local.result == 1 || local.result == 0) << c.name;
            // Deleting the idle PC 1 gives 1 on both sides. Deleting PC 2, which is in session,
            // gives 0 locally and -3 remotely.
            EXPECT_EQ(remote.result, local.result == 1 ? 1 : -3) << c.name;
            break;
        case Kind::Found:
            EXPECT_EQ(local.result, 1) << c.name;
            EXPECT_EQ(remote.result, 1) << c.name;
            break;
        case Kind::NotFound:
            EXPECT_EQ(local.result, 0) << c.name;
            // The remote code says only that the question was answered, so a caller has to look at
            // the record to learn that nothing was found.
            EXPECT_EQ(remote.result, 1) << c.name;
            break;
        case Kind::Value:
            EXPECT_EQ(remote.result, local.result) << c.name;
            break;
        }
    }
}

TEST_F(DataCommandsRoundTrip, ReadsAreAnsweredWhileTheWriterIsBusy)
{
    // One reset is enough, since only the getters of the table are run and they leave the rows as
    // they are.
    Reset();
    for (const RoundTripCase& c : kCases) {
        if (c.kind != Kind::Found && c.kind != Kind::NotFound)
            continue;
        // Worked out before the lock is taken, so the reference value does not depend on how the
        // lock treats its own thread.
        const Outcome local = c.run(g_localDB);
        // A change holds the writer's lock for as long as it runs; the reads do not wait for it.
        const auto writerBusy = g_localDB.LockOperations();
        // The read needs a thread of its own, because this one keeps the lock and has to limit its
        // wait. launch::async forces that thread; a deferred call would not start during wait_for
        // and would never be reported as ready.
        std::future<Outcome> remote = std::async(std::launch::async, [&c] { return c.run(g_remoteDB); });
        ASSERT_EQ(remote.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.name;
        // Return codes are not compared here, as they differ by design when nothing is found (0
        // locally, 1 remotely).
        EXPECT_EQ(remote.get().records, local.records) << c.name;
    }
}

TEST_F(DataCommandsRoundTrip, ConcurrentRemoteTopupsAllCount)
{
    Reset();
    // Both threads share g_remoteDB and the same member, so requests overlap on the link as well
    // as on the balance.
    const auto topUp = [] {
        for (int i = 0; i < 500; ++i) {
            std::wstring message;
            EXPECT_EQ(g_remoteDB.MemberTopup(2, 1.0f, message), 1) << message;
        }
    };
    std::thread first(topUp);
    std::thread second(topUp);
    first.join();
    second.join();
    MemberInfo member;
    ASSERT_EQ(g_localDB.MemberGet(2, member), 1);
    // Bob starts with 5.00 and gets 2 x 500 top-ups of 1.00, which makes 1005.00. If two top-ups
    // read the same old balance, one would be lost and the sum would be lower.
    EXPECT_FLOAT_EQ(member.balance, 1005.0f);
}

TEST_F(DataCommandsRoundTrip, PhotosTravelAsBytes)
{
    Reset();
    const std::filesystem::path photos = folder_.Path() / "Photos";
    std::filesystem::create_directories(photos);
    // The file must be in place before the member is added, because the call passes just its name.
    // The content has a zero byte and one above 0x7F, so handling it as plain text would damage
    // it.
    WriteBytes(photos / "carl.png", {0x89, 'P', 'N', 'G', 0, 1});
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberAddNew(L"carl", L"", 1, L"", L"", L"", L"", L"", L"", 0.0f, L"Member",
                                      L"carl.png", message),
              1)
        << message;
    // MemberAddNew does not return the new id, so it is looked up by account before the photo is
    // fetched.
    MemberInfo carl;
    ASSERT_EQ(g_localDB.MemberGetListByName(L"carl", carl), 1);
    std::vector<uint8_t> photo;
    ASSERT_EQ(g_remoteDB.MemberGetPhoto(carl.id, photo), 1);
    EXPECT_EQ(photo, (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0, 1}));

    ASSERT_EQ(g_remoteDB.MemberUpdatePhoto(2, {5, 6, 7}, message), 1) << message;
    ASSERT_EQ(g_remoteDB.MemberGetPhoto(2, photo), 1);
    // The same vector held six bytes before the call, so this also shows that MemberGetPhoto
    // replaces its content and does not append.
    EXPECT_EQ(photo, (std::vector<uint8_t>{5, 6, 7}));
    // Ann exists but has no photo, which gives 0. The next call names a member that does not
    // exist, which gives -3 and a message.
    EXPECT_EQ(g_remoteDB.MemberGetPhoto(3, photo), 0);
    EXPECT_EQ(g_remoteDB.MemberUpdatePhoto(99, {1}, message), -3);
    EXPECT_EQ(message, L"Getting account information has failed.");
}

// The console never sends a path; a peer that does is refused and no file is read.
TEST_F(DataCommandsRoundTrip, PhotoPathsOutsideThePhotoFolderAreRefused)
{
    Reset();
    // The file really exists, so the refusals below cannot come from a failed open.
    WriteBytes(folder_.Path() / "secret.db", {1, 2, 3});
    const std::vector<std::wstring> before = State();
    for (const std::wstring& path :
         {(folder_.Path() / "secret.db").wstring(), std::wstring(L"../secret.db")}) {
        std::wstring reply;
        // The fields are separated by tabs and follow the parameter order of MemberAddNew, with
        // six empty ones between the active flag and the balance. The operator's name comes last,
        // after the photo field.
        EXPECT_EQ(Admin().SendCommand(L"memberaddnew",
                                      L"eve\t\t1\t\t\t\t\t\t\t0\tMember\t" + path + L"\tboss", reply),
                  -3);
        EXPECT_EQ(reply, kPhotoNameRefused);
        // Has the same layout, except that the member id comes first and there is no password
        // field. Member 2 exists, so the photo field is what gets the command refused.
        EXPECT_EQ(Admin().SendCommand(L"memberupdate",
                                      L"2\tbob\t1\t\t\t\t\t\t\t0\tMember\t" + path + L"\tboss", reply),
                  -3);
        EXPECT_EQ(reply, kPhotoNameRefused);
    }
    // The snapshot includes the photo length, so it covers both the member that must not appear
    // and bob's unchanged photo.
    EXPECT_EQ(State(), before);
}

TEST_F(DataCommandsRoundTrip, ServiceRefusesWhatItCannotCarryOut)
{
    Reset();
    const struct {
        const wchar_t* command;
        const wchar_t* arguments;
        const wchar_t* reply;
    } cases[] = {
        {L"pcupdategroup", L"2\tDefault\tboss", L"Status error."},
        {L"pcupdategroup", L"99\tDefault\tboss", L"Getting client information has failed."},
        {L"pcdelete", L"2\tboss", L"Status error."},
        {L"memberaddnew", L"eve\tpw\t1", L"Invalid parameter."},
    };
    const std::vector<std::wstring> before = State();
    for (const auto& c : cases) {
        std::wstring reply;
        EXPECT_EQ(Admin().SendCommand(c.command, c.arguments, reply), -3) << c.command;
        EXPECT_EQ(reply, c.reply) << c.command;
    }
    EXPECT_EQ(State(), before);
    std::wstring reply;
    // Deleting a PC that does not exist counts as done and returns 1, whereas moving one to
    // another group is refused.
    ASSERT_EQ(Admin().SendCommand(L"pcdelete", L"99\tboss", reply), 1);
    EXPECT_EQ(g_remoteDB.PcGetClientOnline(L"10.9.9.9"), 0);
}

TEST_F(DataCommandsRoundTrip, ChangesAreReportedWithTheOperator)
{
    // An empty list means that the call must leave no report row at all. The results of the calls
    // are ignored here; only the rows count.
    const struct {
        const char* what;
        std::function<void()> call;
        std::vector<std::wstring> rows; // event|account|pc|description
    } cases[] = {
        {"pcdelete", [] { g_remoteDB.PcDelete(1); }, {L"PCDELETE||PC01|By Vantrel Admin[boss]"}},
        {"pcdelete of a missing PC", [] { g_remoteDB.PcDelete(99); }, {}},
        {"pcupdategroup",
         [] { g_remoteDB.PcUpdateGroup(1, L"Default"); },
         {L"PCUPDATEGROUP||PC01|From VIP to Default. By Vantrel Admin[boss]"}},
        {"pcupdategroup refused", [] { g_remoteDB.PcUpdateGroup(2, L"Default"); }, {}},
        {"pcgroupaddnew, also when refused",
         [] {
             std::wstring m;
             // The name is taken, so the group is not added, yet the attempt is reported. A
             // refused group change of a PC, just above, leaves no row.
             g_remoteDB.PcGroupAddNew(L"vip", L"again", m);
         },
         {L"PCGROUPADD|||Name vip. Description again. By Vantrel Admin[boss]"}},
        {"pcgroupdelete with the stored name",
         [] {
             std::wstring m;
             // The call says "vip" but the row must say "VIP", so the name has to come from the
             // stored group and not from the request.
             g_remoteDB.PcGroupDelete(L"vip", m);
         },
         {L"PCGROUPDELETE|||Name VIP. By Vantrel Admin[boss]"}},
        {"membergroupupdate",
         [] {
             std::wstring m;
             // The new name differs from "Gold" in case only and is not listed as a change, so the
             // row holds just the description.
             g_remoteDB.MemberGroupUpdate(5, L"GOLD", L"Best", m);
         },
         {L"MEMBERGROUPUPDATE|||Description From Regulars to Best. By Vantrel Admin[boss]"}},
        {"memberaddnew without the password",
         [] {
             std::wstring m;
             g_remoteDB.MemberAddNew(L"carl", L"hidden-pw", 1, L"3001/01/01", L"C", L"Carl", L"c@x", L"1",
                                     L"id", 2.5f, L"Member", L"", m);
         },
         {L"MEMBERADD|carl||Account carl. Active 1. Expire Time 3001/01/01. Last Name C. First Name Carl. "
          L"Email c@x. "
          L"Phone 1. ID Card id. Balance 2.50. Type Member. By Vantrel Admin[boss]"}},
        {"memberupdate of the phone only",
         [] {
             std::wstring m;
             // Apart from the phone, the values repeat what bob already has. The row must name the
             // changed field alone, with its old and new value.
             g_remoteDB.MemberUpdate(2, L"bob", 1, L"3001/01/01", L"Last", L"First", L"a@b.c", L"777",
                                     L"ID-1", 5.0f, L"Member", L"", m);
         },
         {L"MEMBERUPDATE|bob||Phone From 555 to 777. By Vantrel Admin[boss]"}},
        {"memberdelete",
         [] {
             std::wstring m;
             g_remoteDB.MemberDelete(3, m);
         },
         {L"MEMBERDELETE|ann||By Vantrel Admin[boss]"}},
        {"memberchangepassword writes none",
         [] {
             std::wstring m;
             g_remoteDB.MemberChangePassword(L"bob", L"secret", L"new", 0, m);
         },
         {}},
        {"configupdate",
         [] { g_remoteDB.ConfigUpdate(L"TimeEndMin", L"15"); },
         {L"CONFIGUPDATE|||Key TimeEndMin. Value 15. By Vantrel Admin[boss]"}},
    };
    for (const auto& c : cases) {
        // Also empties table_report, which is part of the copied file. The query below has no
        // filter and relies on that.
        Reset();
        c.call();
        // Joining the columns keeps empty ones visible: a row without an account reads
        // "PCDELETE||PC01|...".
        EXPECT_EQ(Column(L"SELECT report_event || '|' || report_account || '|' || report_pc_name || '|' || "
                         L"report_description FROM table_report"),
                  c.rows)
            << c.what;
    }
}

// The default price costs 0.75 an hour at every hour of the week.
TEST_F(DataCommandsRoundTrip, TopupLengthensTheMemberSessionByTheTariff)
{
    Reset();
    // Puts bob's PC ten minutes into a session with fifty minutes left, so the top-ups meet a
    // running session.
    ExecuteBound(g_localDB, L"UPDATE table_pc SET pc_conn_time = ?, pc_disconn_time = ? WHERE pc_id = 2",
                 std::time(nullptr) - 600, std::time(nullptr) + 3000);
    PcInfo before;
    ASSERT_EQ(g_localDB.PcGet(2, before), 1);
    std::wstring message;
    ASSERT_EQ(g_remoteDB.MemberTopup(2, 1.5f, message), 1) << message;
    ASSERT_EQ(g_remoteDB.MemberTopup(2, -1.0f, message), 1) << message;
    PcInfo after;
    ASSERT_EQ(g_localDB.PcGet(2, after), 1);
    // The 1.50 buys 1.50 / 0.75 = 2 hours, which is 7200 seconds. Taking 1.00 off again does not
    // shorten the session, or the difference would be 40 minutes.
    EXPECT_EQ(after.disconnTime - before.disconnTime, 120 * 60);
    // The balance follows both amounts: 5.00 + 1.50 - 1.00 = 5.50.
    EXPECT_FLOAT_EQ(after.balance, 5.5f);
}

} // namespace
