// The data operations on table_member.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <tuple>

#include "framework/Md5.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/MemberGroups.h"
#include "records/MemberInfo.h"
#include "records/MemberPhoto.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"
#include "records/RemoteChannel.h"
#include "records/TopupMinutes.h"

namespace {

// MemberDelete and MemberUpdate protect this account by its name, in any letter case, not by its
// group: other members of the Admin group can be deleted and changed.
constexpr const wchar_t* kAdminAccount = L"ADMIN";
constexpr const wchar_t* kAccountExists = L"The desired user name exists already!";
constexpr const wchar_t* kInvalidMemberId = L"Member ID is invalid.";
constexpr const wchar_t* kNoSuchAccount = L"The account does not exist.";
constexpr SqlText kAccountById = L"SELECT member_account FROM table_member WHERE member_id = ?";

// Atomic so that it can be set while another thread runs a top-up. While it is null, MemberTopup
// changes the balance but extends no session.
std::atomic<TopupMinutesFunction> g_topupMinutes{nullptr};

// The columns of the member row reader: never the photo, which can be large.
#define MEMBER_COLUMNS                                                                                       \
    L"member_id, member_account, member_password, member_balance, member_group_name, member_expire_time, "   \
    L"member_first_name, member_last_name, member_email, member_phone, member_id_card, member_is_active"

// Fields are read by column name, so their order in MEMBER_COLUMNS is free, but a column read here
// must also be listed there. The password digest is loaded too because MemberCheckLogin compares
// it.
void ReadMemberRow(const CppSQLite3Query& row, MemberInfo& member)
{
    member.id = row.GetIntField(L"member_id");
    member.account = row.GetStringField(L"member_account");
    member.password = row.GetStringField(L"member_password");
    member.balance = static_cast<float>(row.GetFloatField(L"member_balance", 0.0));
    member.group = row.GetStringField(L"member_group_name");
    member.expireTime = row.GetStringField(L"member_expire_time");
    member.firstName = row.GetStringField(L"member_first_name");
    member.lastName = row.GetStringField(L"member_last_name");
    member.email = row.GetStringField(L"member_email");
    member.phone = row.GetStringField(L"member_phone");
    member.idCard = row.GetStringField(L"member_id_card");
    member.active = row.GetIntField(L"member_is_active");
}

// A search that matches no row is still a success and returns 1; 0 is left for the database errors
// that RunLocalOperation catches around this call.
int LocalMemberList(CppSQLite3Statement& statement, std::vector<MemberInfo>& list)
{
    ReadRows(statement, list, ReadMemberRow);
    return 1;
}

// A Cashier operator is not shown the staff accounts.
int FilterForOperator(int result, std::vector<MemberInfo>& list)
{
    // Without a channel the list stays whole. The filter is applied to lists that came from the
    // service, and the service's result is passed on even when the filter leaves the list empty.
    const RemoteChannel* channel = GetRemoteChannel();
    if (channel && IsCashierGroup(channel->OperatorGroup())) {
        std::erase_if(list, [](const MemberInfo& member) { return IsStaffGroup(member.group); });
    }
    return result;
}

// The inner call fills the list before FilterForOperator's body runs, because arguments are
// evaluated first; the filter therefore works on the received rows.
int RemoteMemberList(const wchar_t* word, const RemoteArguments& arguments, std::vector<MemberInfo>& list)
{
    return FilterForOperator(RemoteGetList(word, arguments, list, ParseMemberInfo), list);
}

// "%d/%d/%d": a year, a month of 1 to 12 and a day of that month; false for anything else.
bool ReadExpiryDate(const std::wstring& text, std::tm& date)
{
    // Each round takes the text up to the next slash. "3001/01/01" gives "3001" from position 0,
    // "01" from 5 and "01" from 8, where no slash follows and the field runs to the end of the
    // text.
    std::vector<int> parts;
    size_t start = 0;
    for (int piece = 0; piece < 3; ++piece) {
        // Without a further slash, find returns npos, which min turns into the text's length. As a
        // round that ends there either fails or is the last, start never passes the length and
        // substr cannot throw.
        const size_t end = std::min(text.find(L'/', start), text.size());
        const std::wstring_view field = std::wstring_view(text).substr(start, end - start);
        const size_t digit = field.find_first_not_of(L" ");
        // The first character that is not a space must be a digit or a sign. This refuses empty
        // fields, such as the middle one of "2024//5", and words, before ReadIntField has to make
        // a number of them.
        if (digit == std::wstring_view::npos || !((field[digit] >= L'0' && field[digit] <= L'9') ||
                                                  field[digit] == L'-' || field[digit] == L'+')) {
            return false;
        }
        parts.push_back(ReadIntField(field));
        // The text ran out before the third field: "2024/05" stops here in the second round.
        if (end == text.size() && piece < 2) {
            return false;
        }
        start = end + 1;
    }
    const int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    // The month has to be checked before it is used as an index below; month 0 or 13 would read
    // outside kDays.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gets its extra day only in a leap year: 2024 and 2000 allow day 29, while 1900,
    // divisible by 100 but not by 400, stops at 28.
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
        return false;
    }
    // Clearing the structure sets the time of day to midnight. Years count from 1900 and months
    // from 0, so 3001/01/01 becomes year 1101, month 0, day 1. The value -1 lets mktime work out
    // whether daylight saving time applies on that date.
    date = {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_isdst = -1;
    return true;
}

// Expired from local midnight at the start of the day; a text that is no date never expires.
bool HasExpired(const std::wstring& expiry, std::time_t now)
{
    std::tm date;
    if (!ReadExpiryDate(expiry, date)) {
        return false;
    }
    // mktime returns -1 for a date it cannot represent. Without the test for it, such a far date
    // would lie before the present and count as expired. An expiry of 2024/05/01 last admits the
    // member on April 30.
    const std::time_t midnight = std::mktime(&date);
    return midnight != static_cast<std::time_t>(-1) && now >= midnight;
}

// The member's photo as the billing service reads it: empty, read, or refused (message set).
bool ServicePhoto(const std::wstring& photoPath, std::vector<uint8_t>& photo, std::wstring& message)
{
    // Only a refused file stops the caller. In the other cases the operation goes on, and an empty
    // photo means that there is no picture to store.
    if (ReadServicePhoto(photoPath, photo) == PhotoFile::Refused) {
        message = kPhotoNameRefused;
        return false;
    }
    return true;
}

// The fields that memberaddnew and memberupdate share, from the active flag to the id card.
void AppendMemberDetails(RemoteArguments& arguments, int active, const std::wstring& expiry,
                         const std::wstring& lastName, const std::wstring& firstName,
                         const std::wstring& email, const std::wstring& phone, const std::wstring& idCard)
{
    // The order of the calls is the order of the fields in the request, with the last name before
    // the first name. Both callers put the account before these fields and the balance and group
    // after them.
    arguments.Int(active).Text(expiry).Text(lastName).Text(firstName).Text(email).Text(phone).Text(idCard);
}

// The console uploads the photo file of its own PC after the member was stored.
void UploadConsolePhoto(int memberId, const std::wstring& photoPath)
{
    // The member is already stored when this runs, so a failed upload changes neither the caller's
    // result nor its message; the upload's own message goes to a local string and is dropped. An
    // id of 0 or less uploads nothing.
    std::vector<uint8_t> photo;
    if (memberId > 0 && ReadConsolePhoto(photoPath, photo) == 1) {
        std::wstring ignored;
        (void)g_remoteDB.MemberUpdatePhoto(memberId, photo, ignored);
    }
}

} // namespace

void SetTopupMinutesFunction(TopupMinutesFunction function)
{
    // The release store pairs with the acquire load in MemberTopup, so that whatever was set up
    // before this call is visible to the thread that calls the function. Passing null switches the
    // session extension off again.
    g_topupMinutes.store(function, std::memory_order_release);
}

int CppSQLite3DB::MemberAddNew(const std::wstring& account, const std::wstring& password, int active,
                               const std::wstring& expiry, const std::wstring& lastName,
                               const std::wstring& firstName, const std::wstring& email,
                               const std::wstring& phone, const std::wstring& idCard, float balance,
                               const std::wstring& group, const std::wstring& photoPath,
                               std::wstring& message)
{
    if (IsRemote()) {
        // The service reads no path from the wire: the photo follows as bytes.
        RemoteArguments arguments;
        // The fields are placed by the order of these calls. The empty text after the group stands
        // where the photo path would be, so it has to stay even though no path is sent.
        arguments.Text(account).Text(password);
        AppendMemberDetails(arguments, active, expiry, lastName, firstName, email, phone, idCard);
        arguments.Fraction(balance).Text(group).Text(L"").Operator();
        const int result = RemoteChange(L"memberaddnew", arguments, &message);
        // The result of the change carries no member id, so the new member is looked up by account
        // to learn where the photo belongs. If that lookup fails, the member stays stored without
        // a photo and the result is still 1.
        if (result == 1 && !photoPath.empty()) {
            MemberInfo added;
            if (MemberGetListByName(account, added) == 1) {
                UploadConsolePhoto(added.id, photoPath);
            }
        }
        return result;
    }
    // The lock is held until the function returns, so no other operation that takes it can add the
    // same account between the count and the insert.
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // Cleaned before the count, so that the test for a duplicate compares the very text that
        // will be stored.
        const std::wstring cleanAccount = CleanRecordText(account);
        if (ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = ?", cleanAccount) > 0) {
            message = kAccountExists;
            return 0;
        }
        // The photo is read before anything is written, so a refused file leaves no half-finished
        // member behind.
        std::vector<uint8_t> photo;
        if (!ServicePhoto(photoPath, photo, message)) {
            return 0;
        }
        // Staff accounts are never charged; their balance only has to be above 0.
        const float stored = IsStaffGroup(group) ? 1.0f : balance;
        // The range test sees the value that will be stored: for a Cashier entered with balance 0
        // that is 1, for a Guest it is the balance as given.
        if (!IsBalanceInRange(stored)) {
            message = kBalanceRangeMessage;
            return 0;
        }
        CppSQLite3Statement insert = BoundStatement(
            *this,
            L"INSERT INTO table_member (member_account, member_password, member_balance, member_group_name, "
            L"member_first_name, member_last_name, member_email, member_phone, member_id_card, "
            L"member_expire_time, "
            L"member_is_logined, member_is_active, member_points, member_photo) "
            L"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?)",
            cleanAccount, GetMd5Text(L""), stored, CleanRecordText(group), CleanRecordText(firstName),
            CleanRecordText(lastName), CleanRecordText(email), CleanRecordText(phone),
            CleanRecordText(idCard), CleanRecordText(expiry), active);
        // The photo is placeholder 12: ten values come first, the active flag is the eleventh, and
        // the two literal zeros are not counted. A new placeholder before it would shift this
        // number. Left unbound, the column becomes NULL.
        if (!photo.empty()) {
            insert.BindBlob(12, photo.data(), static_cast<int>(photo.size()));
        }
        insert.Execute();
        message = L"A new member was added successfully!";
        return 1;
    });
}

// The checks run from an unknown id over the administrator to an account in use at a PC, and the
// first that fails sets the message and leaves the row in place.
int CppSQLite3DB::MemberDelete(int memberId, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"memberdelete", RemoteArguments().Int(memberId).Operator(), &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        const std::optional<std::wstring> stored = ReadFirstText(*this, kAccountById, L"member_account", memberId);
        if (!stored) {
            message = L"Get member info failed!";
            return 0;
        }
        const std::wstring& account = *stored;
        if (platform::EqualsAsciiNoCase(account, kAdminAccount)) {
            message = L"You cannot delete the administrator account!";
            return 0;
        }
        // PC rows name the member by account, so deleting one that is still logged in would leave
        // a PC pointing at no member. One row is enough to refuse, and its name goes into the
        // message.
        CppSQLite3Statement pcs = BoundStatement(
            *this, L"SELECT pc_name FROM table_pc WHERE pc_login_account = ? ORDER BY pc_id LIMIT 1",
            account);
        const CppSQLite3Query pc = pcs.ExecuteQuery();
        if (!pc.Eof()) {
            message = platform::Format(L"This account is being been used at PC[%s], you cannot delete it.",
                                       pc.GetStringField(L"pc_name"));
            return 0;
        }
        ExecuteBound(*this, L"DELETE FROM table_member WHERE member_id = ?", memberId);
        message = L"The member was deleted successfully!";
        return 1;
    });
}

int CppSQLite3DB::MemberUpdate(int memberId, const std::wstring& account, int active,
                               const std::wstring& expiry, const std::wstring& lastName,
                               const std::wstring& firstName, const std::wstring& email,
                               const std::wstring& phone, const std::wstring& idCard, float balance,
                               const std::wstring& group, const std::wstring& photoPath,
                               std::wstring& message)
{
    if (IsRemote()) {
        RemoteArguments arguments;
        arguments.Int(memberId).Text(account);
        AppendMemberDetails(arguments, active, expiry, lastName, firstName, email, phone, idCard);
        arguments.Money(balance).Text(group).Text(L"").Operator();
        const int result = RemoteChange(L"memberupdate", arguments, &message);
        if (result == 1) {
            // The id is known here, so the photo needs no lookup as it does in MemberAddNew.
            UploadConsolePhoto(memberId, photoPath);
        }
        return result;
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        const std::optional<std::wstring> stored = ReadFirstText(*this, kAccountById, L"member_account", memberId);
        if (!stored) {
            message = kInvalidMemberId;
            return 0;
        }
        // The old name is kept for the last statement, which finds the PC rows by it after the
        // member row already carries the new one.
        const std::wstring& oldAccount = *stored;
        if (platform::EqualsAsciiNoCase(oldAccount, kAdminAccount)) {
            message = L"You cannot change administrator's account.";
            return 0;
        }
        const std::wstring newAccount = CleanRecordText(account);
        // The member's own row is left out of the count; otherwise saving member 7 under an
        // unchanged account would be refused as a duplicate.
        if (ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = ? AND member_id <> ?",
                          newAccount, memberId) > 0) {
            message = kAccountExists;
            return 0;
        }
        std::vector<uint8_t> photo;
        if (!ServicePhoto(photoPath, photo, message)) {
            return 0;
        }
        ExecuteBound(
            *this,
            L"UPDATE table_member SET member_account = ?, member_group_name = ?, member_first_name = ?, "
            L"member_last_name = ?, member_email = ?, member_phone = ?, member_id_card = ?, "
            L"member_expire_time = ?, member_is_active = ? WHERE member_id = ?",
            newAccount, CleanRecordText(group), CleanRecordText(firstName), CleanRecordText(lastName),
            CleanRecordText(email), CleanRecordText(phone), CleanRecordText(idCard), CleanRecordText(expiry),
            active, memberId);
        // The photo has a statement of its own, so that an update without a photo keeps the
        // picture already stored.
        if (!photo.empty()) {
            CppSQLite3Statement update =
                BoundStatement(*this, L"UPDATE table_member SET member_photo = ? WHERE member_id = ?");
            update.BindBlob(1, photo.data(), static_cast<int>(photo.size()));
            update.BindInt(2, memberId);
            update.Execute();
        }
        // PC rows follow the rename. If "bob" became "rob" in the member table alone,
        // MemberGetStatus would find no session for rob, and MemberDelete would no longer see that
        // the account is in use.
        ExecuteBound(*this, L"UPDATE table_pc SET pc_login_account = ? WHERE pc_login_account = ?",
                     newAccount, oldAccount);
        message = L"The member information was updated successfully.";
        return 1;
    });
}

int CppSQLite3DB::MemberGetListAll(std::vector<MemberInfo>& list)
{
    if (IsRemote()) {
        return RemoteMemberList(L"membergetlistall", RemoteArguments().Operator(), list);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = CompileStatement(
            L"SELECT " MEMBER_COLUMNS L" FROM table_member ORDER BY member_group_name, member_account");
        return LocalMemberList(select, list);
    });
}

// GetOneRecord takes what both ways of reading need, the request word and line parser as well as
// the statement and row reader, so there is no IsRemote branch here.
int CppSQLite3DB::MemberGet(int memberId, MemberInfo& member)
{
    return GetOneRecord(*this, L"memberget",
                        L"SELECT " MEMBER_COLUMNS L" FROM table_member WHERE member_id = ?", memberId, member,
                        ParseMemberInfo, ReadMemberRow);
}

int CppSQLite3DB::MemberGetListByName(const std::wstring& account, MemberInfo& member)
{
    return GetOneRecord(
        *this, L"membergetlistbyname",
        L"SELECT " MEMBER_COLUMNS L" FROM table_member WHERE member_account = ? ORDER BY member_id LIMIT 1",
        account, member, ParseMemberInfo, ReadMemberRow);
}

int CppSQLite3DB::MemberGetListBySearch(const std::wstring& text, std::vector<MemberInfo>& list)
{
    if (IsRemote()) {
        return RemoteMemberList(L"membergetlistbysearch", RemoteArguments().Text(text), list);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // The numbered placeholder ?1 lets one bound pattern serve all seven columns. With plain
        // question marks the pattern would have to be bound seven times.
        CppSQLite3Statement select =
            BoundStatement(*this,
                           L"SELECT"
                           L" " MEMBER_COLUMNS L" FROM table_member WHERE member_account LIKE ?1 OR "
                                               L"member_group_name LIKE ?1 OR "
                           L"member_last_name LIKE ?1 OR member_first_name LIKE ?1 OR member_email LIKE ?1 "
                           L"OR member_phone LIKE ?1 "
                           L"OR member_id_card LIKE ?1 ORDER BY member_group_name, member_account",
                           ContainsPattern(text));
        return LocalMemberList(select, list);
    });
}

int CppSQLite3DB::MemberGetListBySearchAndType(const std::wstring& text, const std::wstring& group,
                                               std::vector<MemberInfo>& list)
{
    if (IsRemote()) {
        return RemoteMemberList(L"membergetlistbysearchandtype", RemoteArguments().Text(text).Text(group),
                                list);
    }
    // ?1 is the raw text, used only to see whether it is empty, ?2 the pattern made from it, and
    // ?3 the group, compared as a whole. An empty text with group "VIP" lists all VIP members;
    // "ann" with an empty group searches every group.
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // An empty value switches its condition off; both stay bound either way.
        CppSQLite3Statement select = BoundStatement(
            *this,
            L"SELECT " MEMBER_COLUMNS L" FROM table_member WHERE (?1 = '' OR member_account LIKE ?2 OR "
                                      L"member_last_name LIKE ?2 OR "
            L"member_first_name LIKE ?2 OR member_email LIKE ?2 OR member_phone LIKE ?2 OR member_id_card "
            L"LIKE ?2) "
            L"AND (?3 = '' OR member_group_name = ?3) ORDER BY member_group_name, member_account",
            text, ContainsPattern(text), group);
        return LocalMemberList(select, list);
    });
}

int CppSQLite3DB::MemberChangePassword(const std::wstring& account, const std::wstring& oldPassword,
                                       const std::wstring& newPassword, int force, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(
            L"memberchangepassword",
            RemoteArguments().Text(account).Text(oldPassword).Text(newPassword).Int(force).Operator(),
            &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // With force 0 the old password must match, and an unknown account gets the same message
        // as a wrong password because the count is 0 in both cases. NOCASE accepts a stored digest
        // in capital letters.
        if (force == 0) {
            if (ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = ? AND "
                              L"member_password = ? COLLATE NOCASE",
                              account, GetMd5Text(oldPassword)) == 0) {
                message = L"Old password does not match.";
                return 0;
            }
        } else if (ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = ?", account) ==
                   0) {
            // Without this check the update below would match no row for an unknown account and
            // still report success.
            message = kNoSuchAccount;
            return 0;
        }
        ExecuteBound(*this, L"UPDATE table_member SET member_password = ? WHERE member_account = ?",
                     GetMd5Text(newPassword), account);
        message = L"The password was changed successfully.";
        return 1;
    });
}

int CppSQLite3DB::MemberCheckLogin(const std::wstring& account, const std::wstring& password,
                                   std::wstring& message)
{
    // There is no remote branch: the login is checked on this object's own database. The checks
    // run in a fixed order and the first failure sets the message, so inactive, expired or unpaid
    // accounts are reported only after the right password was given.
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        MemberInfo member;
        CppSQLite3Statement select = BoundStatement(
            *this,
            L"SELECT"
            L" " MEMBER_COLUMNS L" FROM table_member WHERE member_account = ? ORDER BY member_id LIMIT 1",
            account);
        if (ReadFirstRow(select, member, ReadMemberRow) == 0) {
            message = kNoSuchAccount;
            return 0;
        }
        // This has to come before the comparison below; otherwise an empty entry would match the
        // digest of an empty password and log the member in.
        if (platform::EqualsAsciiNoCase(member.password, GetMd5Text(L""))) {
            message = L"Password is empty.";
            return 0;
        }
        if (!platform::EqualsAsciiNoCase(member.password, GetMd5Text(password))) {
            message = L"Invalid password.";
            return 0;
        }
        if (member.active == 0) {
            message = L"The account you entered is not active.";
            return 0;
        }
        if (HasExpired(member.expireTime, std::time(nullptr))) {
            message = L"The account has expired.";
            return 0;
        }
        // A balance of exactly 0 is refused too. Staff pass because MemberAddNew stores 1 for
        // them.
        if (member.balance <= 0.0f) {
            message = L"Your account has insufficient balance.";
            return 0;
        }
        return 1;
    });
}

int CppSQLite3DB::MemberGetPhoto(int memberId, std::vector<uint8_t>& photo)
{
    // Cleared first, so that bytes from an earlier call cannot pass for this member's photo. This
    // method goes to the service in every case; MemberGetPhotoData below reads the local database.
    photo.clear();
    const RemoteReply reply = SendRemote(L"membergetphoto", RemoteArguments().Int(memberId), &photo);
    return reply.result == 1 && !photo.empty() ? 1 : 0;
}

int CppSQLite3DB::MemberGetPhotoData(int memberId, std::vector<uint8_t>& photo, std::wstring& message)
{
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        CppSQLite3Statement select =
            BoundStatement(*this, L"SELECT member_photo FROM table_member WHERE member_id = ?", memberId);
        const CppSQLite3Query row = select.ExecuteQuery();
        // An unknown member and a member without a photo look alike to the caller: empty bytes and
        // result 0, with no message set here.
        photo = row.Eof() ? std::vector<uint8_t>() : row.GetBlobField(0);
        return photo.empty() ? 0 : 1;
    });
}

int CppSQLite3DB::MemberUpdatePhoto(int memberId, const std::vector<uint8_t>& photo, std::wstring& message)
{
    if (IsRemote()) {
        // SendRemote takes a pointer to a vector it may change, so it is given a copy of the
        // caller's constant bytes.
        std::vector<uint8_t> upload = photo;
        const RemoteReply reply = SendRemote(L"memberupdatephoto", RemoteArguments().Int(memberId), &upload);
        if (reply.result != 0) {
            message = reply.text;
        }
        return reply.result;
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // The size is limited before it is narrowed to int for BindBlob. Empty data is refused, so
        // this method cannot be used to remove a photo.
        if (photo.empty() || photo.size() > kMaxPhotoBytes) {
            message = L"Data error.";
            return 0;
        }
        // An update of an unknown id would change no row and raise no error, so the member is
        // looked for first.
        if (ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_id = ?", memberId) == 0) {
            message = kInvalidMemberId;
            return 0;
        }
        CppSQLite3Statement update =
            CompileStatement(L"UPDATE table_member SET member_photo = ? WHERE member_id = ?");
        update.BindBlob(1, photo.data(), static_cast<int>(photo.size()));
        update.BindInt(2, memberId);
        update.Execute();
        return 1;
    });
}

int CppSQLite3DB::MemberGetStatus(const std::wstring& account)
{
    if (IsRemote()) {
        // The count arrives as the first line of the reply. A failed request or an empty reply
        // gives 0, which the caller cannot tell from an account without a session.
        const RemoteReply reply = SendRemote(L"membergetstatus", RemoteArguments().Text(account));
        return reply.result == 1 && !reply.lines.empty() ? ReadIntField(reply.lines.front()) : 0;
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        return ExecuteScalar(
            L"SELECT count(*) FROM table_pc WHERE pc_login_account = ? AND pc_status IN (2, 4)", account);
    });
}

int CppSQLite3DB::MemberTopup(int memberId, float amount, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"membertopup", RemoteArguments().Int(memberId).Fraction(amount).Operator(),
                            &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        CppSQLite3Statement select = BoundStatement(
            *this,
            L"SELECT member_account, member_group_name, member_balance FROM table_member WHERE member_id = ?",
            memberId);
        std::tuple<std::wstring, std::wstring, double> stored;
        if (ReadFirstRow(select, stored, [](const CppSQLite3Query& row, auto& read) {
                read = {row.GetStringField(L"member_account"), row.GetStringField(L"member_group_name"),
                        row.GetFloatField(L"member_balance", 0.0)};
            }) == 0) {
            message = L"Invalid member! Please select a member first.";
            return 0;
        }
        // The sum is tested, not the amount, which may be negative: balance 5 with amount -8 is
        // tested as -3. Admin skips the test because the update below leaves Admin balances
        // unchanged.
        const auto& [account, group, balance] = stored;
        // The operations lock keeps the balance read here until the update below.
        if (!IsAdminGroup(group) && !IsBalanceInRange(balance + static_cast<double>(amount))) {
            message = kBalanceRangeMessage;
            return 0;
        }
        // One statement, so that concurrent top-ups and charges all count.
        ExecuteBound(*this,
                     L"UPDATE table_member SET member_balance = member_balance + ? WHERE member_id = ? AND "
                     L"member_group_name <> 'Admin' COLLATE NOCASE",
                     amount, memberId);
        // Only money paid in lengthens the session; a charge leaves its planned end alone.
        const TopupMinutesFunction minutesFor = g_topupMinutes.load(std::memory_order_acquire);
        // The cheap tests come first, so the PC is looked up only for a positive amount and with a
        // function set. A member who is not in a session at a PC gets the money without any change
        // to a PC row.
        PcInfo pc;
        if (amount > 0.0f && minutesFor && PcGetByLoginAccount(account, pc) == 1 &&
            pc.status == PC_STATUS_MEMBER_SESSION) {
            const int minutes =
                minutesFor(*this, pc, group.empty() ? std::wstring(L"Default") : group, amount);
            // The minutes are added as seconds: 30 minutes move the planned end by 1800. The
            // status is tested again in the statement, so a PC that has left the member session by
            // then is not changed.
            ExecuteBound(*this,
                         L"UPDATE table_pc SET pc_disconn_time = pc_disconn_time + ? WHERE pc_id = ? AND "
                         L"pc_status = 2",
                         static_cast<double>(minutes) * 60.0, pc.id);
        }
        message = L"Account Top-up was successful.";
        return 1;
    });
}
