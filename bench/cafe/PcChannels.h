#pragma once
// The start of a PC's client, for many PCs at once: "updateinfo", then the command channel,
// whose "systeminfo" answer registers the PC row.
#include "cafe/ChannelHub.h"
#include "cafe/LatencyBook.h"

// Opens the channels of PCs 0 to count-1 from a few threads and waits until every PC answered
// "systeminfo"; whether all did within the time. Prints how long it took.
[[nodiscard]] bool OpenPcChannels(ChannelHub& hub, LatencyBook& book, int count);
