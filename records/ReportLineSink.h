#pragma once
// Where ReportAdd hands the console line of each event: the billing service registers the
// queue of its consoles' log channels here. A sink is called under this registry's own lock,
// so that it cannot be unregistered (and destroyed) while a line is being handed over; it
// must not call back into the registry.
#include <functional>
#include <string_view>

using ReportLineSink = std::function<void(std::wstring_view line)>;

// Replaces the registered sink; the owner names it for the later unregistering.
void SetReportLineSink(const void* owner, ReportLineSink sink);
// Unregisters the sink when the owner's is the registered one.
void ClearReportLineSink(const void* owner);
// Hands the line to the sink; false when none is registered.
bool HandReportLine(std::wstring_view line);
