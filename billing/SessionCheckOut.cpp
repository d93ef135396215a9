/*
 * Closes a member's session in a fixed order: report the checkout, price the session, charge the
 * member, report the change, free the PC, then queue the lock command and refresh the PC list. A
 * failed charge or session end is logged and the remaining steps still run.
 */
#include "billing/SessionCheckOut.h"

#include <arpa/inet.h>

#include <algorithm>

#include "billing/PcListRefresh.h"
#include "billing/ServerQueues.h"
#include "billing/ServiceServer.h"
#include "billing/SessionChanges.h"
#include "billing/TariffOperations.h"
#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"

float SessionCost(int pcId)
{
    return std::max(PcGetCost(g_localDB, pcId, 0, 1), 0.0f);
}

void ChargeMember(const MemberInfo& member, float cost)
{
    std::wstring message;
    // A top-up with a negative amount is the charge; a cost of 0 leaves the account untouched.
    if (cost > 0.0f && g_localDB.MemberTopup(member.id, -cost, message) != 1)
        WriteLog(L"*** ERROR *** Charge of %s failed: %s", member.account, message);
}

void CheckOutOldSession(CServiceServer& server, const PcInfo& pc, const MemberInfo& member,
                        const std::wstring& checkoutDescription, const wchar_t* changeFormat, bool lockPc)
{
    (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHECKOUT", 0.0f, 0.0f, checkoutDescription);
    // Must come before EndPcSession, which clears the start time and money of the session being
    // priced.
    const float cost = SessionCost(pc.id);
    ChargeMember(member, cost);
    (void)g_localDB.ReportAdd(pc.loginAccount, pc.name, L"CHANGE", 0.0f, -cost,
                              platform::Format(changeFormat, cost, 0.0f));
    if (server.EndPcSession(pc.ip) != 1)
        WriteLog(L"*** ERROR *** Session end on %s failed", pc.name);
    in_addr address{};
    // An address that does not parse as IPv4 gets no lock command.
    if (lockPc && inet_pton(AF_INET, platform::ToUtf8(pc.ip).c_str(), &address) == 1)
        (void)server.QueueServerCmd(address.s_addr, 0, ID_SERVER_LOCKUI);
    PostPcListRefresh();
}
