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

PcAgent::PcAgent(CafeRun& cafe, int pc, std::mt19937& random) : m_cafe(cafe), m_pc(pc), m_random(random)
{
    m_due = Clock::now() + cafe.CafeMinutes(Uniform(0, kLongestIdle));
}

void PcAgent::Step()
{
    if (m_inSession)
        End();
    else
        Start();
}

void PcAgent::End()
{
    const std::string address = PcAddress(m_pc);
    const bool byCounter = m_prepaid || Uniform(0, 9) < kCounterCheckoutTenths;
    const bool ended = byCounter ? m_cafe.Ask(m_cafe.Admin().address, "admincheckout",
                                              m_cafe.Admin().account + "\t" + address)
                                 : m_cafe.Ask(address, "checkout", MemberAccount(m_member) + "|");
    m_cafe.verdict.Check(ended, "a checkout of " + address + " was refused");
    if (!m_prepaid) {
        const std::optional<MemberInfo> after = m_cafe.ReadMember(MemberAccount(m_member));
        if (m_cafe.verdict.Check(after.has_value(), "a member cannot be read"))
            m_cafe.ledger.Charge(MemberAccount(m_member), m_balanceBefore - after->balance);
        m_cafe.pool.Return(m_member);
    }
    m_inSession = false;
    m_due = Clock::now() + m_cafe.CafeMinutes(Uniform(kShortestIdle, kLongestIdle));
}

int PcAgent::Uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

void PcAgent::Start()
{
    m_due = Clock::now() + m_cafe.CafeMinutes(Uniform(kShortestIdle, kLongestIdle));
    m_prepaid = Uniform(0, 9) < kPrepaidTenths;
    if (m_prepaid) {
        m_inSession = m_cafe.Ask(m_cafe.Admin().address, "opentime",
                                 platform::FormatNarrow("%s\t%d\t0\t%.2f\t7", m_cafe.Admin().account,
                                                        m_cafe.pcIds[static_cast<size_t>(m_pc)], kPrepaidMoney));
        if (m_inSession)
            m_cafe.ledger.PrepaidSession(kPrepaidMoney);
    } else if (const std::optional<int> member = m_cafe.pool.Take()) {
        m_member = *member;
        // Nobody else changes the member's balance until it is returned to the pool.
        const std::optional<MemberInfo> before = m_cafe.ReadMember(MemberAccount(m_member));
        m_inSession =
            before && m_cafe.Ask(PcAddress(m_pc), "login", MemberAccount(m_member) + "|" + kMemberPassword);
        if (!m_inSession) {
            m_cafe.pool.Return(m_member);
            return;
        }
        m_balanceBefore = before->balance;
        if (Uniform(0, 1) == 0 && m_cafe.Ask(PcAddress(m_pc), "giveorder", std::string(kProduct) + "\t1"))
            m_cafe.ledger.Order(PcHostname(m_pc), 1);
    }
    if (m_inSession)
        m_due = Clock::now() + m_cafe.CafeMinutes(Uniform(kShortestSession, kLongestSession));
}
