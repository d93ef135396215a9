#pragma once
// A PC's report of itself, as "updatesysteminfo" or as the answer to the "systeminfo" push,
// saved to its PC row by one rule for both paths.
#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "framework/QueryString.h"

class ServerQueues;

inline constexpr size_t kMaxPcNameLength = 64;
// The PC rows a new name may still join, unless the shared setting "MaxPcCount" names another
// limit: well above a large café, so that fake peers cannot grow the table without bound.
inline constexpr int kDefaultPcRowLimit = 4096;

// Saves the key=value list (hostname, netmask, gateway, dns, mac, speed) for the PC at the
// dotted address; true when saved. Refused and logged: a host name that is empty or longer
// than kMaxPcNameLength; a name held at another address by a PC in a session or with its own
// command channel open, which would hand that PC's session to this address; a new name while
// the PC rows reach their limit.
bool SavePcSystemInfo(const ServerQueues& queues, const std::wstring& address, const QueryMap& values);
