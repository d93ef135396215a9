// The money of the session dialogs: shares of a sum paid for several PCs, what is due and
// given back, who pays at the check-out, and the amounts an operator may type.
#include "console/session/SessionMoney.h"

#include <gtest/gtest.h>

#include "records/MemberInfo.h"
#include "records/PcInfo.h"

namespace {

// Adds whole cents instead of floats, so the total can be compared exactly: float shares such as
// 3.33, 3.33 and 3.34 would bring their own rounding errors into the sum.
long long SumOfCents(const std::vector<float>& shares)
{
    long long sum = 0;
    for (const float share : shares)
        sum += Cents(share);
    return sum;
}

TEST(SessionMoney, SharesOfAPaidSumAddUpToItAndTheLastTakesTheRemainder)
{
    struct Case {
        float sum;
        int count;
        std::vector<long long> cents;
    };
    // The expected cents come from dividing down and leaving the rest to the last share: 1000 / 3
    // gives 333 twice and 1000 - 666 = 334, while 5 / 3 gives 1 twice and 3. The last case lists
    // no cents, so only its count and total are checked. Floats near a million are 0.0625 apart,
    // so 999999.99f is held as 1000000.0.
    for (const Case& c :
         {Case{10.0f, 3, {333, 333, 334}}, Case{10.0f, 2, {500, 500}}, Case{0.05f, 3, {1, 1, 3}},
          Case{7.77f, 1, {777}}, Case{0.0f, 2, {0, 0}}, Case{999999.99f, 7, {}}}) {
        SCOPED_TRACE(std::to_string(c.sum) + " / " + std::to_string(c.count));
        const std::vector<float> shares = SplitPayment(c.sum, c.count);
        // Has to stop the test on a wrong count, because the loop below indexes the shares.
        ASSERT_EQ(shares.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(SumOfCents(shares), Cents(c.sum));
        for (size_t i = 0; i < c.cents.size(); ++i)
            EXPECT_EQ(Cents(shares[i]), c.cents[i]);
    }
    // A count of zero gives an empty list, so callers must not take a first or last share from it.
    EXPECT_TRUE(SplitPayment(10.0f, 0).empty());
}

TEST(SessionMoney, LimitSessionFiguresFollowWhatIsPaid)
{
    struct Case {
        float amount;
        int count;
        float paid;
        bool paidSum;
        long long toPay;
        long long returned;
        bool payable;
        long long firstShare;
    };
    // With paidSum false the amount is the price of one PC: 5.00 for 3 PCs makes 15.00 due, so
    // 14.99 is not payable and 20.00 gives 5.00 back. A payment that is too small returns 0, not a
    // negative sum. With paidSum true the sum due is the payment itself, and it is split like any
    // paid sum.
    for (const Case& c : {
             Case{5.0f, 3, 0.0f, false, 1500, 0, false, 500},
             Case{5.0f, 3, 14.99f, false, 1500, 0, false, 500},
             Case{5.0f, 3, 15.0f, false, 1500, 0, true, 500},
             Case{5.0f, 3, 20.0f, false, 1500, 500, true, 500},
             Case{0.0f, 2, 0.0f, false, 0, 0, false, 0},     // nothing paid never starts a session
             Case{0.0f, 2, 10.0f, true, 1000, 0, true, 500}, // prepaid: the PCs share the sum
             Case{0.0f, 3, 10.0f, true, 1000, 0, true, 333},
             Case{0.0f, 2, 2000000.0f, true, 200000000, 0, false, 100000000}, // beyond any payment
         }) {
        SCOPED_TRACE(std::to_string(c.paid) + (c.paidSum ? " shared" : " each"));
        const LimitSessionFigures figures = WorkOutLimitSession(c.amount, c.count, c.paid, c.paidSum);
        EXPECT_EQ(Cents(figures.toPay), c.toPay);
        EXPECT_EQ(Cents(figures.returnCharge), c.returned);
        EXPECT_EQ(figures.payable, c.payable);
        // The shares are filled in even when the figures are not payable. The size is asserted
        // first because front() on an empty vector is undefined.
        ASSERT_EQ(figures.perPc.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(Cents(figures.perPc.front()), c.firstShare);
    }
}

TEST(SessionMoney, CheckOutModeAndDiscountByStatusAndMember)
{
    MemberInfo guest;
    guest.id = 3;
    guest.group = L"guest";
    MemberInfo member;
    member.id = 4;
    member.group = L"Member";
    struct Case {
        int status;
        const MemberInfo* member;
        CheckOutMode mode;
        bool discount;
    };
    // Open time decides the mode whether or not a member is given. For the other statuses a member
    // gives Member, except one of the guest group, who is treated as Plain. The discount follows
    // the status alone.
    for (const Case& c : {Case{PC_STATUS_OPEN_TIME, nullptr, CheckOutMode::OpenTime, true},
                          Case{PC_STATUS_OPEN_TIME, &member, CheckOutMode::OpenTime, true},
                          Case{PC_STATUS_MEMBER_SESSION, &member, CheckOutMode::Member, false},
                          Case{PC_STATUS_MEMBER_SESSION, &guest, CheckOutMode::Plain, false},
                          Case{PC_STATUS_TIME_LIMIT, nullptr, CheckOutMode::Plain, true},
                          Case{PC_STATUS_MONEY_LIMIT, nullptr, CheckOutMode::Plain, true},
                          Case{PC_STATUS_FREE_SESSION, nullptr, CheckOutMode::Plain, false},
                          Case{PC_STATUS_MAINTENANCE, &member, CheckOutMode::Member, false}}) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(CheckOutModeOf(c.status, c.member), c.mode);
        EXPECT_EQ(IsDiscountAllowed(c.status), c.discount);
    }
}

TEST(SessionMoney, OnlyPlainAmountsInRangeAreMoney)
{
    struct Case {
        const wchar_t* text;
        std::optional<long long> cents;
    };
    // Blanks around the number and a missing leading zero are accepted. The upper limit is
    // inclusive: 1000000 passes and 1000001 does not. Signs, exponents, currency marks and a lone
    // point are refused.
    for (const Case& c :
         {Case{L"10", 1000}, Case{L" 4.5 ", 450}, Case{L"0.99", 99}, Case{L".5", 50},
          Case{L"1000000", 100000000}, Case{L"", std::nullopt}, Case{L"  ", std::nullopt},
          Case{L"-5", std::nullopt}, Case{L"abc", std::nullopt}, Case{L"5 $", std::nullopt},
          Case{L"1.2.3", std::nullopt}, Case{L"1e9", std::nullopt}, Case{L"1000001", std::nullopt},
          Case{L".", std::nullopt}, Case{L"inf", std::nullopt}}) {
        SCOPED_TRACE(std::wstring(L"'") + c.text + L"'");
        const std::optional<float> value = ParseMoney(c.text);
        // Asserted so that the expected cents below are not read from an empty optional.
        ASSERT_EQ(value.has_value(), c.cents.has_value());
        if (value) {
            EXPECT_EQ(Cents(*value), *c.cents);
        }
    }
}

} // namespace
