#pragma once
// Many PCs at rest: every channel open and answered, one refresh per PC and period; the
// service's CPU share, resident size, threads and descriptors over a window, the delay of
// queued commands and the time of the PC list.
#include "cafe/LoadOptions.h"
#include "cafe/LoadService.h"
#include "cafe/Verdict.h"

void RunRestPhase(const LoadOptions& options, LoadService& service, Verdict& verdict);
