#pragma once
// The session-expiry watcher: every kExpiryPassSeconds of the wall clock it charges and ends
// each watched session whose planned end plus its bonus minutes has passed, and tells the PC
// to lock.
#include <cstdint>
#include <functional>

#include "platform/CurrentInstance.h"

class CServiceServer;
struct PcInfo;

inline constexpr int64_t kExpiryPassSeconds = 3;

// The watcher's wall clock in seconds since 1970; tests replace it.
struct ExpiryWatcherClock {
    std::function<int64_t()> now;
};
platform::CurrentInstance<ExpiryWatcherClock>& CurrentExpiryWatcherClock();

// Sessions the watcher ends: every status but offline, available, an Admin account's, open
// time and free.
[[nodiscard]] bool IsWatchedStatus(int status);

// The planned end plus the bonus minutes lies before now.
[[nodiscard]] bool HasSessionExpired(const PcInfo& pc, int64_t now);

// One pass over all PCs at the clock's time; the number of sessions ended.
int EndExpiredSessions(CServiceServer& server, const std::function<int64_t()>& now);
