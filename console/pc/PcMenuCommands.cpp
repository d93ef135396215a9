/*
 * Answers whether a command may run from its id and a snapshot of the selection, and turns button
 * and edit texts into checked limits. The functions keep no state; apart from the translations
 * StatusFromText looks up, results depend on the arguments alone. For limits, LeadingNumberText
 * cuts the number off its unit, and LimitMinutes or LimitMoney then parses it and checks the
 * range. A snapshot's status describes a single selected PC, so the rules look at the count before
 * relying on it.
 */
#include "console/pc/PcMenuCommands.h"

#include <cwctype>

#include "billing/Tariff.h"
#include "console/forms/FormInput.h"
#include "console/pc/DlgChildPC.h"
#include "framework/TextSplit.h"
#include "framework/Translation.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

namespace {

bool IsFree(int status)
{
    return status == PC_STATUS_OFFLINE || status == PC_STATUS_AVAILABLE;
}

// The text's leading number: an optional sign, digits and, when decimals are taken, a point
// with more digits.
std::wstring_view LeadingNumberText(std::wstring_view text, bool decimals)
{
    // Leading spaces and the sign stay in the result, which may also be empty or a bare sign;
    // judging that is left to the parser. "5.00 $" gives "5.00" with decimals and "5" without.
    size_t end = 0;
    while (end < text.size() && std::iswspace(text[end]))
        ++end;
    if (end < text.size() && (text[end] == L'-' || text[end] == L'+'))
        ++end;
    const auto digits = [&] {
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9')
            ++end;
    };
    digits();
    if (decimals && end < text.size() && text[end] == L'.') {
        ++end;
        digits();
    }
    return text.substr(0, end);
}

} // namespace

bool IsPcCommandEnabled(unsigned id, const PcSelection& selection)
{
    const int n = selection.count;
    const int s = selection.status;
    const bool one = n == 1;
    // The own PC blocks power commands only when selected alone; among several rows SendPower
    // leaves it out itself.
    const bool powerAllowed = n >= 1 && !(one && selection.ownAddress);
    switch (id) {
    case kStartPrepaid:
    case kStartPostpaid:
        // With several rows, or none, there is no single status to judge. The command stays
        // enabled, and StartSessions or the prepaid command checks each PC and reports what it
        // could not use.
        return !one || IsFree(s);
    case kStartFree:
        return selection.admin && (!one || IsFree(s));
    case kStartMember:
        return one && IsFree(s);
    case kCheckOut:
        return !one || !IsFree(s);
    case kBonusTime:
        return !one || !(IsFree(s) || s == PC_STATUS_MAINTENANCE || s == PC_STATUS_FREE_SESSION);
    case kMoveClient:
        return one && !(IsFree(s) || s == PC_STATUS_MAINTENANCE || s == PC_STATUS_FREE_SESSION);
    case kWakeOnLan:
    case kShutdown:
    case kReboot:
    case kLogoff:
        return powerAllowed;
    case kRemoteControl:
    case kRemoteMonitor:
        return n >= 1 && !selection.firstOwnAddress;
    case kDeletePcs:
        return n >= 1 && (!one || IsFree(s));
    case kOrders:
    case kShowProcesses:
        return one;
    case kStartAdmin:
    case kExitClient:
        return selection.admin && one && s == PC_STATUS_AVAILABLE;
    case kUpdateClient:
        return selection.admin && one && s != PC_STATUS_OFFLINE;
    case CDlgChildPC::kManageGroups:
        return selection.admin;
    case CDlgChildPC::kTopUp:
        return one && !selection.accountEmpty;
    case CDlgChildPC::kAddMinutes:
    case CDlgChildPC::kAddMoney:
        return n >= 1 && (!one || TakesLimitedSession(s));
    default:
        break;
    }
    if (id >= kFirstGroupItem && id <= kLastGroupItem)
        return selection.admin;
    if (id >= CDlgChildPC::kFirstQuickButton && id <= CDlgChildPC::kLastQuickButton)
        return n >= 1 && (!one || TakesLimitedSession(s));
    return true;
}

int StatusFromText(const std::wstring& text)
{
    static constexpr const wchar_t* kTexts[] = {L"Available",   L"Member Session", L"Checkout",
                                                L"Maintenance", L"Open Time",      L"Time Limit",
                                                L"Money Limit", L"Free Session"};
    // The table is indexed by status minus PC_STATUS_AVAILABLE, so its texts must stay in the
    // order of the status codes.
    for (int status = PC_STATUS_AVAILABLE; status <= PC_STATUS_FREE_SESSION; ++status) {
        if (text == Translate(kTexts[status - PC_STATUS_AVAILABLE]))
            return status;
    }
    return PC_STATUS_OFFLINE;
}

bool TakesLimitedSession(int status)
{
    switch (status) {
    case PC_STATUS_MEMBER_SESSION:
    case PC_STATUS_CHECKOUT:
    case PC_STATUS_MAINTENANCE:
    case PC_STATUS_OPEN_TIME:
    case PC_STATUS_FREE_SESSION:
        return false;
    // Free PCs and those with a time or money limit end here, as does any code not listed above.
    default:
        return true;
    }
}

std::vector<std::wstring> QuickButtonValues(std::wstring_view setting)
{
    std::vector<std::wstring> values;
    for (const std::wstring_view part : SplitSkippingEmpty(setting, L',')) {
        if (values.size() == kQuickButtonsPerKind)
            break;
        values.emplace_back(part);
    }
    return values;
}

std::optional<int> LimitMinutes(std::wstring_view text)
{
    const std::optional<int> minutes = ParseCountText(LeadingNumberText(text, false));
    // A negative number keeps its sign through the cut and is refused here; the maximum itself is
    // still allowed.
    if (!minutes || *minutes <= 0 || *minutes > kMaxTariffMinutes)
        return std::nullopt;
    return minutes;
}

std::optional<float> LimitMoney(std::wstring_view text)
{
    const std::optional<float> money = ParseDecimalText(LeadingNumberText(text, true));
    // Zero is refused, so an edit left empty, which shows a zero amount, cannot start a session.
    if (!money || *money <= 0.0f || *money > kMoneyLimit)
        return std::nullopt;
    return money;
}
