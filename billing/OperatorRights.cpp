/*
 * Decides whether a request may run, from its command word, the sender's session and, for two
 * words, the arguments. A table built at compile time gives the right each word needs; MayRun
 * applies it and then the finer rules on passwords and free sessions. OperatorSessions holds the
 * sessions by address, so a console must have been opened there before Find can supply the session
 * these checks take.
 */
#include "billing/OperatorRights.h"

#include <array>

#include "billing/ReplyForms.h"
#include "billing/RequestArguments.h"
#include "billing/ServerQueues.h"
#include "framework/Md5.h"
#include "framework/Translation.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/RecordLine.h"

namespace {

using enum CommandWord;

// What a café PC, or a console before its operator logged in, must still do.
constexpr CommandWord kOpenWords[] = {
    GetServerCmd, Login, UpdateSystemInfo, LoginAdmin, CheckOut, UpdateInfo, ChangePassword,
    GiveOrder, NotifyWarning, MemberChangePassword, ProductGroupGetListAll, ProductGroupGet,
    ProductGroupGetListByName, ProductGetListAll, ProductGet, ProductGetListByName, ProductGetListByGroup,
    ProductGetListBySearch, CheckConnect,
};

// Price plans, member groups, products and their groups, PC groups, report deletion, the
// fixed top-up, and exit and update of a client.
constexpr CommandWord kAdminWords[] = {
    ExitClient, CmdUpdateClient, PcUpdateGroup, PcGroupAddNew, PcGroupDelete, PcGroupUpdate, MemberTopUpFix,
    MemberGroupAddNew, MemberGroupDelete, MemberGroupUpdate, PriceAddNew, PriceDelete, PriceUpdate,
    ReportDelete, ProductGroupAddNew, ProductGroupDelete, ProductGroupUpdate, ProductAddNew, ProductDelete,
    ProductUpdate,
};

constexpr std::array<OperatorRight, kCommandWordCount> BuildRightTable()
{
    std::array<OperatorRight, kCommandWordCount> table{};
    // Operator is the default, so a word in neither list needs a session. The admin list is
    // applied last and would win if a word stood in both.
    table.fill(OperatorRight::Operator);
    for (const CommandWord word : kOpenWords)
        table[static_cast<size_t>(word)] = OperatorRight::None;
    for (const CommandWord word : kAdminWords)
        table[static_cast<size_t>(word)] = OperatorRight::Admin;
    return table;
}

constexpr std::array<OperatorRight, kCommandWordCount> kRightTable = BuildRightTable();

// memberchangepassword: account, old password, new password, no-check flag, op.
bool MayChangePassword(const std::optional<OperatorSession>& session, const std::wstring& argumentText)
{
    const RequestFields fields(argumentText);
    MemberInfo member;
    // Just one exact match counts as known; a failed or empty lookup leaves the account unknown.
    // With a session an unknown account passes, while without one it is refused once the no-check
    // flag is set.
    const bool known = g_localDB.MemberGetListByName(fields[0], member) == 1;
    if (session)
        return !known || MayHandleAccount(session, member.group);
    if (ReadIntField(fields[3]) == 0)
        return true; // the old password is checked
    return known && MaySetFirstPassword(session, member);
}

} // namespace

std::string BuildNoPermissionReply() { return BuildErrorReply(Translate(std::wstring(kNoPermissionMessage))); }

bool IsAdminSession(const std::optional<OperatorSession>& session) { return session && IsAdminGroup(session->group); }

bool MayHandleAccount(const std::optional<OperatorSession>& session, std::wstring_view group)
{
    // A missing session is treated like a Cashier's here: it passes for accounts outside the staff
    // groups.
    return IsAdminSession(session) || !IsStaffGroup(group);
}

bool MaySetFirstPassword(const std::optional<OperatorSession>& session, const MemberInfo& member)
{
    // Both conditions must hold, so even an Admin session gets false for an account that already
    // has a password.
    return member.password == GetMd5Text(L"") && MayHandleAccount(session, member.group);
}

std::wstring ByOperator(const std::optional<OperatorSession>& session)
{
    return platform::Format(L"By Vantrel Admin[%s]", session ? session->account : std::wstring());
}

OperatorRight RequiredRight(CommandWord word) { return kRightTable[static_cast<size_t>(word)]; }

// Works in two stages: the table's right first, then rules that depend on the arguments. A
// Cashier's StartSession passes the Operator case, but with field 2 equal to 1 it is refused at
// the end because that needs an Admin.
bool MayRun(CommandWord word, const std::optional<OperatorSession>& session, const std::wstring& argumentText)
{
    const bool admin = IsAdminSession(session);
    switch (RequiredRight(word)) {
    case OperatorRight::None:
        break;
    case OperatorRight::Operator:
        if (!session)
            return false;
        break;
    case OperatorRight::Admin:
        if (!admin)
            return false;
        break;
    }
    // The table leaves this word open to everyone, so the decision on whose password may change is
    // made here.
    if (word == MemberChangePassword)
        return MayChangePassword(session, argumentText);
    // startsession: op, PC id, free flag, account.
    if (word == StartSession && ReadIntField(RequestFields(argumentText)[2]) == 1)
        return admin;
    return true;
}

void OperatorSessions::Open(const std::wstring& address, OperatorSession session)
{
    // The lock is held across the queue call so that session and console list change together. The
    // mutex is not recursive: AddConsole and RemoveConsole must not call back into this object.
    // Opening an address again replaces its session.
    const std::lock_guard guard(lock_);
    sessions_[address] = std::move(session);
    queues_.AddConsole(address);
}

void OperatorSessions::Close(const std::wstring& address)
{
    const std::lock_guard guard(lock_);
    sessions_.erase(address);
    queues_.RemoveConsole(address);
}

std::optional<OperatorSession> OperatorSessions::Find(const std::wstring& address) const
{
    const std::lock_guard guard(lock_);
    const auto found = sessions_.find(address);
    if (found == sessions_.end())
        return std::nullopt;
    // Returns a copy made under the lock, so the caller can go on using it after another thread
    // closes or replaces the session.
    return found->second;
}
