/*
 * Does the session dialogs' sums in whole cents, where fractions cannot drift, and goes back to
 * float at the end. WorkOutLimitSession builds on SplitPayment and Cents; the other functions
 * classify a session or convert between text and money.
 */
#include "console/session/SessionMoney.h"

#include <algorithm>
#include <cmath>

#include "console/forms/FormInput.h"
#include "platform/Format.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

long long Cents(float value)
{
    // Rounding matters: 0.29f is stored slightly below 0.29, and cutting would give 28 cents.
    return std::llround(static_cast<double>(value) * 100.0);
}

std::vector<float> SplitPayment(float sum, int count)
{
    std::vector<float> shares;
    if (count <= 0)
        return shares;
    const long long total = Cents(sum);
    const long long share = total / count;
    for (int i = 0; i < count; ++i) {
        // 10.00 for 3 PCs is 1000 cents: two shares of 333 and a last one of 334.
        const long long cents = i + 1 < count ? share : total - share * (count - 1);
        shares.push_back(static_cast<float>(static_cast<double>(cents) / 100.0));
    }
    return shares;
}

LimitSessionFigures WorkOutLimitSession(float amountPerPc, int count, float paid, bool paidSum)
{
    LimitSessionFigures figures;
    if (paidSum) {
        figures.perPc = SplitPayment(paid, count);
        figures.toPay = static_cast<float>(static_cast<double>(Cents(paid)) / 100.0);
    } else {
        figures.perPc.assign(static_cast<size_t>(std::max(count, 0)), amountPerPc);
        figures.toPay = static_cast<float>(static_cast<double>(Cents(amountPerPc) * count) / 100.0);
    }
    // At 2.50 for each of 3 PCs 750 cents are due, so 10.00 paid is payable and returns 2.50. With
    // paidSum the sum due is the paid sum itself, so nothing is returned.
    const long long paidCents = Cents(paid);
    const long long dueCents = Cents(figures.toPay);
    figures.payable = IsMoneyInRange(paid) && paidCents > 0 && paidCents >= dueCents;
    figures.returnCharge =
        paidCents > dueCents ? static_cast<float>(static_cast<double>(paidCents - dueCents) / 100.0) : 0.0f;
    return figures;
}

CheckOutMode CheckOutModeOf(int status, const MemberInfo* member)
{
    // Open time is tested first, so a member on such a session still gets OpenTime.
    if (status == PC_STATUS_OPEN_TIME)
        return CheckOutMode::OpenTime;
    if (member && member->id >= 0 && !IsGuestGroup(member->group))
        return CheckOutMode::Member;
    return CheckOutMode::Plain;
}

bool IsDiscountAllowed(int status)
{
    return status == PC_STATUS_OPEN_TIME || status == PC_STATUS_TIME_LIMIT || status == PC_STATUS_MONEY_LIMIT;
}

std::wstring MoneyText(float value)
{
    return platform::Format(L"%.2f", value);
}

float ReadMoney(std::wstring_view text)
{
    return ReadFloatField(text);
}

std::optional<float> ParseMoney(std::wstring_view text)
{
    const std::optional<float> value = ParseDecimalText(text);
    if (!value || *value < 0.0f)
        return std::nullopt;
    return value;
}
