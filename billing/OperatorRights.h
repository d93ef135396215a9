#pragma once
// Operator sessions and the right each request word needs. A console's operator is known by
// the address it sends from: "loginadmin" opens its session, its own "admincheckout" closes
// it. The dispatcher checks the word's right before the handler runs.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "billing/CommandCatalogue.h"
#include "records/MemberGroups.h"

class ServerQueues;

struct OperatorSession {
    std::wstring account;
    std::wstring group; // "Admin" or "Cashier"
};

enum class OperatorRight {
    None,     // open to every peer
    Operator, // an operator session
    Admin,    // an Admin operator's session
};

// The right the word needs before its arguments are read.
[[nodiscard]] OperatorRight RequiredRight(CommandWord word);

inline constexpr std::wstring_view kNoPermissionMessage = L"You have no permission to do this.";

// "-ERR " and the translated kNoPermissionMessage.
[[nodiscard]] std::string BuildNoPermissionReply();

[[nodiscard]] bool IsAdminSession(const std::optional<OperatorSession>& session);
// Whether the session may see and change an account of the group: a Cashier's neither sees
// nor changes the accounts of the staff groups.
[[nodiscard]] bool MayHandleAccount(const std::optional<OperatorSession>& session, std::wstring_view group);
struct MemberInfo;
// Whether the account's password may be set without its old one: only an account that has
// none yet (the digest of the empty text), and a staff account's only by an Admin session,
// so that no stranger makes himself an operator.
[[nodiscard]] bool MaySetFirstPassword(const std::optional<OperatorSession>& session, const MemberInfo& member);
// "By Vantrel Admin[<account>]", the end of the descriptions of console changes: the account of
// the sender's session, whatever the request's op field names; "By Vantrel Admin[]" without one.
[[nodiscard]] std::wstring ByOperator(const std::optional<OperatorSession>& session);

// Whether the request may run for the sender's session (none when it has none). Beyond the
// word's right: a free session needs an Admin; a password set without the old one needs an
// operator session, unless the account has no password yet; a Cashier may not touch the
// password of a staff account.
[[nodiscard]] bool MayRun(CommandWord word, const std::optional<OperatorSession>& session,
                          const std::wstring& argumentText);

// The sessions by dotted address; the console list follows them.
class OperatorSessions {
public:
    explicit OperatorSessions(ServerQueues& queues) : queues_(queues) {}

    void Open(const std::wstring& address, OperatorSession session);
    void Close(const std::wstring& address);
    [[nodiscard]] std::optional<OperatorSession> Find(const std::wstring& address) const;

private:
    ServerQueues& queues_;
    mutable std::mutex lock_;
    std::map<std::wstring, OperatorSession> sessions_;
};
