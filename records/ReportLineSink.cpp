/*
 * Keeps one process-wide sink with its owner and passes lines to it. Setting, clearing and handing
 * over share one mutex, so a slow sink holds up all three.
 */
#include "records/ReportLineSink.h"

#include <mutex>
#include <utility>

namespace {

struct Registry {
    std::mutex lock;
    const void* owner = nullptr;
    ReportLineSink sink;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

void SetReportLineSink(const void* owner, ReportLineSink sink)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.lock);
    registry.owner = owner;
    registry.sink = std::move(sink);
}

void ClearReportLineSink(const void* owner)
{
    Registry& registry = TheRegistry();
    // Waits for a running hand-over; once this returns, the owner's sink is no longer called.
    const std::lock_guard lock(registry.lock);
    // If B has replaced A's sink, a late clear by A leaves B's in place.
    if (registry.owner == owner) {
        registry.owner = nullptr;
        registry.sink = nullptr;
    }
}

bool HandReportLine(std::wstring_view line)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.lock);
    if (!registry.sink) {
        return false;
    }
    registry.sink(line);
    return true;
}
