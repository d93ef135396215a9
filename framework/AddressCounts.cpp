/*
 * Keeps one count of open connections per IPv4 address, all under a single mutex. Each Admit that
 * returns true needs one matching Release; a refused connection must not be released, because that
 * would lower the count of the others.
 */
#include "framework/AddressCounts.h"

#include "framework/Log.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::chrono::seconds kRefusalLogInterval{10};

} // namespace

void AddressCounts::SetLimit(int limit)
{
    const std::lock_guard guard(lock_);
    limit_ = limit;
}

bool AddressCounts::Admit(const in_addr& address)
{
    const std::lock_guard guard(lock_);
    int& open = open_[address.s_addr];
    if (limit_ > 0 && open >= limit_) {
        const auto now = std::chrono::steady_clock::now();
        // The time is shared by all addresses, so one logged refusal silences the others for ten
        // seconds.
        if (now - lastRefusalLog_ >= kRefusalLogInterval) {
            lastRefusalLog_ = now;
            WriteLog(L"*** ERROR *** Connection from %s refused: it holds %d connections",
                     platform::FromUtf8(platform::AddressText(address)), open);
        }
        return false;
    }
    ++open;
    return true;
}

void AddressCounts::Release(const in_addr& address)
{
    const std::lock_guard guard(lock_);
    const auto found = open_.find(address.s_addr);
    // Erasing at zero keeps only addresses with open connections in the map.
    if (found != open_.end() && --found->second <= 0)
        open_.erase(found);
}

int AddressCounts::Count(const in_addr& address) const
{
    const std::lock_guard guard(lock_);
    const auto found = open_.find(address.s_addr);
    return found == open_.end() ? 0 : found->second;
}
