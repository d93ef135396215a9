#include "records/ReportLineSink.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& SinkLock()
{
    static std::mutex lock;
    return lock;
}

ReportLineSink& Sink()
{
    static ReportLineSink sink;
    return sink;
}

} // namespace

void SetReportLineSink(ReportLineSink sink)
{
    const std::lock_guard lock(SinkLock());
    Sink() = std::move(sink);
}

bool HandReportLine(std::wstring_view line)
{
    const std::lock_guard lock(SinkLock());
    if (!Sink()) {
        return false;
    }
    Sink()(line);
    return true;
}
