#pragma once
// The requests with which a café PC runs its own session ("login", "updateinfo", "checkout",
// "changepassword", "giveorder", "notifywarning"), and the pieces the operator's session
// commands share with them: the session answer, the check-out of an account's older session
// and the operator's pop-up on the server PC.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "billing/CommandHandlers.h"
#include "billing/SessionInfo.h"
#include "platform/CurrentInstance.h"

class CServiceServer;
struct MemberInfo;
struct PcInfo;

// The server program's windows reload their PC list.
inline constexpr unsigned WM_REFRESH_PC_LIST = 0x405;
void PostPcListRefresh();

// The value of the shared setting; none when it has no row.
[[nodiscard]] std::optional<std::wstring> ReadConfigText(const std::wstring& key);

// The session values as a key=value list (without "+OK ").
[[nodiscard]] std::wstring BuildSessionList(const SessionInfo& session);

// Ends the session of the account on the PC it holds: CHECKOUT and CHANGE rows, the member
// charged what the session cost, the PC freed. With lockPc the PC's client is told to lock.
// The caller holds the billing lock.
void CheckOutOldSession(CServiceServer& server, const PcInfo& pc, const MemberInfo& member,
                        const std::wstring& checkoutDescription, const wchar_t* changeFormat, bool lockPc);

// Starts a program in the session of the user at the server PC; tests record what it gets.
// It remembers the pop-ups it showed, so that each source gets at most one a minute.
class UserSessionLauncher {
public:
    virtual ~UserSessionLauncher() = default;
    virtual bool Launch(const std::vector<std::wstring>& arguments) = 0;

    // False when the source had a pop-up of this switch within the last minute.
    [[nodiscard]] bool PopupAllowed(const std::wstring& switchKey, const std::wstring& source);

private:
    std::mutex lock_;
    std::map<std::pair<std::wstring, std::wstring>, std::chrono::steady_clock::time_point> shown_;
};
platform::CurrentInstance<UserSessionLauncher>& OperatorPopupLauncher();

// The pop-up for the operator when the switch entry is on: this program with
// "-notification", "-msg=<message>" and "-soundpath=<path entry>" as separate arguments. The
// message loses control characters and '"'; a sound path that is no regular file is left
// empty. One pop-up per source and switch a minute, so no peer can flood the desktop.
void NotifyOperator(const std::wstring& switchKey, const std::wstring& pathKey, const std::wstring& message,
                    const std::wstring& source);

class ClientSessionCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
