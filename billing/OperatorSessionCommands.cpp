/*
 * Handles the requests that start, extend, move and end PC sessions, log a console's operator in
 * and top up member balances. RegisterHandlers binds each command word to a function that reads
 * its fields, looks up PC and member records in g_localDB, changes them, writes report rows and
 * replies. The handlers that touch sessions or balances hold the billing lock from the first
 * lookup to the last change, so no other holder of the lock acts on a half-changed state. Their
 * own checks come before the first change, and a refused request ends in an error reply and an
 * early return. Notices of logins and logouts go out after the lock is released.
 */
#include "billing/OperatorSessionCommands.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <string>

#include "billing/BillingLock.h"
#include "billing/OperatorPopup.h"
#include "billing/OperatorRights.h"
#include "billing/PcListRefresh.h"
#include "billing/PcRegistration.h"
#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "billing/ServiceServer.h"
#include "billing/SessionChanges.h"
#include "billing/SessionCheckOut.h"
#include "billing/SessionInfo.h"
#include "billing/TariffOperations.h"
#include "framework/Log.h"
#include "framework/NetworkHelpers.h"
#include "framework/QueryString.h"
#include "framework/Translation.h"
#include "platform/AsciiCase.h"
#include "platform/Socket.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/MemberGroups.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/PriceInfo.h"
#include "records/RecordLine.h"

namespace {

constexpr std::wstring_view kNoClient = L"Getting client information has failed.";
constexpr std::wstring_view kNoAccount = L"Getting account information has failed.";
constexpr std::wstring_view kNoAdminRight = L"This account has no permission to login Vantrel Admin.";
constexpr std::wstring_view kPcLocked = L"This PC is locked using another account.";
constexpr int kMaxBonusMinutes = 7 * 24 * 60;
constexpr std::wstring_view kOtherMachine = L"This account is logged in on other machine, logout first.";

// The address comes from the request's peer and not from a field, so LoginAdmin, UpdateSystemInfo
// and a check-out without an address act on the PC that the request came from.
std::wstring PeerText(const RequestContext& context)
{
    return platform::FromUtf8(platform::AddressText(context.PeerAddress().sin_addr));
}

// Looks the price up by the PC's group together with the member's group. A failed lookup, or a row
// with an empty name, falls back to "Default", so PcStartSession is never handed an empty price
// name.
std::wstring PriceNameFor(const PcInfo& pc, const std::wstring& memberGroup)
{
    PriceInfo price;
    if (g_localDB.PriceGetListByGroup(pc.group, memberGroup, price) == 1 && !price.name.empty())
        return price.name;
    return L"Default";
}

// Logs an operator in on the console that sent the request. The order of the checks is fixed: the
// PC is known, the account exists, its group is staff, the password matches, no other account
// holds this PC, and the account holds no other PC. Only then is the operator session opened and
// the PC put into a maintenance session.
void LoginAdmin(RequestContext& context)
{
    const AccountPair pair = context.Pair();
    const std::wstring address = PeerText(context);
    SessionInfo answer;
    std::wstring pcName;
    {
        // Covers the checks and the session start together, so that no other holder of the lock
        // can take the PC or the account in between. The success reply and the notice follow after
        // the release and use the copies in answer and pcName.
        const auto billing = LockBilling();
        PcInfo pc;
        if (g_localDB.PcGetListByIp(address, pc) != 1) {
            context.Reply().Send(BuildErrorReply(kNoClient));
            return;
        }
        // Refusals are logged with the account and the PC, never the password.
        const auto refuse = [&](std::wstring_view reason) {
            WriteLog(L"Operator login of %s on %s (%s) refused: %s", pair.account, pc.name, address, reason);
            context.Reply().Send(BuildErrorReply(reason));
        };
        MemberInfo member;
        // An empty account is refused before the lookup and gets the same message as an unknown
        // one.
        if (pair.account.empty() || g_localDB.MemberGetListByName(pair.account, member) != 1) {
            refuse(kNoAccount);
            return;
        }
        // The group first, so that no password is tried for an account without the right.
        if (!IsStaffGroup(member.group)) {
            refuse(kNoAdminRight);
            return;
        }
        std::wstring message;
        if (g_localDB.MemberCheckLogin(pair.account, pair.password, message) != 1) {
            refuse(message);
            return;
        }
        // An empty loginAccount means that nobody holds the PC. ASCII case is ignored, so a PC
        // held by "Admin" accepts a login as "admin", and an operator may log in again on the same
        // console.
        if (!pc.loginAccount.empty() && !platform::EqualsAsciiNoCase(pc.loginAccount, pair.account)) {
            context.Reply().Send(BuildErrorReply(kPcLocked));
            return;
        }
        PcInfo held;
        // The same id is the operator's repeated login on this PC and passes; a different id means
        // that the account is in use elsewhere.
        if (g_localDB.PcGetByLoginAccount(pair.account, held) == 1 && held.id != pc.id) {
            context.Reply().Send(BuildErrorReply(kOtherMachine));
            return;
        }
        // Kept under the peer address, the key by which MoveSession closes such a session. It
        // holds the account as the member record spells it, while the PC's session and the report
        // row take the text from the request.
        context.Server().Operators().Open(address, OperatorSession{.account = member.account, .group = member.group});
        const std::wstring priceName = PriceNameFor(pc, member.group);
        // Maintenance has no limit, so minutes and money are both 0. A failed start is logged and
        // does not turn the login into a refusal.
        if (PcStartSession(g_localDB, PC_STATUS_MAINTENANCE, pc.id, pair.account, priceName, 0, 0.0f) != 1)
            WriteLog(L"*** ERROR *** Session start on %s failed", pc.name);
        PostPcListRefresh();
        (void)g_localDB.ReportAdd(pair.account, pc.name, L"LOGIN", 0.0f, 0.0f, L"");

        answer.username = pair.account;
        answer.price = priceName;
        answer.balance = platform::Format(L"%.2f", member.balance);
        answer.status = pc.status;
        answer.starttime = pc.connTime;
        answer.duration = pc.usedTime;
        // A maintenance session has no minutes.
        answer.totalminute = 0;
        answer.leftminute = 0;
        answer.membertype = member.group;
        pcName = pc.name;
    }
    context.Reply().Send(BuildSessionReply(BuildSessionList(answer)));
    NotifyOperator(L"CheckNotifyLogin", L"NotifyLoginPath",
                   platform::Format(L"Member - %s just logged in, on %s.", pair.account, pcName), pcName);
}

// Queues the command for the PC at the dotted address.
void QueueFor(CServiceServer& server, const std::wstring& address, int commandId)
{
    // inet_pton gives 1 only for a valid dotted IPv4 address, so an empty or malformed one queues
    // nothing. It writes s_addr in network byte order, and the value is passed on in that order.
    in_addr pc{};
    if (inet_pton(AF_INET, platform::ToUtf8(address).c_str(), &pc) == 1)
        (void)server.QueueServerCmd(pc.s_addr, 0, commandId);
}

// The console PC registers itself before its operator logs in.
void UpdateSystemInfo(RequestContext& context)
{
    (void)SavePcSystemInfo(context.Server().Queues(), PeerText(context), context.KeyValues());
    PostPcListRefresh();
    // The result of the save is discarded, so the console is acknowledged in either case.
    context.Reply().Send(BuildBareAckReply());
}

// Carries the sums from WorkOutCheckOut to AdminCheckOut: charge changes the member's balance,
// paid and change are printed in the description, and money and balance are booked in the CHANGE
// row.
struct CheckOutMoney {
    float paid = 0.0f;   // real pay, or the cost
    float charge = 0.0f; // taken from the member
    // Balance minus pay, for a guest or for a session without account other than open time;
    // otherwise it stays 0. It is negative when the cost exceeds the balance.
    float change = 0.0f;
    float money = 0.0f;   // of the CHANGE row
    float balance = 0.0f; // of the CHANGE row
    // Set when an accepted real pay differs from the cost; it selects the description that
    // includes the discount note.
    bool realPayForm = false;
};

// The charge, the change and the CHANGE row's money for a session of the given cost. Real
// pay counts only where the console offers it: a payment of a session without account.
CheckOutMoney WorkOutCheckOut(const PcInfo& pc, const MemberInfo& member, float cost, std::optional<float> realPay)
{
    // AdminCheckOut leaves member unfilled when the PC has no login account, and a negative id is
    // how that case is told apart here.
    const bool noMember = member.id < 0;
    const bool guest = !noMember && IsGuestGroup(member.group);
    // The kinds of session that StartSession and OpenTime start without an account and that are
    // paid for. A free session is not among them.
    const bool limitOrOpen = pc.status == PC_STATUS_OPEN_TIME || pc.status == PC_STATUS_TIME_LIMIT ||
                             pc.status == PC_STATUS_MONEY_LIMIT;
    // Real pay replaces the cost only if it was sent, the session is of one of these kinds, there
    // is no member and the value is not negative. For a cost of 5.00, a real pay of 4.00 makes
    // paid 4.00, while -1.00 leaves it at 5.00.
    const float paid = realPay && limitOrOpen && noMember && *realPay >= 0.0f ? *realPay : cost;
    CheckOutMoney result;
    result.paid = paid;
    // A guest loses the whole balance and gets the rest back as change: balance 10.00 and cost
    // 6.00 give charge 10.00 and change 4.00. Another member is charged the cost alone and keeps
    // the remainder on the account.
    if (!noMember)
        result.charge = guest ? member.balance : paid;
    // Without an account, pc.balance takes the place of the member's balance: 10.00 with a cost of
    // 7.00 gives change 3.00. Open time is settled at the end, so its change stays 0.
    if (guest)
        result.change = member.balance - paid;
    else if (noMember && pc.status != PC_STATUS_OPEN_TIME)
        result.change = pc.balance - paid;
    // Only an accepted real pay can differ from the cost. A time limit with balance 10.00, cost
    // 8.00 and real pay 6.00 books money -4.00 and balance -10.00; open time with the same cost
    // and pay books 6.00 and 8.00.
    if (limitOrOpen && paid != cost) {
        result.realPayForm = true;
        result.money = pc.status == PC_STATUS_OPEN_TIME ? paid : paid - pc.balance;
        result.balance = pc.status == PC_STATUS_OPEN_TIME ? cost : -pc.balance;
    } else if (noMember) {
        // OpenTime has already booked an amount in its LOGIN row, so a limit session books just
        // the difference here: cost 7.00 and balance 10.00 give -3.00. StartSession books 0 for
        // open time, so its whole cost is booked now.
        result.money = pc.status == PC_STATUS_OPEN_TIME ? cost : cost - pc.balance;
        result.balance = pc.status == PC_STATUS_OPEN_TIME ? 0.0f : -pc.balance;
    } else if (guest) {
        // With cost 6.00 and balance 10.00 the row gets money -4.00, the part handed back, and
        // balance -10.00, the emptied account.
        result.money = cost - member.balance;
        result.balance = -member.balance;
    } else {
        // This member pays from the balance, so no money changes hands: money stays 0 and the
        // balance entry is the cost with a minus.
        result.balance = -cost;
    }
    // No "-0.00" in the books.
    result.balance += 0.0f;
    return result;
}

// Fields: op, PC address (empty: the console's own), payment flag, real pay, discount note.
void AdminCheckOut(RequestContext& context)
{
    const RequestFields fields(context.ArgumentText());
    const bool ownLogout = fields[1].empty();
    const std::wstring address = ownLogout ? PeerText(context) : fields[1];
    const std::wstring byOperator = ByOperator(context.Operator());
    std::optional<float> realPay;
    // Five fields are required because the discount note in fields[4] is printed along with the
    // real pay. A shorter request, or a flag other than 1, leaves realPay unset and the cost
    // counts as paid.
    if (fields.size() >= 5 && ReadIntField(fields[2]) == 1)
        realPay = ReadFloatField(fields[3]);
    // Tested before the lock and before the first report row, so a refused amount leaves no trace
    // in the books.
    if (realPay && !IsMoneyInRange(*realPay)) {
        context.Reply().Send(BuildErrorReply(kMoneyRangeMessage));
        return;
    }
    // Declared outside the locked block because the reply and the notice after it still read both.
    PcInfo pc;
    MemberInfo member;
    {
        const auto billing = LockBilling();
        if (g_localDB.PcGetListByIp(address, pc) != 1) {
            context.Reply().Send(BuildErrorReply(kNoClient));
            return;
        }
        // A PC without a login account skips the lookup, and WorkOutCheckOut then settles the
        // session without a member. An account that is set but not found stops the check-out
        // before anything is changed, as there is nobody to charge.
        if (!pc.loginAccount.empty() && g_localDB.MemberGetListByName(pc.loginAccount, member) != 1) {
            context.Reply().Send(BuildErrorReply(kNoAccount));
            return;
        }
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHECKOUT", 0.0f, 0.0f, byOperator);
        // Worked out before EndPcSession, while the PC still has the session that the cost is
        // asked for.
        const float cost = SessionCost(pc.id);
        const CheckOutMoney money = WorkOutCheckOut(pc, member, cost, realPay);
        std::wstring message;
        // A negative top-up takes the charge off the balance, and a charge of 0 is skipped. If it
        // fails, the error is logged and the check-out goes on to end the session.
        if (member.id >= 0 && money.charge != 0.0f && g_localDB.MemberTopup(member.id, -money.charge, message) != 1)
            WriteLog(L"*** ERROR *** Charge of %s failed: %s", member.account, message);
        const std::wstring description =
            money.realPayForm
                ? platform::Format(L"Cost %.2f Real Pay %.2f Change %.2f. Discount Note: %s. %s", cost,
                                   money.paid, money.change, fields[4], byOperator)
                : platform::Format(L"Cost %.2f Change %.2f. %s", cost, money.change, byOperator);
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHANGE", money.money, money.balance, description);
        if (context.Server().EndPcSession(address) != 1)
            WriteLog(L"*** ERROR *** Session end on %s failed", pc.name);
        // Queued while the lock is still held, so that StartSession or OpenTime cannot begin a new
        // session on this PC before the lock command for the old one is in the queue.
        QueueFor(context.Server(), address, ID_SERVER_LOCKUI);
        PostPcListRefresh();
    }
    // The id is tested as well because without an account member.group was never filled from a
    // record. The choice follows the account that was checked out, not the operator who asked for
    // it.
    context.Reply().Send(IsAdminGroup(member.group) && member.id >= 0 ? "+OK CLIENTEXIT\r\n"
                                                                       : "+OK CLIENTCHECKOUT\r\n");
    NotifyOperator(L"CheckNotifyLogout", L"NotifyLogoutPath",
                   platform::Format(L"Member - %s just logged out from %s.", pc.loginAccount, pc.name), pc.name);
}

// An offline PC counts as free because StartSession and OpenTime send it a wake-up packet before
// they start the session. Any other status is taken as a session that must not be overwritten.
bool IsFree(const PcInfo& pc) { return pc.status == PC_STATUS_OFFLINE || pc.status == PC_STATUS_AVAILABLE; }

// The text as a format that prints it unchanged: an account name may hold a '%'.
std::wstring LiteralFormat(std::wstring_view text)
{
    // Doubles each percent sign: "50%" becomes "50%%", which a format call prints as "50%" again.
    std::wstring format;
    for (const wchar_t c : text) {
        format += c;
        if (c == L'%')
            format += L'%';
    }
    return format;
}

// Fields: op, PC id, free flag (1: free session), account (empty: open time). A PC with a
// session of its own is refused: that session would go unbilled.
void StartSession(RequestContext& context)
{
    const RequestFields fields(context.ArgumentText());
    // Refers into fields, which lives to the end of the function; the notice after the locked
    // block still reads it.
    const std::wstring& account = fields[3];
    std::wstring pcName;
    {
        const auto billing = LockBilling();
        PcInfo pc;
        if (g_localDB.PcGet(ReadIntField(fields[1]), pc) != 1) {
            context.Reply().Send(BuildErrorReply(kNoClient));
            return;
        }
        if (!IsFree(pc)) {
            context.Reply().Send(BuildErrorReply(kPcLocked));
            return;
        }
        // Stays unfilled for a session without account, so the code below relies on member.group
        // only where account is not empty.
        MemberInfo member;
        if (!account.empty()) {
            if (g_localDB.MemberGetListByName(account, member) != 1) {
                context.Reply().Send(BuildErrorReply(kNoAccount));
                return;
            }
            // An Admin session is free: only an Admin starts one.
            if (IsAdminGroup(member.group) && !IsAdminSession(context.Operator())) {
                context.Reply().Send(BuildNoPermissionReply());
                return;
            }
            PcInfo held;
            // The account already holds a PC. Staff and guests are refused, while for any other
            // member the old session is checked out first and the new one then starts.
            if (g_localDB.PcGetByLoginAccount(account, held) == 1) {
                if (IsStaffOrGuest(member.group)) {
                    context.Reply().Send(BuildErrorReply(kOtherMachine));
                    return;
                }
                const std::wstring byOperator = ByOperator(context.Operator());
                // The two %.2f are left open for the cost and the change of the old session. The
                // operator text passes through LiteralFormat, since a percent sign in it would
                // otherwise be read as a further placeholder. The joined string is a temporary
                // that lives until the call returns, which keeps c_str() valid during it.
                CheckOutOldSession(context.Server(), held, member, byOperator,
                                   (L"Cost %.2f Change %.2f. " + LiteralFormat(byOperator)).c_str(), true);
            }
        }
        (void)SendWakeOnLan(pc.mac);
        const bool free = ReadIntField(fields[2]) == 1;
        // The first match wins: an Admin account gets maintenance even with the free flag set, the
        // flag then applies with or without an account, and only after that does the missing
        // account decide between open time and a member session.
        const int status = IsAdminGroup(member.group) && !account.empty() ? PC_STATUS_MAINTENANCE
                           : free                                        ? PC_STATUS_FREE_SESSION
                           : account.empty()                             ? PC_STATUS_OPEN_TIME
                                                                         : PC_STATUS_MEMBER_SESSION;
        const std::wstring priceName = PriceNameFor(pc, account.empty() ? std::wstring(L"Default") : member.group);
        if (PcStartSession(g_localDB, status, pc.id, account, priceName, 0, 0.0f) != 1)
            WriteLog(L"*** ERROR *** Session start on %s failed", pc.name);
        PostPcListRefresh();
        (void)g_localDB.ReportAdd(account, pc.name, L"LOGIN", 0.0f, 0.0f, L"");
        QueueFor(context.Server(), pc.ip, ID_SERVER_SYSTEMINFO);
        pcName = pc.name;
    }
    context.Reply().Send(BuildAckReply());
    NotifyOperator(L"CheckNotifyLogin", L"NotifyLoginPath",
                   platform::Format(L"Member - %s just logged in, on %s.", account, pcName), pcName);
}

// Fields: op, PC id, minutes, money, status. Only a time or money limit, on a PC without a
// session or with the same limit (more time or money): any other status would start a session
// nobody pays for, or hand a member's balance out as change.
void OpenTime(RequestContext& context)
{
    const RequestFields fields(context.ArgumentText());
    const int minutes = ReadIntField(fields[2]);
    const float money = ReadFloatField(fields[3]);
    const int status = ReadIntField(fields[4]);
    std::wstring pcName;
    {
        const auto billing = LockBilling();
        PcInfo pc;
        if (g_localDB.PcGet(ReadIntField(fields[1]), pc) != 1) {
            context.Reply().Send(BuildErrorReply(kNoClient));
            return;
        }
        const bool limit = status == PC_STATUS_TIME_LIMIT || status == PC_STATUS_MONEY_LIMIT;
        if (!IsMoneyInRange(money)) {
            context.Reply().Send(BuildErrorReply(kMoneyRangeMessage));
            return;
        }
        // Zero minutes and zero money pass, negative values do not. On a PC with a running time
        // limit another time limit is accepted, while a money limit is refused.
        if (!limit || minutes < 0 || money < 0.0f || (!IsFree(pc) && pc.status != status)) {
            context.Reply().Send(BuildErrorReply(kInvalidParameterMessage));
            return;
        }
        (void)SendWakeOnLan(pc.mac);
        // With minutes given, the LOGIN row books their price and the money field has no part in
        // it; with 0 minutes it books the money sent. PcStartSession gets both values as they
        // came.
        const float amount = minutes != 0 ? PcGetCost(g_localDB, pc.id, minutes, 0) : money;
        PostPcListRefresh();
        const std::wstring description =
            status == PC_STATUS_TIME_LIMIT
                ? platform::Format(L"Start time limit session with %d minutes.", minutes)
                : platform::Format(L"Start money limit session with %.2f %s.", money, Translate(L"$"));
        (void)g_localDB.ReportAdd(L"", pc.name, L"LOGIN", amount, 0.0f, description);
        // The empty account makes this a session without a member, which WorkOutCheckOut later
        // settles against pc.balance.
        if (PcStartSession(g_localDB, status, pc.id, L"", PriceNameFor(pc, L"Default"), minutes, money) != 1)
            WriteLog(L"*** ERROR *** Session start on %s failed", pc.name);
        QueueFor(context.Server(), pc.ip, ID_SERVER_SYSTEMINFO);
        pcName = pc.name;
    }
    context.Reply().Send(BuildAckReply());
    NotifyOperator(L"CheckNotifyLogin", L"NotifyLoginPath",
                   platform::Format(L"Member - %s just logged in, on %s.", L"", pcName), pcName);
}

// Fields: member id, amount, op; with paid, the paid value before op. The TOPUP row books
// the money only for a customer: a staff account's credit is no takings. A Cashier tops up no
// staff account.
void TopUp(RequestContext& context, bool withPaid)
{
    // The list gives the positions of the money fields: 1 is the amount and 2 the paid value.
    // Without a result the handler ends here and sends nothing itself.
    const auto fields = withPaid ? context.RequireFields(3, {1, 2}) : context.RequireFields(2, {1});
    if (!fields)
        return;
    const int memberId = ReadIntField((*fields)[0]);
    const float amount = ReadFloatField((*fields)[1]);
    // Without a paid value the amount counts as paid in full. With one the two may differ: amount
    // 12.00 and paid 10.00 add 12.00 to the balance and book 10.00.
    const float paid = withPaid ? ReadFloatField((*fields)[2]) : amount;
    // Held to the end of the function, so that the group checked below still applies when the
    // balance changes.
    const auto billing = LockBilling();
    MemberInfo member;
    // An unknown id is not refused here: MemberTopup still runs, and its result and message make
    // the reply. The report row needs the member's account and group, so it is written only for a
    // known member.
    const bool known = g_localDB.MemberGet(memberId, member) == 1;
    if (known && !MayHandleAccount(context.Operator(), member.group)) {
        context.Reply().Send(BuildNoPermissionReply());
        return;
    }
    std::wstring message;
    const bool done = g_localDB.MemberTopup(memberId, amount, message) == 1;
    if (done && known) {
        const float booked = IsStaffGroup(member.group) ? 0.0f : paid;
        const std::wstring byOperator = ByOperator(context.Operator());
        (void)g_localDB.ReportAdd(
            member.account, L"", L"TOPUP", booked, booked,
            withPaid ? platform::Format(L"Top-up %.2f. Paid %.2f. %s", amount, paid, byOperator)
                     : platform::Format(L"Top-up %.2f. %s", amount, byOperator));
    }
    PostPcListRefresh();
    context.Reply().Send(BuildResultReply(done, message));
}

// Fields: PC id, position text, op.
void UpdatePosition(RequestContext& context)
{
    const RequestFields fields(context.ArgumentText());
    (void)g_localDB.PcUpdatePosition(ReadIntField(fields[0]), fields[1]);
    // The result of the update is discarded, so the reply is the same whether or not the position
    // was stored.
    context.Reply().Send(BuildAckReply());
}

// Fields: PC id, minutes, reason, op. At most a week, so that no bonus ends a session early
// or overflows the planned end.
void AddBonusMinutes(RequestContext& context)
{
    const auto fields = context.RequireFields(2);
    if (!fields)
        return;
    const int minutes = ReadIntField((*fields)[1]);
    // Accepts 1 to 10080 and refuses 0 or 10081 before the lock is taken and the database is
    // touched.
    if (minutes < 1 || minutes > kMaxBonusMinutes) {
        context.Reply().Send(BuildErrorReply(kInvalidParameterMessage));
        return;
    }
    const auto billing = LockBilling();
    // Read for the account and the PC name in the report row. Whether the id is usable is left to
    // AddBonus, whose result and message make the reply.
    PcInfo pc;
    (void)g_localDB.PcGet(ReadIntField((*fields)[0]), pc);
    std::wstring message;
    const bool added = AddBonus(g_localDB, ReadIntField((*fields)[0]), minutes, message) == 1;
    if (added) {
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"ADDBONUS", 0.0f, 0.0f,
                                  platform::Format(L"Bonus time: %d min. Reason:%s. %s", minutes,
                                                   (*fields)[2], ByOperator(context.Operator())));
    }
    context.Reply().Send(BuildResultReplyWithoutBlank(added, message));
}

// Fields: source PC id, target PC id, op. The target must be another PC without a session of
// its own, which the move would overwrite.
void MoveSession(RequestContext& context)
{
    const auto fields = context.RequireFields(2);
    if (!fields)
        return;
    const int sourceId = ReadIntField((*fields)[0]);
    const int targetId = ReadIntField((*fields)[1]);
    const auto billing = LockBilling();
    PcInfo source;
    PcInfo target;
    (void)g_localDB.PcGet(sourceId, source);
    const bool targetKnown = g_localDB.PcGet(targetId, target) == 1;
    // Two records with the same address count as one PC too, because queued commands and operator
    // sessions go by address. An unknown target passes this test and is left to MoveClient, whose
    // result and message then make the reply.
    if (sourceId == targetId || (targetKnown && (target.ip == source.ip || !IsFree(target)))) {
        context.Reply().Send(BuildErrorReply(kInvalidParameterMessage));
        return;
    }
    (void)SendWakeOnLan(target.mac);
    std::wstring message;
    const bool moved = MoveClient(g_localDB, sourceId, targetId, message) == 1;
    if (moved) {
        // The session left the source's address, and an operator's rights there with it.
        context.Server().Operators().Close(source.ip);
        // Both records were read before the move, so source.loginAccount still names the account
        // that moved when the report row is written.
        QueueFor(context.Server(), target.ip, ID_SERVER_SYSTEMINFO);
        QueueFor(context.Server(), source.ip, ID_SERVER_LOCKUI);
        (void)g_localDB.ReportAdd(source.loginAccount, source.name, L"MOVECLIENT", 0.0f, 0.0f,
                                  platform::Format(L"From: %s. To:%s. %s", source.name, target.name,
                                                   ByOperator(context.Operator())));
        PostPcListRefresh();
    }
    context.Reply().Send(BuildResultReplyWithoutBlank(moved, message));
}

} // namespace

void OperatorSessionCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::UpdateSystemInfo, UpdateSystemInfo);
    registry.Register(CommandWord::LoginAdmin, LoginAdmin);
    registry.Register(CommandWord::AdminCheckOut, AdminCheckOut);
    registry.Register(CommandWord::StartSession, StartSession);
    registry.Register(CommandWord::OpenTime, OpenTime);
    registry.Register(CommandWord::AddBonus, AddBonusMinutes);
    registry.Register(CommandWord::MoveClient, MoveSession);
    registry.Register(CommandWord::UpdatePosition, UpdatePosition);
    // Both top-up words run TopUp; the flag says whether the request carries a paid value, which
    // moves op one field further back.
    registry.Register(CommandWord::MemberTopUp, [](RequestContext& context) { TopUp(context, false); });
    registry.Register(CommandWord::MemberTopUpFix, [](RequestContext& context) { TopUp(context, true); });
}
