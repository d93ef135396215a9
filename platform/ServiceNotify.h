#pragma once
// Readiness and status for the service manager (a unit of Type=notify): datagrams to the socket
// that $NOTIFY_SOCKET names, written by the program itself. Nothing happens without the variable,
// so a program run by hand or by a test that gives no socket is not affected.
#include <string_view>

namespace platform {

// Sends the "KEY=value" lines ("READY=1", "STATUS=...", "STOPPING=1"). True when a service
// manager's socket took them.
bool NotifyServiceManager(std::string_view state);

} // namespace platform
