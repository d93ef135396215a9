#pragma once
// A café on its own service: members made at the start, PCs whose members log in, order and
// check out at café rates (time compressed), consoles that run their PC-tab pass every second,
// prepaid sessions, top-ups and sales; then the service is stopped and its database checked.
#include "cafe/LoadOptions.h"
#include "cafe/Verdict.h"

void RunCafePhase(const LoadOptions& options, Verdict& verdict);
