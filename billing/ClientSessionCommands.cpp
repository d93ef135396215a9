/*
 * Lets a PC log a member in, follow its session, check out, change a password, order a product and
 * warn the operator, with the PC identified by the peer address of its connection and not by a
 * field of the request. RegisterHandlers binds one free function to each command word, and each of
 * them finds its PC row through RequestingPc or its cached form. Handlers that change records hold
 * the billing lock from that read to their last write; UpdateInfo and NotifyWarning only read and
 * take no lock. Login and CheckOut copy what their answer needs, release the lock, and then send
 * the success reply and notify the operator. UpdateInfo works from caches that are read again
 * after a change.
 */
#include "billing/ClientSessionCommands.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "billing/BillingLock.h"
#include "billing/OperatorPopup.h"
#include "billing/OperatorRights.h"
#include "billing/PcListRefresh.h"
#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "billing/ServiceServer.h"
#include "billing/SessionChanges.h"
#include "billing/SessionCheckOut.h"
#include "billing/SessionInfo.h"
#include "billing/Tariff.h"
#include "billing/TariffOperations.h"
#include "framework/Log.h"
#include "framework/QueryString.h"
#include "framework/Translation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/CommittedCache.h"
#include "records/ConfigEntries.h"
#include "records/DataOperation.h"
#include "records/MemberGroups.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/PcRowReader.h"
#include "records/PriceInfo.h"
#include "records/ProductInfo.h"
#include "records/RecordLine.h"

namespace {

// These reasons are wrapped by BuildErrorReply before they are sent, so they carry no status word
// and no line end.
constexpr std::wstring_view kNoClient = L"Getting client information has failed.";
constexpr std::wstring_view kNoAccount = L"Getting account information has failed.";
constexpr std::wstring_view kPcLocked = L"This PC is locked using another account.";
constexpr std::wstring_view kOtherMachine = L"This account is logged in on other machine, logout first.";
constexpr std::wstring_view kVisitCounter = L"Please visit the counter to complete your checkout.";
constexpr std::wstring_view kNoProduct = L"Getting product information has failed.";
constexpr std::wstring_view kBadCount = L"The count must be a positive number.";
// Unlike the reasons above, these two are complete reply lines: they go to Send as they stand and
// need their own "+OK" and line end.
constexpr std::string_view kPasswordChanged = "+OK The password was changed successfully.\r\n";
constexpr std::string_view kOrderAdded = "+OK Order was added successfully!\r\n";

// One setting passed on to the client: key is its name in the reply, entry the name under which
// its value is read from the configuration, and fallback the text sent when there is no stored
// value.
struct ClientSetting {
    const wchar_t* key;
    const wchar_t* entry;
    const wchar_t* fallback;
};
// The position of a row matters: KeptClientSettings asks for the entries in this order and
// ClientSettingsText pairs the values with the rows by index. A new setting needs just a new row
// here.
constexpr ClientSetting kClientSettings[] = {
    {L"maxdisconnecttimemin", L"MaxDisconnectTimeMin", L"30"},
    {L"checktimeend", L"CheckTimeEnd", L"1"},
    {L"timeendmin", L"TimeEndMin", L"10"},
    {L"timeendmessage", L"TimeEndMessage",
     L"Your time is about to finish. Please save your work if you are going to leave yet or tell operator that "
     L"you would like to stay longer."},
    {L"aftercheckout", L"AfterCheckOut", L"0"},
    {L"checktimeidle", L"CheckTimeIdle", L"1"},
    {L"timeidlemin", L"TimeIdleMin", L"10"},
};

// This one text form of the address is the key for the PC lookup, for closing operator rights and
// for ending the session, so these must keep using the same function.
std::wstring PeerText(const RequestContext& context)
{
    return platform::FromUtf8(platform::AddressText(context.PeerAddress().sin_addr));
}

// The first PC row holding the peer's address.
std::optional<PcInfo> RequestingPc(const RequestContext& context)
{
    // Any result but 1 gives nullopt, so a caller cannot tell an address without a PC row from a
    // read that failed.
    PcInfo pc;
    if (g_localDB.PcGetListByIp(PeerText(context), pc) != 1)
        return std::nullopt;
    return pc;
}

// An empty account is turned away before the query. Callers rely on this when they pass the
// loginAccount of a PC that no member uses: they get nullopt, not some row with an empty name.
std::optional<MemberInfo> MemberByAccount(const std::wstring& account)
{
    MemberInfo member;
    if (account.empty() || g_localDB.MemberGetListByName(account, member) != 1)
        return std::nullopt;
    return member;
}

// The name of the price plan found, "Default" when none is.
std::wstring PlanName(const PriceInfo* price)
{
    return price != nullptr && !price->name.empty() ? price->name : L"Default";
}

std::wstring PriceNameFor(const PcInfo& pc, const std::wstring& memberGroup)
{
    // The plan depends on the PC's group and the member's group together. A lookup that does not
    // return 1 passes a null pointer on, which PlanName turns into "Default".
    PriceInfo price;
    return PlanName(g_localDB.PriceGetListByGroup(pc.group, memberGroup, price) == 1 ? &price : nullptr);
}

std::wstring Money(float amount)
{
    // Two decimals in each case, so 12.5 is sent as "12.50".
    return platform::Format(L"%.2f", amount);
}

// Checks the PC, the account, the password, the session on this PC and then the account's session
// elsewhere, in that order. Nothing is charged or started until the checks have passed. The older
// session is settled first, then the new one starts, and the row is read back so that the answer
// shows the stored times.
void Login(RequestContext& context)
{
    const AccountPair pair = context.Pair();
    // Declared outside the locked block because the reply and the notice use them after the lock
    // is gone. Each path that leaves the block without returning has filled session, so the
    // dereference below is valid.
    std::optional<SessionInfo> session;
    std::wstring pcName;
    {
        const auto billing = LockBilling();
        const std::optional<PcInfo> pc = RequestingPc(context);
        if (!pc) {
            context.Reply().Send(BuildErrorReply(kNoClient));
            return;
        }
        // Refusals are logged with the account and the PC, never the password.
        const auto refuse = [&](std::wstring_view reason) {
            WriteLog(L"Member login of %s on %s (%s) refused: %s", pair.account, pc->name,
                     platform::FromUtf8(platform::AddressText(context.PeerAddress().sin_addr)), reason);
            context.Reply().Send(BuildErrorReply(reason));
        };
        const std::optional<MemberInfo> member = MemberByAccount(pair.account);
        if (!member) {
            refuse(kNoAccount);
            return;
        }
        std::wstring message;
        if (g_localDB.MemberCheckLogin(pair.account, pair.password, message) != 1) {
            refuse(message);
            return;
        }
        // Another account's session, or one without an account (open time, limits, free), is
        // not taken over: it has not been charged.
        const bool ownSession = platform::EqualsAsciiNoCase(pc->loginAccount, pair.account);
        // Example: on a PC held by "anna", a login as "Anna" goes on and one as "bob" is refused.
        // With no account on the PC, a login goes on when the status is offline or available, and
        // is refused during open time, because such a session has a cost but no member to charge
        // it to.
        const bool sessionRuns = pc->status != PC_STATUS_OFFLINE && pc->status != PC_STATUS_AVAILABLE;
        if ((!pc->loginAccount.empty() && !ownSession) || (pc->loginAccount.empty() && sessionRuns)) {
            context.Reply().Send(BuildErrorReply(kPcLocked));
            return;
        }
        // A negative result is a failed read, 1 means that a PC holds the account, and anything
        // else means that none does. The failure must refuse the login: going on could leave one
        // account running on two PCs.
        PcInfo older;
        const int held = g_localDB.PcGetByLoginAccount(pair.account, older);
        if (held < 0) {
            context.Reply().Send(BuildErrorReply(kNoAccount));
            return;
        }
        if (held == 1) {
            // The account may already be on this very PC, for instance when its client logs in a
            // second time. That session is checked out like one on another PC, and a fresh one
            // follows. A staff or guest account found on another PC is refused instead of being
            // moved.
            const bool samePc = older.id == pc->id;
            if (IsStaffOrGuest(member->group) && !samePc) {
                context.Reply().Send(BuildErrorReply(kOtherMachine));
                return;
            }
            // The PC logging in is not locked again.
            CheckOutOldSession(context.Server(), older, *member, L"", L"Cost %.2f Change %.2f.", !samePc);
        }
        const std::wstring priceName = PriceNameFor(*pc, member->group);
        // An admin's login puts the PC into maintenance instead of a member session. The answer
        // below then leaves the minute fields at their initial values, since no end time is worked
        // out for that status.
        const bool admin = IsAdminGroup(member->group);
        const int status = admin ? PC_STATUS_MAINTENANCE : PC_STATUS_MEMBER_SESSION;
        if (PcStartSession(g_localDB, status, pc->id, pair.account, priceName, 0, 0.0f) != 1)
            WriteLog(L"*** ERROR *** Session start on %s failed", pc->name);
        // A member's session at the address ends an operator's rights there.
        context.Server().Operators().Close(PeerText(context));
        PostPcListRefresh();
        (void)g_localDB.ReportAdd(pair.account, pc->name, L"LOGIN", 0.0f, 0.0f, L"");

        // Starts as a copy of the row read before and is then read again, because the status and
        // the times that PcStartSession stored are not in the earlier copy.
        PcInfo now = *pc;
        (void)g_localDB.PcGet(pc->id, now);
        // Read again: the older session's charge came after the first read.
        const MemberInfo charged = MemberByAccount(pair.account).value_or(*member);
        // Times are in seconds and the answer is in whole minutes. With a start at 1000, an end at
        // 4600 and the clock at 1600, totalminute is 3600 / 60 = 60 and leftminute is 3000 / 60 =
        // 50.
        const int64_t seconds = CurrentTariffClock().now;
        SessionInfo answer;
        answer.username = pair.account;
        answer.price = priceName;
        answer.balance = Money(charged.balance);
        answer.status = now.status;
        if (now.status != PC_STATUS_MAINTENANCE) {
            answer.totalminute = static_cast<int>((now.disconnTime - now.connTime) / 60);
            answer.leftminute = static_cast<int>((now.disconnTime - seconds) / 60);
        }
        answer.membertype = member->group;
        answer.starttime = now.connTime;
        answer.duration = now.usedTime;
        session = std::move(answer);
        pcName = pc->name;
    }
    context.Reply().Send(BuildSessionReply(BuildSessionList(*session)));
    NotifyOperator(L"CheckNotifyLogin", L"NotifyLoginPath",
                   platform::Format(L"Member - %s just logged in, on %s.", pair.account, pcName), pcName);
}

// What updateinfo reads, which every PC asks for often, is kept until the next change.
std::optional<PcInfo> KeptRequestingPc(const RequestContext& context)
{
    // One cache for the requests of all PCs, keyed by the binary address. The used time grows
    // while the row stays unchanged, so it is worked out anew on each call, in the local copy and
    // not in the kept row.
    static CommittedCache<in_addr_t, PcInfo> kept;
    std::optional<PcInfo> pc =
        kept.Get(g_localDB, context.PeerAddress().sin_addr.s_addr, [&] { return RequestingPc(context); });
    if (pc)
        pc->usedTime = FormatUsedTime(pc->connTime, std::time(nullptr));
    return pc;
}

std::optional<MemberInfo> KeptMember(const std::wstring& account)
{
    // Keyed by the account text as the PC row holds it. The loader is MemberByAccount, so an empty
    // account yields no member here too.
    static CommittedCache<std::wstring, MemberInfo> kept;
    return kept.Get(g_localDB, account, [&] { return MemberByAccount(account); });
}

std::optional<PriceInfo> KeptPrice(const std::wstring& pcGroup, const std::wstring& memberGroup)
{
    // Both groups form the key, since the same PC group can have another plan for another member
    // group. A key of one group would hand a kept plan to the wrong members.
    static CommittedCache<std::pair<std::wstring, std::wstring>, PriceInfo> kept;
    return kept.Get(g_localDB, {pcGroup, memberGroup}, [&]() -> std::optional<PriceInfo> {
        PriceInfo price;
        if (g_localDB.PriceGetListByGroup(pcGroup, memberGroup, price) != 1)
            return std::nullopt;
        return price;
    });
}

// "&key=value" for each of the client's settings, its default where there is no value.
std::wstring ClientSettingsText(const std::vector<std::optional<std::wstring>>& values)
{
    // With no values at all the text is built from the defaults and begins
    // "&maxdisconnecttimemin=30&checktimeend=1". The leading "&" lets it be appended directly to
    // the session list.
    std::wstring text;
    for (size_t i = 0; i < std::size(kClientSettings); ++i) {
        // A list shorter than the table, even an empty one, counts as missing values. A stored
        // empty text is a value and is sent empty; the fallback does not replace it.
        const std::optional<std::wstring> value = i < values.size() ? values[i] : std::nullopt;
        // Each setting is encoded through a map of its own, so the text follows the order of the
        // table whatever order a QueryMap with several entries would give.
        QueryMap pair{{kClientSettings[i].key, value.value_or(kClientSettings[i].fallback)}};
        text += L"&" + BuildQueryString(pair);
    }
    return text;
}

// The client's settings as stored; their defaults while the database cannot be read.
std::wstring KeptClientSettings()
{
    // The settings are the same for each PC, so a single entry under the constant key 0 is enough.
    static CommittedCache<int, std::wstring> kept;
    const std::optional<std::wstring> stored = kept.Get(g_localDB, 0, []() -> std::optional<std::wstring> {
        // Built once, on the first load, and kept for later ones. The views point at string
        // literals in the table and so stay valid.
        static const std::vector<std::wstring_view> entries = [] {
            std::vector<std::wstring_view> keys;
            for (const ClientSetting& setting : kClientSettings)
                keys.emplace_back(setting.entry);
            return keys;
        }();
        const std::optional<std::vector<std::optional<std::wstring>>> values = ReadConfigTexts(g_localDB, entries);
        if (!values)
            return std::nullopt;
        return ClientSettingsText(*values);
    });
    return stored ? *stored : ClientSettingsText({});
}

// Answers even when the address has no PC row: a default PcInfo then stands in, the cost is 0 and
// the member type is guest. It takes no billing lock, because it changes no record and the PCs ask
// for it often.
void UpdateInfo(RequestContext& context)
{
    const std::optional<PcInfo> found = KeptRequestingPc(context);
    const PcInfo pc = found.value_or(PcInfo{});
    const std::optional<MemberInfo> member = KeptMember(pc.loginAccount);
    // An id of -1 counts as no record, for the member here and for the price below. Both pointers
    // refer to the local optionals, which must outlive the cost calculation.
    const MemberInfo* known = member && member->id != -1 ? &*member : nullptr;
    SessionInfo session;
    session.username = pc.loginAccount;
    switch (pc.status) {
    case PC_STATUS_OPEN_TIME:
        session.username = Translate(L"Open Time");
        break;
    case PC_STATUS_TIME_LIMIT:
        session.username = Translate(L"Time Limit");
        break;
    case PC_STATUS_MONEY_LIMIT:
        session.username = Translate(L"Money Limit");
        break;
    default:
        break;
    }
    // One price read gives the plan's name and the cost.
    const std::optional<PriceInfo> price = KeptPrice(pc.group, PriceMemberGroup(known));
    const PriceInfo* priced = price && price->id != -1 ? &*price : nullptr;
    session.price = PlanName(priced);
    const float cost = found ? ComputePcCost(pc, known, priced, 0, false, CurrentTariffClock()) : 0.0f;
    // Open time has nothing paid in advance, so the cost so far is shown. Other sessions show what
    // remains: a balance of 20.00 with a cost of 3.50 gives "16.50".
    session.balance = Money(pc.status == PC_STATUS_OPEN_TIME ? cost : pc.balance - cost);
    session.status = pc.status;
    if (pc.status == PC_STATUS_MEMBER_SESSION || pc.status == PC_STATUS_TIME_LIMIT ||
        pc.status == PC_STATUS_MONEY_LIMIT) {
        // Bonus is in minutes and moves the end back; the widening cast keeps the product from
        // overflowing an int. With a start at 1000, a stored end at 4600 and a bonus of 15, the
        // end is 5500 and the total 75 minutes; at 2800, 45 are left. Once the end has passed by a
        // minute or more, the minutes left are negative.
        const int64_t end = 60 * static_cast<int64_t>(pc.bonus) + pc.disconnTime;
        session.totalminute = static_cast<int>((end - pc.connTime) / 60);
        session.leftminute = static_cast<int>((end - CurrentTariffClock().now) / 60);
    }
    session.starttime = pc.connTime;
    session.duration = pc.usedTime;
    session.membertype = member ? member->group : kGuestGroup;
    context.Reply().Send(BuildSessionReply(BuildSessionList(session) + KeptClientSettings()));
}

// Ends the member's session from the PC itself. The cost is taken while the session still runs,
// then charged, and then the session is ended, all under one lock so that no other change can
// charge or end it in between.
void CheckOut(RequestContext& context)
{
    const AccountPair pair = context.Pair();
    PcInfo pc;
    MemberInfo member;
    {
        const auto billing = LockBilling();
        const std::optional<PcInfo> found = RequestingPc(context);
        // A PC in open time or under a limit has no login account, so no holder is found and the
        // customer is sent to the counter like one who names the wrong account.
        const std::optional<MemberInfo> holder = found ? MemberByAccount(found->loginAccount) : std::nullopt;
        // The account charged is the one logged in at the PC; a request naming another is refused.
        if (!found || !holder || !platform::EqualsAsciiNoCase(pair.account, found->loginAccount)) {
            context.Reply().Send(BuildErrorReply(kVisitCounter));
            return;
        }
        pc = *found;
        member = *holder;
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHECKOUT", 0.0f, 0.0f, L"");
        // Calculated once and used for both the report and the charge, so the two agree even if
        // the clock moves on. A cost of 3.50 is reported as -3.50 with the text "Cost 3.50 Change
        // 0.00".
        const float cost = SessionCost(pc.id);
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHANGE", 0.0f, -cost,
                                  platform::Format(L"Cost %.2f Change %.2f", cost, 0.0f));
        ChargeMember(member, cost);
        if (context.Server().EndPcSession(PeerText(context)) != 1)
            WriteLog(L"*** ERROR *** Session end on %s failed", pc.name);
        PostPcListRefresh();
    }
    // The client is told by the word what to do next: an admin's checkout answers CLIENTEXIT, any
    // other member's CLIENTCHECKOUT.
    context.Reply().Send(IsAdminGroup(member.group) ? "+OK CLIENTEXIT\r\n" : "+OK CLIENTCHECKOUT\r\n");
    NotifyOperator(L"CheckNotifyLogout", L"NotifyLogoutPath",
                   platform::Format(L"Member - %s just logged out from %s.", pc.loginAccount, pc.name), pc.name);
}

// The fields are the account, the old password and the new one, in that order. The PC must be
// known because its name goes into the report line, which is written only after the change has
// succeeded.
void ChangePassword(RequestContext& context)
{
    const std::optional<RequestFields> fields = context.RequireFields(3);
    if (!fields)
        return;
    const auto billing = LockBilling();
    const std::optional<PcInfo> pc = RequestingPc(context);
    if (!pc) {
        context.Reply().Send(BuildErrorReply(kNoClient));
        return;
    }
    const std::wstring& account = (*fields)[0];
    const std::optional<MemberInfo> member = MemberByAccount(account);
    if (!member) {
        context.Reply().Send(BuildErrorReply(kNoAccount));
        return;
    }
    // An empty old password opens an account created without one: never a staff account,
    // whose first password an Admin session sets.
    if ((*fields)[1].empty() && !MayHandleAccount(context.Operator(), member->group)) {
        WriteLog(L"*** ERROR *** %s tried to set the first password of %s", PeerText(context), account);
        context.Reply().Send(BuildNoPermissionReply());
        return;
    }
    std::wstring message;
    if (g_localDB.MemberChangePassword(account, (*fields)[1], (*fields)[2], 0, message) != 1) {
        context.Reply().Send(BuildErrorReply(message));
        return;
    }
    PostPcListRefresh();
    (void)g_localDB.ReportAdd(account, pc->name, L"CHANGEPASSWORD", 0.0f, 0.0f, L"");
    context.Reply().Send(kPasswordChanged);
}

// A count of decimal digits only, from 1 to INT_MAX.
std::optional<int> PositiveCount(const std::wstring& field)
{
    // Ten characters are enough for INT_MAX, 2147483647, and few enough that the 64-bit read below
    // cannot overflow. "0012" gives 12; "0", "+5", "-3" and "3000000000" give none, the last
    // through the range test.
    if (field.empty() || field.size() > 10 ||
        !std::all_of(field.begin(), field.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    const int64_t value = ReadInt64Field(field);
    if (value < 1 || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// The request supplies a product name and a count; the price comes from the product's record. The
// count is checked before the lock is taken, so a malformed request does not hold up session
// changes.
void GiveOrder(RequestContext& context)
{
    const std::optional<RequestFields> fields = context.RequireFields(2);
    if (!fields)
        return;
    const std::optional<int> count = PositiveCount((*fields)[1]);
    if (!count) {
        context.Reply().Send(BuildErrorReply(kBadCount));
        return;
    }
    const auto billing = LockBilling();
    const std::optional<PcInfo> pc = RequestingPc(context);
    if (!pc) {
        context.Reply().Send(BuildErrorReply(kNoClient));
        return;
    }
    const std::wstring& name = (*fields)[0];
    ProductInfo product;
    if (g_localDB.ProductGetListByName(name, product) != 1) {
        context.Reply().Send(BuildErrorReply(kNoProduct));
        return;
    }
    // The product is formed in double and rounded to float once, then tested before anything is
    // stored. A price of 1.25 and a count of 4 give 5.00.
    const float cost = static_cast<float>(static_cast<double>(product.price) * *count);
    if (!IsMoneyInRange(cost)) {
        context.Reply().Send(BuildErrorReply(kMoneyRangeMessage));
        return;
    }
    std::wstring message;
    if (g_localDB.OrderAdd(name, *count, product.price, pc->name, pc->loginAccount, cost, message) != 1) {
        context.Reply().Send(BuildErrorReply(message));
        return;
    }
    // The consoles are told after OrderAdd has succeeded, so a console that reacts by reading the
    // orders finds the new one.
    context.Reply().Send(kOrderAdded);
    // The queue keeps the pushed line one line whatever the PC's name holds.
    context.Server().Queues().AppendToConsoles(L"orderupdate " + pc->name);
}

// The minutes in the message are the configured warning time, not the time left in this session.
// Its default of 10 must stay equal to the fallback of TimeEndMin in kClientSettings, or the
// operator would read another number than the client was given.
void NotifyWarning(RequestContext& context)
{
    const std::optional<PcInfo> pc = RequestingPc(context);
    if (!pc) {
        context.Reply().Send(BuildErrorReply(kNoClient));
        return;
    }
    context.Reply().Send(BuildBareAckReply());
    NotifyOperator(L"CheckNotifyWarning", L"NotifyWarningPath",
                   platform::Format(L"%s has %s minutes left in current session.", pc->name,
                                    ReadConfigText(L"TimeEndMin").value_or(L"10")),
                   pc->name);
}

} // namespace

void ClientSessionCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    // The handlers get what they need through the RequestContext and keep nothing in this object.
    // A word without a line here is not served by this group.
    registry.Register(CommandWord::Login, Login);
    registry.Register(CommandWord::UpdateInfo, UpdateInfo);
    registry.Register(CommandWord::CheckOut, CheckOut);
    registry.Register(CommandWord::ChangePassword, ChangePassword);
    registry.Register(CommandWord::GiveOrder, GiveOrder);
    registry.Register(CommandWord::NotifyWarning, NotifyWarning);
}
