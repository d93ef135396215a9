#pragma once
// The UDP sockets from which a PC probes for the billing service: one per own IPv4 address
// and one on 127.0.0.1, kept across calls for the addresses that still exist.
#include <netinet/in.h>

#include <vector>

#include "platform/Socket.h"

// 1 when the list holds a socket for every address and 127.0.0.1; 0 when there is no address
// other than 127.0.0.1 (the list emptied); -1 when a bind failed (the list emptied).
[[nodiscard]] int OpenDiscoverySockets(std::vector<platform::Socket>& sockets,
                                       const std::vector<in_addr_t>& addresses);
