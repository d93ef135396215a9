#pragma once
// The client program's answers to its windows' requests on the control channel: from the
// session values of its server link, or by a request to the billing service.
#include <string>

#include "framework/ServiceControl.h"

class CServiceClient;
class DesktopPartGuard;
class PcControl;
struct LostDesktopPart;

struct ClientControlContext {
    CServiceClient& link;
    // Carries out the action after a checkout; null: none.
    PcControl* control = nullptr;
    // The client's settings file, where a new server address is kept ([Config] ServerIP).
    std::wstring settingsFile;
    // Watches the desktop part that asks for its protection; null: none is protected.
    DesktopPartGuard* guard = nullptr;
};

// The requests of ClientRequest.h; 1 for any other number. A billing request that could not
// be sent because the link does not run answers "Cannot connect to the control service.".
// A new server address is taken only while no member session runs on this PC.
long HandleControlRequest(const ClientControlContext& context, ControlRequest& request);

// The desktop part was ended without its clean end, so nothing locks the PC: the running
// session is checked out as at the end of the desktop session (the café's action after it
// included), and the desktop session it showed in is logged off, unless that action did.
void EndLostDesktopPart(const ClientControlContext& context, const LostDesktopPart& lost);
