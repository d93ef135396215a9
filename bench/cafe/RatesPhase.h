#pragma once
// Requests per second of the service at many concurrent connections, one request per
// connection as the peers send them, against a bare accept-reply-close loop of this tool.
#include "cafe/LoadOptions.h"
#include "cafe/Verdict.h"

void RunRatesPhase(const LoadOptions& options, Verdict& verdict);
