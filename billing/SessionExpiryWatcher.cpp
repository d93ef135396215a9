#include "billing/SessionExpiryWatcher.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "billing/BillingLock.h"
#include "billing/OperatorPopup.h"
#include "billing/PcListRefresh.h"
#include "billing/ServiceServer.h"
#include "billing/SessionChanges.h"
#include "billing/TariffOperations.h"
#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"

platform::CurrentInstance<ExpiryWatcherClock>& CurrentExpiryWatcherClock()
{
    static platform::CurrentInstance<ExpiryWatcherClock> clock(std::make_shared<ExpiryWatcherClock>(
        ExpiryWatcherClock{[] { return static_cast<int64_t>(std::time(nullptr)); }}));
    return clock;
}

namespace {

// The statuses whose PCs have no time or money that runs out.
constexpr int kUnwatchedStatuses[] = {PC_STATUS_OFFLINE, PC_STATUS_AVAILABLE, PC_STATUS_MAINTENANCE,
                                      PC_STATUS_OPEN_TIME, PC_STATUS_FREE_SESSION};

} // namespace

bool IsWatchedStatus(int status)
{
    return std::find(std::begin(kUnwatchedStatuses), std::end(kUnwatchedStatuses), status) ==
           std::end(kUnwatchedStatuses);
}

bool HasSessionExpired(const PcInfo& pc, int64_t now)
{
    // In 64 bits: a large bonus must not wrap into an end long past.
    return pc.disconnTime + 60 * static_cast<int64_t>(pc.bonus) < now;
}

namespace {

// What the ended session is charged. A member session's planned end is the time its balance
// lasted, so the whole balance is due; a planned end not after the start bought no time, and
// then only the time used is charged. Never a negative amount, which would pay money in.
float ExpiryCharge(const PcInfo& pc, int64_t now)
{
    if (pc.status == PC_STATUS_MEMBER_SESSION && pc.disconnTime <= pc.connTime) {
        TariffClock clock;
        clock.now = now;
        return std::clamp(PcGetCost(g_localDB, pc.id, 0, 1, clock), 0.0f, std::max(pc.balance, 0.0f));
    }
    return std::max(pc.balance, 0.0f);
}

// Charges and ends the PC's session when it is still watched and expired, read again under
// the billing lock so that a checkout, top-up or bonus since the list was read counts.
bool EndWhenExpired(CServiceServer& server, int pcId, const std::function<int64_t()>& clock)
{
    PcInfo pc;
    {
        const auto billing = LockBilling();
        const int64_t now = clock();
        if (g_localDB.PcGet(pcId, pc) != 1 || !IsWatchedStatus(pc.status) || !HasSessionExpired(pc, now))
            return false;
        MemberInfo member;
        member.id = -1;
        if (!pc.loginAccount.empty() && g_localDB.MemberGetListByName(pc.loginAccount, member) != 1)
            member.id = -1;
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHECKBALANCE", 0.0f, 0.0f,
                                  L"Your account has insufficient balance.");
        const float charge = ExpiryCharge(pc, now);
        std::wstring message;
        if (member.id != -1 && charge > 0.0f && g_localDB.MemberTopup(member.id, -charge, message) != 1)
            WriteLog(L"*** ERROR *** Charge of %s failed: %s", pc.loginAccount, message);
        (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHANGE", 0.0f, -charge,
                                  platform::Format(L"Cost %.2f Change %.2f", charge, 0.0f));
        if (server.EndPcSession(pc.ip) != 1)
            WriteLog(L"*** ERROR *** Session end on %s failed", pc.name);
        if (const auto address = platform::ParseIpv4(platform::ToUtf8(pc.ip), 0))
            (void)server.QueueServerCmd(address->sin_addr.s_addr, 0, ID_SERVER_LOCKUI);
    }
    PostPcListRefresh();
    NotifyOperator(L"CheckNotifyLogout", L"NotifyLogoutPath",
                   platform::Format(L"Member - %s just logged out from %s.", pc.loginAccount, pc.name),
                   pc.name);
    return true;
}

} // namespace

int EndExpiredSessions(CServiceServer& server, const std::function<int64_t()>& now)
{
    // Only the watched PCs are read: a café at rest has hundreds of PCs and none of them to end.
    std::vector<PcInfo> pcs;
    if (g_localDB.PcGetListOutsideStatuses(kUnwatchedStatuses, pcs) != 1)
        return 0;
    int ended = 0;
    for (const PcInfo& pc : pcs) {
        if (EndWhenExpired(server, pc.id, now))
            ++ended;
    }
    return ended;
}

int CServiceServer::WatchSessionExpiry(const WorkerTaskInfo& /*task*/)
{
    const std::shared_ptr<ExpiryWatcherClock> clock = CurrentExpiryWatcherClock().get();
    int64_t last = clock->now();
    while (IsRunning()) {
        const int64_t now = clock->now();
        if (now >= last + kExpiryPassSeconds) {
            last = now;
            (void)EndExpiredSessions(*this, clock->now);
        }
        std::this_thread::sleep_for(jobWaitStep_);
    }
    return 1;
}
