/*
 * Reads a PC's record, running cost and member from the remote database into a CheckOutSession,
 * and later sends the check-out built from that session. PrepareCheckOut has to succeed first,
 * because SendCheckOut names the PC by the address stored there.
 */
#include "console/session/PcCheckOut.h"

#include "billing/ServiceLink.h"
#include "billing/TariffOperations.h"
#include "console/session/ServiceRequest.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"

int PrepareCheckOut(int pcId, CheckOutSession& session, std::wstring& message)
{
    PcInfo pc;
    pc.id = -1;
    const int result = g_remoteDB.PcGet(pcId, pc);
    // Both the result and the id must fit before anything is stored, so a failed call leaves
    // session untouched; a result of 1 with another id is returned as 0.
    if (result != 1 || pc.id != pcId) {
        message = result == -1 ? kConnectFailedText : result == -2 ? kSendFailedText : kNoClientText;
        return result == 1 ? 0 : result;
    }
    session.pcId = pcId;
    session.address = pc.ip;
    session.pcName = pc.name;
    session.account = pc.loginAccount;
    session.status = pc.status;
    session.prePaid = pc.balance;
    session.cost = FetchCheckOutCost(pcId);
    MemberInfo member;
    // Without a login account no member is looked up, and CheckOutModeOf gets null.
    const bool isMember = !pc.loginAccount.empty() &&
                          g_remoteDB.MemberGetListByName(pc.loginAccount, member) == 1 && member.id >= 0;
    session.mode = CheckOutModeOf(pc.status, isMember ? &member : nullptr);
    session.discountAllowed = IsDiscountAllowed(pc.status);
    return 1;
}

float FetchCheckOutCost(int pcId)
{
    return PcGetCost(g_remoteDB, pcId, 0, 1);
}

int SendCheckOut(const CheckOutSession& session, const std::optional<CheckOutDiscount>& discount,
                 std::wstring& message)
{
    RemoteArguments arguments;
    arguments.Operator().Text(session.address);
    // The 1, the money and the note go out only with a discount; otherwise the address is the last
    // argument.
    if (discount)
        arguments.Int(1).Money(discount->realPay).Text(discount->note);
    return SendToService(L"admincheckout", arguments, message);
}
