/*
 * Plays one PC as a machine of two states: Step ends a running session or tries to start one, and
 * both ways set the next due time. A prepaid session is opened and ended through the counter. For
 * a member's session the balance is read before the login and after the checkout, and the drop
 * goes to the ledger as the charge.
 */
#include "cafe/PcAgent.h"

#include "cafe/PeerAddresses.h"
#include "platform/Format.h"

namespace {

using Clock = std::chrono::steady_clock;

// Café minutes: a session lasts 10 to 60, a PC stands idle 1 to 10 between sessions.
constexpr int kShortestSession = 10;
constexpr int kLongestSession = 60;
constexpr int kShortestIdle = 1;
constexpr int kLongestIdle = 10;
// Out of ten: prepaid sessions the counter opens, member sessions the counter ends.
constexpr int kPrepaidTenths = 2;
constexpr int kCounterCheckoutTenths = 3;

} // namespace

PcAgent::PcAgent(CafeRun& cafe, int pc, std::mt19937& random) : cafe_(cafe), pc_(pc), random_(random)
{
    // A first wait of 0 to 10 minutes spreads the PCs' first sessions over time.
    due_ = Clock::now() + cafe.CafeMinutes(Uniform(0, kLongestIdle));
}

void PcAgent::Step()
{
    if (inSession_)
        End();
    else
        Start();
}

void PcAgent::End()
{
    const std::string address = PcAddress(pc_);
    // The draw has ten equally likely values, so below 3 means three in ten. A prepaid session has
    // no member to check out and skips the draw.
    const bool byCounter = prepaid_ || Uniform(0, 9) < kCounterCheckoutTenths;
    const bool ended = byCounter ? cafe_.Ask(cafe_.Admin().address, "admincheckout",
                                              cafe_.Admin().account + "\t" + address)
                                 : cafe_.Ask(address, "checkout", MemberAccount(member_) + "|");
    cafe_.verdict.Check(ended, "a checkout of " + address + " was refused");
    if (!prepaid_) {
        // A balance of 20.00 before and 17.50 after books 2.50. The read must precede the return
        // to the pool, as the next holder may change the balance.
        const std::optional<MemberInfo> after = cafe_.ReadMember(MemberAccount(member_));
        if (cafe_.verdict.Check(after.has_value(), "a member cannot be read"))
            cafe_.ledger.Charge(MemberAccount(member_), balanceBefore_ - after->balance);
        cafe_.pool.Return(member_);
    }
    inSession_ = false;
    due_ = Clock::now() + cafe_.CafeMinutes(Uniform(kShortestIdle, kLongestIdle));
}

int PcAgent::Uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random_);
}

void PcAgent::Start()
{
    // Set first, so that a refused start or an empty pool still leaves a time for the next try; a
    // started session overwrites it below.
    due_ = Clock::now() + cafe_.CafeMinutes(Uniform(kShortestIdle, kLongestIdle));
    prepaid_ = Uniform(0, 9) < kPrepaidTenths;
    if (prepaid_) {
        inSession_ = cafe_.Ask(cafe_.Admin().address, "opentime",
                                 platform::FormatNarrow("%s\t%d\t0\t%.2f\t7", cafe_.Admin().account,
                                                        cafe_.pcIds[static_cast<size_t>(pc_)], kPrepaidMoney));
        if (inSession_)
            cafe_.ledger.PrepaidSession(kPrepaidMoney);
    } else if (const std::optional<int> member = cafe_.pool.Take()) {
        member_ = *member;
        // Nobody else changes the member's balance until it is returned to the pool.
        const std::optional<MemberInfo> before = cafe_.ReadMember(MemberAccount(member_));
        inSession_ =
            before && cafe_.Ask(PcAddress(pc_), "login", MemberAccount(member_) + "|" + kMemberPassword);
        // Step calls End just for a running session, so a member whose login failed must go back
        // here or the pool would lose it.
        if (!inSession_) {
            cafe_.pool.Return(member_);
            return;
        }
        balanceBefore_ = before->balance;
        if (Uniform(0, 1) == 0 && cafe_.Ask(PcAddress(pc_), "giveorder", std::string(kProduct) + "\t1"))
            cafe_.ledger.Order(PcHostname(pc_), 1);
    }
    if (inSession_)
        due_ = Clock::now() + cafe_.CafeMinutes(Uniform(kShortestSession, kLongestSession));
}
