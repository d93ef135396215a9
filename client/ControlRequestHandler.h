#pragma once
// The client program's answers to its windows' requests on the control channel: from the
// session values of its server link, or by a request to the billing service.
#include <string>

#include "framework/ServiceControl.h"

class CServiceClient;
class PcControl;

struct ClientControlContext {
    CServiceClient& link;
    // Carries out the action after a checkout; null: none.
    PcControl* control = nullptr;
    // The client's settings file, where a new server address is kept ([Config] ServerIP).
    std::wstring settingsFile;
};

// The requests of ClientRequest.h; 1 for any other number. A billing request that could not
// be sent because the link does not run answers "Cannot connect to the control service.".
// A new server address is taken only while no member session runs on this PC.
long HandleControlRequest(const ClientControlContext& context, ControlRequest& request);
