#pragma once
// The one lock of the billing service's session changes. Whatever reads a PC's session or a
// member's account and then changes it holds this lock from the read to the last write, so
// that no other change of the same PC or member comes in between. It is recursive: a holder
// may call an operation that takes it again. Take it before any records store lock.
#include <mutex>

[[nodiscard]] inline std::unique_lock<std::recursive_mutex> LockBilling()
{
    static std::recursive_mutex billing;
    return std::unique_lock(billing);
}
